#pragma once
// CUserAttr: the table user_attr, one row per user record (the members of
// USERS): the service's user id, names, e-mail address, business title and
// status, shard, dates and the number of linked notebooks that list the
// user. Messaging, sharing and the business directory read it to turn user
// ids into names.

#include "qbclient/store/tables/AttrTable.h"

class CUserAttr : public CAttrTable {
public:
    explicit CUserAttr(CQBBase* base);

    static const CAttrTableSchema& Schema();
};
