#pragma once
// CAttachmentAttr: the table attachment_attr, one row per attachment of a
// chat message (the members of ATTACHMENTS). An attachment names a shared
// item, as a rule a note, by GUID and, once the note is in this database,
// by uid; the chat views list a thread's attachments and the sync engine
// finds the notes still to download.

#include "qbclient/store/tables/AttrTable.h"

class CAttachmentAttr : public CAttrTable {
public:
    explicit CAttachmentAttr(CQBBase* base);

    static const CAttrTableSchema& Schema();
};
