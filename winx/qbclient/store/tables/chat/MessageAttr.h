#pragma once
// The work-chat history in two tables, each row carrying both the local uid
// and the service id of its thread so that the chat views select and join
// by either without reading items:
//
// CMessageAttr: message_attr, one row per chat message (the members of
// MESSAGES): its thread, service id, sender, dates, text, re-share flag,
// number of attachments and special tag.
//
// CThreadChangeAttr: threadchange_attr, one row per thread change (the
// members of THREAD_CHANGES), an event of a thread other than a message:
// its type, the acting user, the identity concerned and a text.

#include "qbclient/store/tables/AttrTable.h"

class CMessageAttr : public CAttrTable {
public:
    explicit CMessageAttr(CQBBase* base);

    static const CAttrTableSchema& Schema();
};

class CThreadChangeAttr : public CAttrTable {
public:
    explicit CThreadChangeAttr(CQBBase* base);

    static const CAttrTableSchema& Schema();
};
