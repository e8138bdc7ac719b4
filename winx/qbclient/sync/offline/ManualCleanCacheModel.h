#pragma once
// The logic of the "Clear Cache" dialog (CManualCleanCacheDlg): the user
// frees disk space by deleting the locally held data of attachments, either
// of chosen notebooks (only those not kept fully offline are listed) or of
// chosen attachment types. The window sits on this model as the offline
// notebooks dialog does on its own.
//
// Confirm runs a CPurgeNoteResourcesTask on the I/O thread and waits for it
// with a bound, compacts the database, shows "All cleared" and reports the
// purged bytes. The purge keeps the data of notes with unsent changes,
// refusals or a recorded sync error.
//
// Threads: the user-interface thread.

#include "qbclient/sync/offline/NotebookInfo.h"
#include "qbclient/sync/offline/OfflineSizeTasks.h"

#include "platform/String.h"
#include "platform/Types.h"

#include <vector>

class CQBBase;

namespace qbsync {

class CManualCleanCacheModel {
public:
    enum Page { NotebookPage = 0, AttachmentPage = 1 };
    // The loader's option word: not fully synced, the workspace fields.
    static constexpr UINT kLoaderOptions = 40;
    // How long Confirm waits for the purge before it gives up waiting.
    static constexpr DWORD kPurgeWaitMs = 10 * 60 * 1000;

    struct TypeRow {
        int classKey = -1;
        ResourceClassSize size;
        int checkState = kCheckUnchecked;
    };

    // Loads the notebooks that are not kept fully offline.
    explicit CManualCleanCacheModel(CQBBase* base);

    // From the opener, before the dialog shows.
    void SetNotebookSizes(const NotebookSizeMap& sizes);
    void SetResourceClassSizes(const ResourceClassSizeMap& sizes);

    // ---- the user's actions ----
    void OnCheckClicked(Page page, const NotebookInfoRow& row);
    void OnExpandClicked(const NotebookInfoRow& row);
    void OnSelectAll(Page page);
    void ShowPage(Page page);
    // Purges what the current page has checked; true (IDOK) always.
    bool Confirm();

    // ---- what the window shows ----
    CNotebookInfoTreeRows& GetNotebookRows() { return m_notebookRows; }
    CNotebookInfoTreeRows& GetTypeRows() { return m_typeRows; }
    void FillNotebookRows();
    void FillTypeRows();
    const NotebookInfoGroups& GetGroups() const { return m_groups; }
    const std::vector<TypeRow>& GetTypes() const { return m_types; }
    Page GetPage() const { return m_page; }
    bool IsAllSelected(Page page) const { return m_allSelected[page]; }
    CString GetSizeText(Page page) const;
    const CString& GetSelectionText() const { return m_selectionText; }
    // What the last Confirm purged (bytes), 0 when nothing was.
    UINT GetPurgedBytes() const { return m_purgedBytes; }

    // The name of a resource class key ("Others" for -1).
    static CString TypeName(int classKey);

private:
    void UpdateAllSelected(Page page);
    void UpdateSelectionText();
    std::vector<UINT> CollectUids() const;
    TypeRow* FindType(const NotebookInfoRow& row);

    CQBBase* const m_base;
    NotebookInfoGroups m_groups;
    std::vector<TypeRow> m_types;
    Page m_page = NotebookPage;
    bool m_allSelected[2] = {false, false};
    ULONGLONG m_notebookTotal = 0;
    ULONGLONG m_typeTotal = 0;
    CString m_selectionText;
    UINT m_purgedBytes = 0;
    CNotebookInfoTreeRows m_notebookRows;
    CNotebookInfoTreeRows m_typeRows;
};

}  // namespace qbsync
