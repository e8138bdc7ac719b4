#pragma once
// The people of the chat in two tables that share the binders of their
// common columns (an identity carries its contact's values itself):
//
// CIdentityAttr: identity_attr, one row per messaging identity (the members
// of IDENTITIES): its service id, the contact through which it is reached,
// the service user it stands for and the deactivated, same-business and
// blocked flags.
//
// CContactAttr: contact_attr, one row per contact (the members of
// CONTACTS): a name with an address of a contact type and a photo.

#include "qbclient/store/tables/AttrTable.h"

class CIdentityAttr : public CAttrTable {
public:
    explicit CIdentityAttr(CQBBase* base);

    static const CAttrTableSchema& Schema();
};

class CContactAttr : public CAttrTable {
public:
    explicit CContactAttr(CQBBase* base);

    static const CAttrTableSchema& Schema();
};
