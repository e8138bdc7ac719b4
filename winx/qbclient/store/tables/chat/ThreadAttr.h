#pragma once
// CThreadAttr: the table thread_attr, one row per chat thread, active or
// deleted (the members of ACTIVE_THREADS and DELETED_THREADS): its service
// id, name, dates, the message-id marks that give the unread state, a
// snippet of the last message, its message count and three flags.

#include "qbclient/store/tables/AttrTable.h"

class CThreadAttr : public CAttrTable {
public:
    explicit CThreadAttr(CQBBase* base);

    static const CAttrTableSchema& Schema();
};
