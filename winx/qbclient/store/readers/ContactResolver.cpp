#include "qbclient/store/readers/ContactResolver.h"

#include "qbclient/store/items/Item.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/readers/MessagingLoader.h"
#include "qbclient/store/readers/UserLoader.h"
#include "qbclient/store/tables/ItemAttrAccessors.h"

namespace {

// The forward side of the contact's link to its user.
constexpr UINT kContactUserAfl = 0x90;

CString DecimalText(UINT value)
{
    CString text;
    text.Format(u"%u", value);
    return text;
}

// The uids of the table readers' records that are not 0, in row order.
template <class Records>
bool AppendUids(const Records& records, std::vector<UINT>& uids)
{
    for (const auto& record : records) {
        if (record->uid != 0)
            uids.push_back(record->uid);
    }
    return !uids.empty();
}

bool EqualsNoCase(const CString& a, const CString& b)
{
    return a.CompareNoCase(b.GetString()) == 0;
}

}  // namespace

template <class Create>
UINT CContactResolver::CreateCommitted(Create create)
{
    CTran tran(m_base);
    const UINT uid = create(tran);
    if (uid == 0 || !tran.Commit(0))
        return 0;
    return uid;
}

template <class Matches>
bool CContactResolver::FindMembersInTran(CTran& tran, UINT list, std::vector<UINT>& uids, Matches matches)
{
    CSharedLockGuard hold(m_base->GetLock());
    std::vector<UINT> members;
    m_base->GetListMembersInTran(tran, members, list);
    for (UINT member : members) {
        const CItem* item = tran.GetItem(member);
        if (item != nullptr && matches(item))
            uids.push_back(member);
    }
    return !uids.empty();
}

bool CContactResolver::FindContacts(const CString& id, int type, std::vector<UINT>& uids)
{
    if (!m_base->IsOpen())
        return false;
    CMessagingLoader::ContactList contacts;
    CMessagingLoader(m_base).GetContactsByIdAndType(id, type, contacts);
    return AppendUids(contacts, uids);
}

bool CContactResolver::FindExtUsers(const CString& id, std::vector<UINT>& uids)
{
    if (!m_base->IsOpen())
        return false;
    CMessagingLoader::ExtUserList extUsers;
    CMessagingLoader(m_base).GetExtUsersById(id, extUsers, 0);
    return AppendUids(extUsers, uids);
}

bool CContactResolver::FindExtUsersByIdOrComment(const CString& id, std::vector<UINT>& uids)
{
    if (!m_base->IsOpen())
        return false;
    CMessagingLoader::ExtUserList extUsers;
    CMessagingLoader(m_base).GetExtUsersByIdOrComment(id, extUsers, 0);
    return AppendUids(extUsers, uids);
}

bool CContactResolver::FindContactsInTran(CTran& tran, const CString& id, int type, std::vector<UINT>& uids)
{
    const UINT idAid = m_base->Aid(AttrDict::CONTACT_ID);
    const UINT typeAid = m_base->Aid(AttrDict::CONTACT_TYPE);
    return FindMembersInTran(tran, m_base->Aid(AttrDict::CONTACTS), uids, [&](const CItem* item) {
        return EqualsNoCase(GetItemTextAttr(item, idAid), id) &&
               GetItemUIntAttr(item, typeAid) == static_cast<UINT>(type);
    });
}

bool CContactResolver::FindExtUsersInTran(CTran& tran, const CString& id, std::vector<UINT>& uids)
{
    return FindMembersInTran(tran, m_base->Aid(AttrDict::EXTUSERS), uids, [&](const CItem* item) {
        return EqualsNoCase(m_base->GetExtUserId(item), id) || EqualsNoCase(m_base->GetExtUserComment(item), id);
    });
}

bool CContactResolver::FindUsersByEmailInTran(CTran& tran, const CString& email, std::vector<UINT>& uids)
{
    const UINT emailAid = m_base->Aid(AttrDict::USER_EMAIL);
    return FindMembersInTran(tran, m_base->Aid(AttrDict::USERS), uids,
                             [&](const CItem* item) { return EqualsNoCase(GetItemTextAttr(item, emailAid), email); });
}

bool CContactResolver::FindRecipientItems(const CString& id, int& type, std::vector<UINT>& uids)
{
    if (id.IsEmpty() || !m_base->IsOpen())
        return false;
    if (FindContacts(id, type, uids))
        return true;
    if (type == CONTACT_TYPE_EMAIL) {
        CUserLoader::UserList users;
        CUserLoader(m_base).LoadUsersByEmail(id, users, 0);
        std::vector<UINT> userUids;
        if (AppendUids(users, userUids)) {
            type = CONTACT_TYPE_USER;
            for (UINT user : userUids) {
                const UINT serviceId = m_base->GetUInt(user, m_base->Aid(AttrDict::USER_ID));
                if (FindContacts(DecimalText(serviceId), CONTACT_TYPE_USER, uids))
                    return true;
            }
            uids = userUids;
            return true;
        }
    }
    return FindExtUsersByIdOrComment(id, uids);
}

bool CContactResolver::FindRecipientItemsInTran(CTran& tran, const CString& id, int& type, std::vector<UINT>& uids)
{
    if (id.IsEmpty() || !m_base->IsOpen())
        return false;
    if (FindContactsInTran(tran, id, type, uids))
        return true;
    if (type == CONTACT_TYPE_EMAIL) {
        std::vector<UINT> userUids;
        if (FindUsersByEmailInTran(tran, id, userUids)) {
            type = CONTACT_TYPE_USER;
            for (UINT user : userUids) {
                const UINT serviceId = m_base->GetUIntInTran(tran, user, m_base->Aid(AttrDict::USER_ID));
                if (FindContactsInTran(tran, DecimalText(serviceId), CONTACT_TYPE_USER, uids))
                    return true;
            }
            uids = userUids;
            return true;
        }
    }
    return FindExtUsersInTran(tran, id, uids);
}

