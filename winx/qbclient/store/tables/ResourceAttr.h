#pragma once
// CResourceAttr: the table resource_attr, one row per resource (the members
// of RESOURCES): its note, MIME type and class flags, dimensions, geo and
// camera data, file name, sync and search state, data size and hash.
//
// The data size is written after the commit's items (FlushPendingSizes for
// the resources in pendingUids), when the data it measures is stored.

#include "qbclient/store/tables/AttrTable.h"

class CResourceAttr : public CAttrTable {
public:
    explicit CResourceAttr(CQBBase* base);

    static const CAttrTableSchema& Schema();

    // size of the pending resources, after the items are written.
    void FlushPendingSizes(CTran& tran);

    void CompleteCommit(CTran& tran, DWORD commitFlags) override;
};
