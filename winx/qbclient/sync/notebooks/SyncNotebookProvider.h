#pragma once
// The notebooks the sync engine needs when a note cannot stay where it is:
// the notebook of conflicting copies, the notebook of notes that could not
// be synchronised, a notebook to take new notes and a notebook by name.
// Notebooks made here are local ones (FLAGS bit 0x2): the service never
// hears of them until the user moves them into sync.
//
// Also the one-time repairs of notebook data at open: values older
// versions did not store (a business notebook's owner display name, a
// shared note's shard and user), each recorded in the base item's local
// flags once done.

#include "platform/String.h"
#include "platform/Types.h"

class CItem;
class CQBBase;
class CTran;

namespace qbsync {

class CSyncNotebookProvider {
public:
    // Base item local flags of the repairs.
    static constexpr UINT kOwnerNamesRepaired = 0x400;
    static constexpr UINT kSharedNotesRepaired = 0x4000;
    // FLAGS bit of a notebook this provider created (never synced).
    static constexpr UINT kLocalNotebookFlag = 0x2;

    // The process-wide provider; null once the program shut down.
    static CSyncNotebookProvider* Instance();

    // ---- in the caller's transaction ----
    // The notebook of that name (the database's name comparison) or, when
    // none, a new one: a business notebook when `inBusiness` and the account
    // is in a business, else a local notebook. 0 when it cannot be made.
    UINT FindOrCreateNotebook(CQBBase& base, CTran& tran, const char16_t* name, bool inBusiness);
    // The conflicting-changes notebook ("Conflicting Changes" unless the
    // interface language names it otherwise).
    UINT GetConflictNotebookInTran(CQBBase& base, CTran& tran);
    // The unsynced-notes notebook ("Unsynced Notes" likewise).
    UINT GetUnsyncedNotesNotebook(CQBBase& base, CTran& tran);

    // ---- in a transaction of their own, committed ----
    // 0 when there is none or the commit fails.
    UINT GetConflictNotebookCommitted(CQBBase& base);
    UINT GetConflictNotebook(CQBBase& base) { return GetConflictNotebookCommitted(base); }
    UINT GetUnsyncedNotebookCommitted(CQBBase& base);
    // preferDefault: the first notebook of the account's list with the
    // default flag 0x1, else with 0x1000000, else the first whose
    // restrictions allow it to take notes; otherwise the database's choice
    // of a default notebook.
    UINT GetFallbackNotebook(CQBBase& base, bool preferDefault);
    // Where new notes go: with `business` the business notebook chosen as
    // GetFallbackNotebook's preferDefault chooses among the account's list,
    // else the account notebook with the default flag; 0 when none.
    UINT GetNotebookForNewNotes(CQBBase& base, bool business);

    // ---- repairs at open ----
    // Both repairs, each unless its local flag is set; true when both are
    // done. A failed repair leaves its flag clear and runs at next opening.
    bool RepairNotebookData(CQBBase& base);
    // The owner's name from the notebook's stored service record: the
    // contact's name, else its user name; false when empty or unreadable.
    static bool LoadNotebookOwnerName(CQBBase& base, CTran* tran, const CItem& notebook, CString& name);

private:
    UINT NamedNotebookCommitted(CQBBase& base, const CString& name, const char16_t* commitName);
    bool RepairOwnerNames(CQBBase& base);
    bool RepairSharedNotes(CQBBase& base);
};

// The localised names of the two notebooks, with their English defaults.
CString ConflictNotebookName();
CString UnsyncedNotesNotebookName();

}  // namespace qbsync
