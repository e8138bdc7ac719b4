// CQBBase: the accessors bound to one attribute of the dictionary, each of
// index 0.

#include "qbclient/store/notedb/QBBase.h"

#include "qbclient/store/items/Item.h"
#include "qbclient/store/tables/ItemAttrAccessors.h"

#include "qbclient/core/buffers/Buffer.h"

namespace {

// The bits of a notebook's FLAGS that say what kind of notebook it is.
constexpr UINT kNotebookTypeBits = 0xE;
constexpr UINT kMd5Size = 16;

// Title qualities are 1 to 4; anything else stored reads as unknown.
UINT KnownTitleQuality(UINT quality)
{
    return quality >= 1 && quality <= 4 ? quality : 0;
}

}  // namespace

void CQBBase::SetBaseFlags(CTran& tran, UINT value)
{
    SetItemFlagsValue(LoadBaseItem(tran), Aid(AttrDict::FLAGS), value);
}

bool CQBBase::SetNotebookTypeFlags(CItem* notebook, UINT bits)
{
    ModifyItemFlags(notebook, Aid(AttrDict::FLAGS), kNotebookTypeBits, bits);
    return true;
}

bool CQBBase::SetContentMd5AtLastSync(CItem* note, const BYTE* digest)
{
    return digest && SetItemBlobAttr(note, Aid(AttrDict::CONTENT_MD5_AT_LAST_SYNC), digest, kMd5Size);
}

bool CQBBase::SetMaterialLastUpdateTime(double date)
{
    return SetDate(GetBaseItemUid(), Aid(AttrDict::MATERIALLASTUPDATETIME), date);
}

double CQBBase::GetMaterialLastUpdateTime()
{
    return GetDate(GetBaseItemUid(), Aid(AttrDict::MATERIALLASTUPDATETIME));
}

UINT CQBBase::GetMaterialStatus(UINT material)
{
    return GetUInt(material, Aid(AttrDict::MATERIALSTATUS));
}

UINT CQBBase::GetGroupspaceBusinessId(UINT groupspace)
{
    return GetUInt(groupspace, Aid(AttrDict::GROUPSPACE_BUSINESSID));
}

UINT CQBBase::GetGroupspaceUserIdInTran(CTran& tran, UINT groupspace)
{
    return GetUIntInTran(tran, groupspace, Aid(AttrDict::GROUPSPACE_USERID));
}

UINT CQBBase::GetLinkedNotebookBusinessId(UINT notebook)
{
    return GetUInt(notebook, Aid(AttrDict::LINKEDNOTEBOOK_BUSINESSID));
}

UINT CQBBase::GetLinkedNotebookBusinessIdInTran(CTran& tran, UINT notebook)
{
    return GetUIntInTran(tran, notebook, Aid(AttrDict::LINKEDNOTEBOOK_BUSINESSID));
}

UINT CQBBase::GetItemNotebookRestrictions(const CItem* notebook) const
{
    return GetItemUIntAttr(notebook, Aid(AttrDict::NOTEBOOK_RESTRICTIONS));
}

bool CQBBase::GetSyncStateData(UINT uid, CBuffer& data)
{
    return GetBlob(uid, Aid(AttrDict::SYNC_STATE), data);
}

bool CQBBase::HasContactId(UINT uid, CString& contactId)
{
    contactId = GetText(uid, Aid(AttrDict::CONTACT_ID));
    return !contactId.IsEmpty();
}

UINT CQBBase::GetStoredTitleQuality(UINT note)
{
    return KnownTitleQuality(GetUInt(note, Aid(AttrDict::TITLE_QUALITY)));
}

UINT CQBBase::GetTitleQuality(const CItem* note) const
{
    return KnownTitleQuality(GetItemUIntAttr(note, Aid(AttrDict::TITLE_QUALITY)));
}
