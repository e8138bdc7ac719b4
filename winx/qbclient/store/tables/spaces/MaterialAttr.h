#pragma once
// CMaterialAttr: the table material_attr, one row per file of the material
// library (the members of MATERIALS): name, type and extension, times, the
// service's resource and thumbnail ids, hashes and sizes, the duration and
// the status bits that the library tests with "(status & ?)".

#include "qbclient/store/tables/AttrTable.h"

class CMaterialAttr : public CAttrTable {
public:
    explicit CMaterialAttr(CQBBase* base);

    static const CAttrTableSchema& Schema();
};
