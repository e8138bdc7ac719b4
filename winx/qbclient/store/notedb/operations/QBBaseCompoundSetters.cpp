// CQBBase: the setters that write more than one value: a blob with the date
// it was stored, and a link with its reciprocals.

#include "qbclient/store/notedb/QBBase.h"

#include "qbclient/store/items/Item.h"
#include "qbclient/store/tables/ItemAttrAccessors.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/items/TranCallback.h"

#include "qbclient/core/buffers/Buffer.h"
#include "qbclient/core/dates/DateTime.h"

bool CQBBase::SetBlobWithDate(UINT uid, UINT aid, const CBuffer& data)
{
    CTran tran(this);
    // A cached value is no change to send: it takes no new csn.
    return SetBlobWithDateInTran(tran, uid, aid, data) && tran.Commit(TRAN_COMMIT_NO_CSN);
}

bool CQBBase::SetBlobWithDateInTran(CTran& tran, UINT uid, UINT aid, const CBuffer& data)
{
    CReadHold hold(*this);
    if (!hold.Held())
        return false;
    CItem* item = tran.GetItem(uid);
    return item && SetItemBlobAttr(item, aid, data.GetData(), data.GetSize()) &&
           SetItemDateAttr(item, aid, GetCurrentUtcDate());
}

bool CQBBase::SetLinks(UINT uid, UINT aid, UINT linkFlags, const std::vector<UINT>& uids)
{
    CTran tran(this);
    return SetLinksInTran(tran, uid, aid, linkFlags, uids) && tran.Commit(0);
}

bool CQBBase::SetLinksInTran(CTran& tran, UINT uid, UINT aid, UINT linkFlags, const std::vector<UINT>& uids)
{
    CReadHold hold(*this);
    if (!hold.Held())
        return false;
    return SetLinksOfItemInTran(tran, tran.GetItem(uid), aid, linkFlags, uids);
}

bool CQBBase::SetLinksOfItemInTran(CTran& tran, CItem* item, UINT aid, UINT linkFlags, const std::vector<UINT>& uids)
{
    if (!item)
        return false;
    // The reciprocal ends are loaded from the store.
    CReadHold hold(*this);
    if (!hold.Held())
        return false;
    return tran.SetLinks(item, aid, linkFlags, uids.data(), static_cast<UINT>(uids.size()));
}
