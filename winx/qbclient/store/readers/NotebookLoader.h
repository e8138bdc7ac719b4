#pragma once
// CNotebookLoader: reads notebook_attr, the column table of notebooks, into
// NotebookInfo records for the navigation pane and the notebooks tree, the
// pickers and quick search, the notebook controller, the cache-cleaning and
// offline dialogs, sharing and the sync engine's business passes; and hides
// the doubles of one business notebook (RemoveDuplicateBusinessNotebooks,
// NotebookDuplicates.cpp).
//
// A loader holds only the note database and lives on the caller's stack;
// every query is one run of the reader pattern (ReaderQuery.h), callable on
// any thread. Collections are appended to, never cleared.

#include "platform/Com.h"
#include "platform/String.h"
#include "platform/Types.h"

#include <map>
#include <memory>
#include <vector>

class CQBBase;
class CReaderQuery;
class CUidVector;

// The option word of every notebook query.
inline constexpr UINT NOTEBOOK_LOAD_ANY_ACCESS = 0x2;       // no condition on is_accessible
inline constexpr UINT NOTEBOOK_LOAD_ACCESSIBLE = 0x4;       // only is_accessible = 1 (wins over 0x2)
inline constexpr UINT NOTEBOOK_LOAD_WORKSPACE = 0x8;        // fill the workspace fields
inline constexpr UINT NOTEBOOK_LOAD_GROUPSPACE = 0x10;      // fill the groupspace fields
inline constexpr UINT NOTEBOOK_LOAD_NOT_FULL_SYNC = 0x20;   // only notebooks not fully synced
// Neither 0x2 nor 0x4: only notebooks whose is_accessible is NULL.

class CNotebookLoader {
public:
    struct NotebookInfo {
        explicit NotebookInfo(UINT uid = 0) : uid(uid) {}

        UINT uid = 0;
        CString name;
        CString stack;
        int restrictions = 0;
        int canMoveToContainerStatus = 0;
        // The bit of value 2 is cleared for a notebook of a groupspace.
        int flags = 0;
        double dateCreated = 0;
        double dateUpdated = 0;
        double dateLastChosen = 0;
        // -1 when the column is NULL.
        int itemColor = 0;
        int itemStyle = 0;
        UINT noteCount = 0;
        bool isLocal = false;
        bool isLinked = false;
        bool isOffline = false;
        bool isAccessible = false;
        int businessId = 0;
        GUID sharedNotebookGuid{};
        CString businessNotebookOwner;
        CString linkedNotebookUsername;
        int linkedNotebookUserId = 0;
        // With NOTEBOOK_LOAD_WORKSPACE only.
        CString workspaceName;
        UINT workspaceUid = 0;
        bool isWorkspaceBacking = false;
        bool inWorkspace = false;
        // With NOTEBOOK_LOAD_GROUPSPACE only.
        CString groupspaceName;
        UINT groupspaceUid = 0;
        bool isGroupspaceBacking = false;
        bool inGroupspace = false;
        // Kept for the notebook controller; the readers leave it false.
        bool selected = false;
        bool fullSync = false;
        bool teamShared = false;
    };

    using NotebookPtr = std::shared_ptr<NotebookInfo>;
    using NotebookMap = std::map<UINT, NotebookPtr>;
    using NotebookVector = std::vector<NotebookPtr>;

    explicit CNotebookLoader(CQBBase* base) : m_base(base) {}

    // The condition an option word adds to a query's text, opened with
    // " WHERE" (`opens`) or " AND"; possibly empty.
    static CString BuildWhereClause(UINT options, bool opens);

    bool LoadNotebook(UINT uid, NotebookInfo& notebook, UINT options);
    bool LoadNotebooks(NotebookMap& notebooks, UINT options);
    bool LoadNotebooksByUids(const CUidVector& uids, NotebookVector& notebooks, UINT options);
    bool LoadLinkedNotebooks(NotebookMap& notebooks, UINT options);
    bool LoadLinkedNotebooks(NotebookVector& notebooks, UINT options);
    bool LoadLinkedNotebooksByUids(const CUidVector& uids, NotebookMap& notebooks, UINT options);
    bool LoadLinkedNotebooksByUids(const CUidVector& uids, NotebookVector& notebooks, UINT options);
    // Every linked notebook of the account's business, accessible or not
    // and synced or not: their callers want them all, so the option word
    // only chooses the optional fields. False without a business id.
    bool LoadBusinessNotebooks(NotebookMap& notebooks, UINT options);
    bool LoadBusinessNotebooks(NotebookVector& notebooks, UINT options);
    bool LoadBusinessNotebooksByGuids(const std::vector<GUID>& guids, NotebookVector& notebooks, UINT options);

    // ---- the doubles of one business notebook (NotebookDuplicates.cpp) ----
    // Bit 1 of `options` takes the groups from all business notebooks
    // instead of the caller's collection. False without a business id or
    // when that load finds nothing.
    bool RemoveDuplicateBusinessNotebooks(NotebookMap& notebooks, UINT options);
    bool RemoveDuplicateBusinessNotebooks(NotebookVector& notebooks, std::vector<UINT>& removed, UINT options);
    bool RemoveDuplicateBusinessNotebooks(NotebookVector& notebooks, UINT options);
    bool RemoveDuplicateBusinessNotebooks(CUidVector& notebooks, UINT options);

private:
    void ReadRow(const CReaderQuery& query, NotebookInfo& notebook, UINT options) const;
    // A new record per row whose uid is not 0.
    void ReadRows(CReaderQuery& query, NotebookMap& notebooks, UINT options) const;
    void ReadRows(CReaderQuery& query, NotebookVector& notebooks, UINT options) const;
    template <class Collection>
    bool LoadAllBusinessNotebooks(Collection& notebooks, UINT options);
    // The losing uids among the business notebooks of `candidates`.
    std::vector<UINT> ElectLosers(const NotebookVector& candidates, UINT businessId) const;
    // The reference collection of bit 1, or empty.
    bool LoadReference(NotebookVector& reference, UINT options, const NotebookVector& own);

    CQBBase* m_base;
};
