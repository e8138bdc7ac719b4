#pragma once
// CNotebookAttr: the table notebook_attr, one row per notebook (the members
// of NOTEBOOKS, LINKED_NOTEBOOKS and ACCESSIBLE_NOTEBOOKS) with its name,
// stack, flags, dates, style, note count, the kind of notebook (local,
// linked, offline, accessible, business), its linked-notebook owner and
// its workspace and groupspace.
//
// Readers tell kinds apart by NULL: a row inserted for a notebook that is
// not accessible holds NULL in is_accessible, and a business notebook holds
// NULL in the linked-notebook user columns.

#include "qbclient/store/tables/AttrTable.h"

class CNotebookAttr : public CAttrTable {
public:
    explicit CNotebookAttr(CQBBase* base);

    static const CAttrTableSchema& Schema();
};
