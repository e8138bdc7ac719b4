// CQBBase: the small reads of people, shares and spaces that the
// attribute tables bind.

#include "qbclient/store/notedb/QBBase.h"

#include "qbclient/store/items/Item.h"
#include "qbclient/store/tables/ItemAttrAccessors.h"

#include <vector>

namespace {

constexpr UINT kForwardAfl = 0x90;
constexpr UINT kMemberAfl = 0xA0;


}  // namespace

void CQBBase::GetContactId(CString& id, const CItem* item)
{
    id = GetItemTextAttr(item, Aid(AttrDict::CONTACT_ID));
}

CString CQBBase::GetContactPhotoUrl(const CItem* item)
{
    return GetItemTextAttr(item, Aid(AttrDict::CONTACT_PHOTOURL));
}

double CQBBase::GetContactPhotoDate(const CItem* item)
{
    return GetItemDoubleAttr(item, Aid(AttrDict::CONTACT_PHOTOLASTUPDATED));
}

UINT CQBBase::GetItemFlagBit1(const CItem* item)
{
    return (GetItemUIntValue(item, Aid(AttrDict::FLAGS)) >> 1) & 1;
}

UINT CQBBase::GetItemFlagBit2(const CItem* item)
{
    return (GetItemUIntValue(item, Aid(AttrDict::FLAGS)) >> 2) & 1;
}

UINT CQBBase::GetItemSharedNotebookNotebook(const CItem* record)
{
    return GetFirstItemLink(record, Aid(AttrDict::SHAREDNOTEBOOK), kMemberAfl);
}

UINT CQBBase::GetSharedNotebookNotebook(UINT record)
{
    return GetFirstLink(record, Aid(AttrDict::SHAREDNOTEBOOK), kMemberAfl);
}

UINT CQBBase::GetGroupspaceInvitationContact(const CItem* invitation)
{
    return GetFirstItemLink(invitation, Aid(AttrDict::GROUPSPACEINVITATION_CONTACT), kForwardAfl);
}

UINT CQBBase::GetGroupspaceInvitationIdentity(const CItem* invitation)
{
    return GetFirstItemLink(invitation, Aid(AttrDict::GROUPSPACEINVITATION_IDENTITY), kForwardAfl);
}

UINT CQBBase::GetGroupspaceInvitationMembership(const CItem* invitation)
{
    return GetFirstItemLink(invitation, Aid(AttrDict::GROUPSPACEINVITATION_MEMBERSHIP), kForwardAfl);
}

CString CQBBase::GetExtUserId(const CItem* extUser)
{
    return GetItemTextAttr(extUser, Aid(AttrDict::EXTUSER_ID));
}

CString CQBBase::GetExtUserComment(const CItem* extUser)
{
    return GetItemTextAttr(extUser, Aid(AttrDict::EXTUSER_COMMENT));
}

CString CQBBase::GetExtUserSource(const CItem* extUser)
{
    return GetItemTextAttr(extUser, Aid(AttrDict::EXTUSER_SOURCE));
}

CString CQBBase::GetExtUserSourceData(const CItem* extUser)
{
    return GetItemTextAttr(extUser, Aid(AttrDict::EXTUSER_SOURCEDATA));
}
