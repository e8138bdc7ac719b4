#pragma once
// The logic of the "Manage Auto Sync" dialog (CManagerSyncNotebookDlg):
// which notebooks are kept fully offline and up to which size their
// attachments download by themselves. The window (layout, painting, lite
// controls) sits on this model: it forwards the user's clicks, shows the
// rows, texts and radios the model gives, and runs the deferred
// "updateResourceSize" calls on its thread.
//
// Confirm stores the choice (NOTEBOOK_FULLSYNC as local flags, the
// "IncompleteSync" settings), resets the sync state so that the next run
// takes everything from the service again, reports the choice and starts a
// run. The sizes come from CalcResourceSizeTask on the I/O thread.
//
// Threads: the user-interface thread, except the tasks.

#include "qbclient/sync/offline/NotebookInfo.h"
#include "qbclient/sync/offline/OfflineSizeTasks.h"

#include "qbclient/core/lifetime/RefCount.h"

#include "platform/String.h"
#include "platform/Types.h"

#include <array>
#include <map>
#include <memory>
#include <vector>

class CQBBase;

namespace qbsync {

class CManagerSyncNotebookModel {
public:
    static constexpr int kRadioCount = 4;
    // The loader's option word: the workspace fields, is_accessible NULL.
    static constexpr UINT kLoaderOptions = 24;

    explicit CManagerSyncNotebookModel(CQBBase* base);
    ~CManagerSyncNotebookModel();
    CManagerSyncNotebookModel(const CManagerSyncNotebookModel&) = delete;
    CManagerSyncNotebookModel& operator=(const CManagerSyncNotebookModel&) = delete;

    // The dialog's initialisation: reads the settings, loads the notebooks,
    // chooses the radios from the free disk space, fills the rows and
    // starts the two size calculations.
    void Initialise();

    // ---- the user's actions ----
    void OnCheckClicked(const NotebookInfoRow& row);
    void OnExpandClicked(const NotebookInfoRow& row);
    void OnSelectAll();
    void OnRadioChanged(int index);
    // False (nothing changed, the dialog stays) when the database is not
    // open or the commit fails.
    bool Confirm();

    // ---- what the window shows ----
    CNotebookInfoTreeRows& GetRows() { return m_rows; }
    // Rebuilds the rows when a change asked for it (the zero-delay timer).
    void RebuildRowsIfScheduled();
    const NotebookInfoGroups& GetGroups() const { return m_groups; }
    bool IsSelectAll() const { return m_selectAll; }
    int GetSelectAllButtonState() const { return m_selectAllButton; }
    int GetLimitIndex() const { return m_limitIndex; }
    const CString& GetRadioText(int index) const { return m_radioTexts[static_cast<size_t>(index)]; }
    // The radios are shown once something is chosen, else the hint.
    bool IsRadioPageShown() const { return m_radioPage; }
    CString GetTotalSizeText() const;
    const CString& GetSelectedSizeText() const { return m_selectedSizeText; }
    int GetSavedCount() const { return m_savedCount; }
    size_t GetPendingTaskCount() const { return m_pending.size(); }

    // The free-space rule: index 1 at 10 % or less, 3 above 70 %, else 0;
    // 0 when the total is unknown (0).
    static int DefaultIndexForFreeSpace(ULONGLONG available, ULONGLONG total);

private:
    class CSizeSink;

    void LoadNotebooks();
    void ChooseRadios();
    void StartSizeTask(int mode, UINT limitMb);
    void StartLargeResourceCalculation();
    void OnSizes(CalcResourceSizeTask* task);
    void UpdateSelectAllState();
    void UpdateStackPage();
    void RecomputeSelectedSize();

    CQBBase* const m_base;
    ULONGLONG m_totalSize = 0;
    NotebookInfoGroups m_groups;
    bool m_resourceSizesKnown = false;
    NotebookSizeMap m_largeResources;
    bool m_initialised = false;
    bool m_selectAll = false;
    int m_selectAllButton = kCheckUnchecked;
    int m_savedCount = 0;
    int m_limitIndex = -1;
    bool m_radioPage = false;
    bool m_rebuildScheduled = false;
    std::array<CString, kRadioCount> m_radioTexts;
    CString m_selectedSizeText;
    CNotebookInfoTreeRows m_rows;
    std::shared_ptr<CSizeSink> m_sink;
    // The tasks this dialog still waits for; a task whose dialog is gone
    // finds no second holder and is freed without running.
    std::vector<CRefCountPtr<CalcResourceSizeTask>> m_pending;
};

}  // namespace qbsync
