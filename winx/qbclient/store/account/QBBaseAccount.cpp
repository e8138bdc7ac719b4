// CQBBase: the base item's account-wide attributes (flag words, business
// ids, the business sync state, the web-clip notebook) and the item of the
// client's preferences.

#include "qbclient/store/notedb/QBBase.h"

#include "qbclient/store/account/AccountQueries.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/tables/ItemAttrAccessors.h"

#include "qbclient/core/buffers/Buffer.h"

namespace {

constexpr UINT kTopServiceLevel = 30;

}  // namespace

UINT CQBBase::GetBaseFlags()
{
    return GetFlags(GetBaseItemUid(), Aid(AttrDict::FLAGS));
}

UINT CQBBase::GetBaseLocalFlags()
{
    return GetFlags(GetBaseItemUid(), Aid(AttrDict::LOCAL_FLAGS));
}

bool CQBBase::ModifyBaseLocalFlags(UINT clear, UINT set)
{
    CTran tran(this);
    ModifyBaseLocalFlagsInTran(tran, clear, set);
    return tran.Commit(0);
}

void CQBBase::ModifyBaseLocalFlagsInTran(CTran& tran, UINT clear, UINT set)
{
    ModifyItemFlags(LoadBaseItem(tran), Aid(AttrDict::LOCAL_FLAGS), clear, set);
}

void CQBBase::ModifyBaseFlagsInTran(CTran& tran, UINT clear, UINT set)
{
    ModifyItemFlags(LoadBaseItem(tran), Aid(AttrDict::FLAGS), clear, set);
}

UINT CQBBase::GetBusinessId(UINT index)
{
    return GetUInt(GetBaseItemUid(), Aid(AttrDict::BUSINESS_ID), index);
}

UINT CQBBase::GetBusinessIdInTran(CTran& tran, UINT index)
{
    return GetItemUIntAttr(LoadBaseItem(tran), Aid(AttrDict::BUSINESS_ID), index);
}

bool CQBBase::GetBusinessSyncState(CBuffer& data)
{
    return GetBaseItemUid() != 0 && GetBlob(GetBaseItemUid(), Aid(AttrDict::BUSINESS_SYNCSTATE), data);
}

CItem* CQBBase::LoadClientPrefsItem(CTran& tran)
{
    return LoadWellKnownItem(tran, AttrDict::CLIENT_PREFS);
}

UINT CQBBase::GetClipNotebook()
{
    const UINT notebook = GetFirstLink(GetBaseItemUid(), Aid(AttrDict::CLIPNOTEBOOK), account::kPlainLinkAfl);
    return notebook != 0 && IsNotebook(notebook) ? notebook : 0;
}

bool CQBBase::IsTier2OrClosed()
{
    return !IsOpen() || GetUInt(GetBaseItemUid(), Aid(AttrDict::USER_SERVICELEVEL)) == kTopServiceLevel;
}
