#include "qbclient/sync/messaging/IdentitySaver.h"

#include "qbclient/api/values/OrbisConversions.h"
#include "qbclient/api/values/StoredValueConversions.h"
#include "qbclient/sync/base/SyncLog.h"

#include "qbclient/store/items/Item.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/tables/ItemAttrAccessors.h"

#include "qbclient/core/text/DisplayTexts.h"
#include "qbclient/core/threads/Lock.h"

namespace qbsync {

namespace {

constexpr UINT kListBackLink = 0xA0;
constexpr UINT kNameLimit = 40;

bool IsNew(const CItem& item)
{
    return item.GetState() == CItem::stateCreated;
}

// Writes the text when the field is set and differs, or the empty text on
// a new item when it is not set.
void UpdateText(CItem& item, UINT aid, bool isSet, const std::string& value, bool isNew)
{
    if (!isSet) {
        if (isNew)
            item.SetTextAttr(aid, u"");
        return;
    }
    const CString text{std::string_view(value)};
    CString stored;
    if (!item.GetTextAttr(aid, stored) || stored != text)
        item.SetTextAttr(aid, text.GetString());
}

void UpdateNumber(CItem& item, UINT aid, bool isSet, UINT value, bool isNew)
{
    if (!isSet) {
        if (isNew)
            item.SetUIntAttr(aid, 0);
        return;
    }
    UINT stored = 0;
    if (!item.GetUIntAttr(aid, stored) || stored != value)
        item.SetUIntAttr(aid, value);
}

}  // namespace

CItem* CIdentitySaver::SaveIdentity(CTran& tran, const quillbox::orbis::Identity& identity)
{
    CSharedLockGuard hold(&m_base.GetLock());
    if (m_ids.empty())
        LoadIdMap(tran);

    CItem* item = nullptr;
    const auto known = m_ids.find(identity.id);
    if (known != m_ids.end() && known->second != 0) {
        item = tran.GetItem(known->second);
        if (!item)
            return nullptr;
        if (item->GetLinkCount(m_base.Aid(AttrDict::IDENTITIES), kListBackLink) != 0) {
            // A stub that a thread made for a participant gets its name here.
            if (GetItemTextAttr(item, 0).IsEmpty() && identity.__isset.contact && !identity.contact.name.empty())
                item->SetTextAttr(0, CString{std::string_view(identity.contact.name)}.GetString());
            UpdateAttributes(*item, identity);
            SyncLogInfo(u"[IdentitySaver] Updating local identity \"%s\"",
                        TruncateWithEllipsis(GetItemTextAttr(item, 0), kNameLimit).GetString());
        } else {
            // An item that is no identity any more gives way to a new one.
            if (!tran.KillItem(item))
                return nullptr;
            item = nullptr;
        }
    }
    if (!item) {
        const CString name{std::string_view(identity.contact.name)};
        item = m_base.CreateIdentityItem(tran, name.GetString());
        if (!item)
            return nullptr;
        item->SetLongAttr(m_base.Aid(AttrDict::IDENTITY_ID), identity.id);
        UpdateAttributes(*item, identity);
        m_ids[GetItemLongAttr(item, m_base.Aid(AttrDict::IDENTITY_ID))] = item->GetUid();
        SyncLogInfo(u"[IdentitySaver] Creating local identity \"%s\"", TruncateWithEllipsis(name, kNameLimit).GetString());
    }
    SyncLogInfo(u"* id=%I64u", static_cast<unsigned long long>(identity.id));
    m_saved.push_back(item->GetUid());
    return item;
}

void CIdentitySaver::LoadIdMap(CTran& tran)
{
    std::vector<UINT> members;
    m_base.GetListMembersInTran(tran, members, m_base.Aid(AttrDict::IDENTITIES));
    const UINT idAid = m_base.Aid(AttrDict::IDENTITY_ID);
    for (const UINT uid : members) {
        const CItem* member = tran.GetItem(uid);
        if (member && member->FindAttr(idAid))
            m_ids[GetItemLongAttr(member, idAid)] = uid;
    }
}

void CIdentitySaver::UpdateAttributes(CItem& item, const quillbox::orbis::Identity& identity)
{
    const bool isNew = IsNew(item);
    const quillbox::orbis::Contact& contact = identity.contact;
    const bool hasContact = identity.__isset.contact;

    UpdateNumber(item, m_base.Aid(AttrDict::IDENTITY_USERID), identity.__isset.userId,
                 static_cast<UINT>(identity.userId), isNew);
    UpdateText(item, m_base.Aid(AttrDict::USER_FULLNAME), hasContact && contact.__isset.name, contact.name, isNew);
    UpdateText(item, m_base.Aid(AttrDict::CONTACT_ID), hasContact && contact.__isset.id, contact.id, isNew);
    UINT type = 0;
    ContactTypeToLocal(contact.type, type);
    UpdateNumber(item, m_base.Aid(AttrDict::CONTACT_TYPE), hasContact && contact.__isset.type, type, isNew);
    UpdateText(item, m_base.Aid(AttrDict::CONTACT_PHOTOURL), hasContact && contact.__isset.photoUrl, contact.photoUrl,
               isNew);

    const UINT photoAid = m_base.Aid(AttrDict::CONTACT_PHOTOLASTUPDATED);
    if (hasContact && contact.__isset.photoLastUpdated) {
        double date = 0;
        TimestampToDate(contact.photoLastUpdated, date);
        double stored = 0;
        item.GetDateAttr(photoAid, stored);
        if (stored != date)
            item.SetDateAttr(photoAid, date);
    } else if (isNew) {
        item.SetDateAttr(photoAid, 0);
    }

    UpdateFlag(item, identity.__isset.deactivated, identity.deactivated, 0x1, isNew);
    UpdateFlag(item, identity.__isset.sameBusiness, identity.sameBusiness, 0x2, isNew);
    UpdateFlag(item, identity.__isset.blocked, identity.blocked, 0x4, isNew);
}

void CIdentitySaver::UpdateFlag(CItem& item, bool isSet, bool value, UINT bit, bool isNew)
{
    const UINT aid = m_base.Aid(AttrDict::FLAGS);
    UINT flags = 0;
    const bool stored = item.GetUIntAttr(aid, flags);
    if (isSet) {
        if (((flags & bit) != 0) != value)
            item.SetUIntAttr(aid, value ? (flags | bit) : (flags & ~bit));
    } else if (isNew && (!stored || (flags & bit) != 0)) {
        item.SetUIntAttr(aid, flags & ~bit);
    }
}

}  // namespace qbsync
