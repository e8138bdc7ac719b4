#pragma once
// CNoteSharedNoteAttr: the table notesharednote_attr, one row per share of
// a single note with one recipient (the members of NOTE_SHAREDNOTES): the
// note, who shared it, the recipient's identity, the privilege and the
// service's timestamps.

#include "qbclient/store/tables/AttrTable.h"

class CNoteSharedNoteAttr : public CAttrTable {
public:
    explicit CNoteSharedNoteAttr(CQBBase* base);

    static const CAttrTableSchema& Schema();
};
