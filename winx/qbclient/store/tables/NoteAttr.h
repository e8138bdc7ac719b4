#pragma once
// CNoteAttr: the table note_attr, one row per note (the members of
// ACTIVE_NOTES, DELETED_NOTES, LINKED_NOTES, DELETED_LINKED_NOTES and
// SHARED_NOTES) with 46 columns that the search, the note list and the note
// database's own queries read.
//
// Beyond the common passes: sync_required and size are computed from the
// stored note and its resources, so they are written after the commit's
// items (FlushPendingNotes, for the uids in pendingUids, which also takes
// the owners of changed resources); a renamed notebook or tag rewrites the
// notebook or tags text of its notes; every write marks the transaction
// (attrTablesChanged); an UPDATE that finds no row writes the row whole.

#include "qbclient/store/tables/AttrTable.h"

class CNoteAttr : public CAttrTable {
public:
    explicit CNoteAttr(CQBBase* base);

    static const CAttrTableSchema& Schema();

    // The notes of a notebook whose name changed in the transaction get the
    // new name in one statement; false when nothing ran.
    bool UpdateNotebookName(CSQLiteConnectionRef& connection, CTran& tran, CItem& notebook);
    // The notes of a tag whose name changed get their tags text again, one
    // statement each; false when nothing ran.
    bool UpdateNoteTags(CSQLiteConnectionRef& connection, CTran& tran, CItem& tag);
    // sync_required and size of the pending notes, after the items are written.
    void FlushPendingNotes(CTran& tran);

    void CompleteCommit(CTran& tran, DWORD commitFlags) override;

protected:
    void ApplyOtherItem(CSQLiteConnectionRef& connection, CTran& tran, CItem& item) override;
};