UINT CContactResolver::ResolveRecipient(const CString& id, int type)
{
    if (!m_base->IsOpen() || id.IsEmpty() || (type != CONTACT_TYPE_EMAIL && type != CONTACT_TYPE_OTHER))
        return 0;
    std::vector<UINT> found;
    int foundType = type;
    if (FindRecipientItems(id, foundType, found)) {
        const UINT first = found.front();
        if (m_base->IsInList(first, m_base->Aid(AttrDict::CONTACTS)))
            return first;
        return CreateContactForItem(first);
    }
    const UINT extUser = CreateExtUser(id, type);
    return extUser == 0 ? 0 : CreateContactForItem(extUser);
}

UINT CContactResolver::ResolveRecipientInTran(CTran& tran, const CString& id, int type)
{
    if (!m_base->IsOpen() || id.IsEmpty() || type != CONTACT_TYPE_EMAIL)
        return 0;
    std::vector<UINT> found;
    int foundType = type;
    if (FindRecipientItemsInTran(tran, id, foundType, found)) {
        const UINT first = found.front();
        const CItem* item = tran.GetItem(first);
        const UINT contacts = m_base->Aid(AttrDict::CONTACTS);
        if (item != nullptr && ItemIsInList(item, contacts, contacts))
            return first;
        return CreateContactForItemInTran(tran, first);
    }
    const UINT extUser = CreateExtUserInTran(tran, id, type);
    return extUser == 0 ? 0 : CreateContactForItemInTran(tran, extUser);
}

UINT CContactResolver::GetContactForUser(UINT uid)
{
    if (uid == 0)
        return 0;
    std::vector<UINT> contacts;
    const UINT list = m_base->Aid(AttrDict::CONTACTS);
    m_base->GetForwardLinks(contacts, list, list);
    for (UINT contact : contacts) {
        if (m_base->GetFirstLink(contact, m_base->Aid(AttrDict::CONTACT_USER), kContactUserAfl) == uid)
            return contact;
    }
    return CreateContactForItem(uid);
}

UINT CContactResolver::CreateContactForItemInTran(CTran& tran, UINT uid)
{
    CSharedLockGuard hold(m_base->GetLock());
    CItem* item = tran.GetItem(uid);
    if (item == nullptr)
        return 0;
    CString name;
    CString contactId;
    int type = 0;
    const UINT users = m_base->Aid(AttrDict::USERS);
    const UINT extUsers = m_base->Aid(AttrDict::EXTUSERS);
    if (ItemIsInList(item, users, users)) {
        name = GetItemTextAttr(item, m_base->Aid(AttrDict::USER_FULLNAME));
        contactId = DecimalText(GetItemUIntAttr(item, m_base->Aid(AttrDict::USER_ID)));
        type = CONTACT_TYPE_USER;
    } else if (ItemIsInList(item, extUsers, extUsers)) {
        name = GetItemTextAttr(item, 0);
        type = ContactTypeFromSource(m_base->GetExtUserSource(item));
        contactId = type == CONTACT_TYPE_EMAIL ? m_base->GetExtUserComment(item) : m_base->GetExtUserId(item);
    }
    if (contactId.IsEmpty())
        return 0;
    CItem* contact = m_base->CreateContactItem(tran, name.IsEmpty() ? nullptr : name.GetString());
    if (contact == nullptr)
        return 0;
    const bool set = SetItemTextAttr(contact, m_base->Aid(AttrDict::CONTACT_ID), contactId.GetString()) &&
                     SetItemUIntAttr(contact, m_base->Aid(AttrDict::CONTACT_TYPE), static_cast<UINT>(type)) &&
                     m_base->SetLinksOfItemInTran(tran, contact, m_base->Aid(AttrDict::CONTACT_USER), kContactUserAfl,
                                                  {uid});
    return set ? contact->GetUid() : 0;
}

UINT CContactResolver::CreateContactForItem(UINT uid)
{
    if (uid == 0)
        return 0;
    return CreateCommitted([&](CTran& tran) { return CreateContactForItemInTran(tran, uid); });
}

UINT CContactResolver::CreateExtUserInTran(CTran& tran, const CString& id, int type)
{
    if (id.IsEmpty())
        return 0;
    CSharedLockGuard hold(m_base->GetLock());
    CItem* extUser = m_base->CreateExtUserItem(tran, nullptr);
    if (extUser == nullptr)
        return 0;
    const CString source = SourceFromContactType(type);
    const bool set = SetItemTextAttr(extUser, m_base->Aid(AttrDict::EXTUSER_ID), id.GetString()) &&
                     SetItemTextAttr(extUser, m_base->Aid(AttrDict::EXTUSER_COMMENT), id.GetString()) &&
                     SetItemTextAttr(extUser, m_base->Aid(AttrDict::EXTUSER_SOURCE), source.GetString());
    return set ? extUser->GetUid() : 0;
}

UINT CContactResolver::CreateExtUser(const CString& id, int type)
{
    if (id.IsEmpty())
        return 0;
    return CreateCommitted([&](CTran& tran) { return CreateExtUserInTran(tran, id, type); });
}
