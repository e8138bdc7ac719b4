#pragma once
// CTagAttr: the table tag_attr, one row per tag (the members of CATEGORIES
// and LINKED_TAGS), with its parent, name, dates, colour, style, local
// flags, the counts of its child tags and notes, and whether it belongs to a
// linked notebook or to the account's business.

#include "qbclient/store/tables/AttrTable.h"

class CTagAttr : public CAttrTable {
public:
    explicit CTagAttr(CQBBase* base);

    static const CAttrTableSchema& Schema();
};
