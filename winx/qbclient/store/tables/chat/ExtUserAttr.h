#pragma once
// CExtUserAttr: the table extUser_attr, one row per external user (the
// members of EXTUSERS), a person known by an address or an entry of an
// outside address book rather than as a user of the service: the name, the
// identifier in its source, the e-mail address (comment), the source's name
// and its data.

#include "qbclient/store/tables/AttrTable.h"

class CExtUserAttr : public CAttrTable {
public:
    explicit CExtUserAttr(CQBBase* base);

    static const CAttrTableSchema& Schema();
};
