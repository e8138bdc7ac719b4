#pragma once
// CSharedNotebookAttr: the table sharednotebook_attr, one row per share of a
// notebook with one recipient (the members of SHARED_NOTEBOOKS): the shared
// notebook, the share's service id, the recipient by user id, e-mail
// address, user name or identity, the privilege and the service's
// timestamps. The share counts and pickers of the notebook views read it.

#include "qbclient/store/tables/AttrTable.h"

class CSharedNotebookAttr : public CAttrTable {
public:
    explicit CSharedNotebookAttr(CQBBase* base);

    static const CAttrTableSchema& Schema();
};
