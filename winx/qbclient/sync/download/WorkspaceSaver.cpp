#include "qbclient/sync/download/WorkspaceSaver.h"

#include "qbclient/api/values/OrbisConversions.h"
#include "qbclient/core/text/DisplayTexts.h"
#include "qbclient/core/threads/Lock.h"
#include "qbclient/store/items/BaseLastError.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/tables/ItemAttrAccessors.h"
#include "qbclient/sync/base/SyncLog.h"
#include "qbclient/sync/download/RestrictionMasks.h"

#include <set>

namespace qbsync {

using quillbox::orbis::GetWorkspaceResponse;
using quillbox::orbis::Identity;
using quillbox::orbis::WorkspaceInvitation;
using quillbox::orbis::WorkspaceMembership;

namespace {

constexpr UINT kNameLogLimit = 40;
// The item's own link to its container, and the container's reverse.
constexpr UINT kOwnLinkAfl = 0xA0;
constexpr UINT kReverseLinkAfl = 0x50;
constexpr UINT kReferenceAfl = 0x90;
constexpr UINT kEmailContactType = 4;

// 1 to 3 stay; anything else is 0.
UINT OneToThree(int32_t value)
{
    return value >= 1 && value <= 3 ? static_cast<UINT>(value) : 0;
}

double DateOf(bool isSet, int64_t milliseconds)
{
    double date = 0;
    if (!isSet || !TimestampToDate(milliseconds, date))
        return 0;
    return date;
}

bool IsUsableGuid(bool isSet, const std::string& text)
{
    return isSet && !text.empty() && ParseGuid(text) != GUID_NULL;
}

CString ErrorText()
{
    return CBaseLastError::GetErrorText();
}

// Writes a value or, for an unset field, 0: each with its own message.
class CInvitationValues {
public:
    CInvitationValues(CItem& item, const CString& workspace) : m_item(item), m_workspace(workspace) {}

    bool UInt(UINT aid, bool isSet, UINT value, const char16_t* what)
    {
        return Report(SetItemUIntAttr(&m_item, aid, isSet ? value : 0), isSet, what);
    }
    bool Date(UINT aid, bool isSet, int64_t milliseconds, const char16_t* what)
    {
        return Report(SetItemDateAttr(&m_item, aid, DateOf(isSet, milliseconds)), isSet, what);
    }

private:
    bool Report(bool written, bool isSet, const char16_t* what)
    {
        if (!written)
            SyncLogError(isSet ? u"Error setting invitation %s for workspace \"%s\". Error: %s"
                               : u"Error deleting invitation %s for workspace \"%s\". Error: %s",
                         what, m_workspace.GetString(), ErrorText().GetString());
        return written;
    }

    CItem& m_item;
    const CString& m_workspace;
};

}  // namespace

CString OrbisWorkspaceSaver::LogName(const CItem& workspace)
{
    return TruncateWithEllipsis(m_base.GetLoadedItemNameString(&workspace, false), kNameLogLimit);
}

CItem* OrbisWorkspaceSaver::FindReusable(CTran& tran, const GUID& guid, AttrDict list, AttrDict link, UINT workspace)
{
    CItem* item = tran.GetItemByGuid(guid);
    if (!item)
        return nullptr;
    const UINT listAid = m_base.Aid(list);
    const bool inList = ItemIsInList(item, listAid, listAid);
    if (inList && (workspace == 0 || GetFirstItemLink(item, m_base.Aid(link), kOwnLinkAfl) == workspace))
        return item;
    (void)tran.KillItem(item);
    return nullptr;
}

CItem* OrbisWorkspaceSaver::SaveWorkspace(CTran& tran, const GetWorkspaceResponse& response)
{
    const auto& workspace = response.workspace;
    if (!response.__isset.workspace || !workspace.__isset.name || workspace.name.empty() ||
        !IsUsableGuid(workspace.__isset.guid, workspace.guid)) {
        SyncLogError(u"Received invalid workspace from service. Workspace name or GUID is not set.");
        return nullptr;
    }
    CSharedLockGuard hold(&m_base.GetLock());
    const GUID guid = ParseGuid(workspace.guid);
    const bool member = response.__isset.member && response.member;
    const CString name(std::string_view(workspace.name));
    CItem* item = FindReusable(tran, guid, member ? AttrDict::WORKSPACES : AttrDict::DISCOVERABLEWORKSPACES,
                               AttrDict::WORKSPACE_MEMBERSHIPLINK, 0);
    if (item) {
        const CString oldName = m_base.GetLoadedItemNameString(item, false);
        if (oldName != name) {
            (void)item->SetTextAttr(0, name);
            SyncLogInfo(u"Renaming local workspace \"%s\" to \"%s\"", TruncateWithEllipsis(oldName, kNameLogLimit).GetString(),
                        TruncateWithEllipsis(name, kNameLogLimit).GetString());
        }
        SyncLogInfo(u"Updating local workspace \"%s\"", LogName(*item).GetString());
    } else {
        item = member ? m_base.CreateWorkspaceItem(tran, name, &guid)
                      : m_base.CreateDiscoverableWorkspaceItem(tran, name, &guid);
        if (!item)
            return nullptr;
        double now = 0;
        if (TimestampToDate(CurrentTimestamp(), now))
            SetItemDateAttr(item, m_base.Aid(AttrDict::DATE_CREATED), now);
        SyncLogInfo(u"Creating local %s workspace \"%s\"", member ? u"" : u"discoverable", LogName(*item).GetString());
    }
    SyncLogInfo(u"* guid=%s", winx::GuidToString(guid).GetString());
    if (workspace.__isset.updateSequenceNum)
        (void)SetItemUIntAttr(item, m_base.Aid(AttrDict::USN), static_cast<UINT>(workspace.updateSequenceNum));
    const UINT businessAid = m_base.Aid(AttrDict::WORKSPACE_BUSINESSID);
    if (m_businessId != 0) {
        if (!SetItemUIntAttr(item, businessAid, m_businessId))
            return nullptr;
    } else if (item->FindAttr(businessAid)) {
        item->DeleteAttrs(businessAid);
    }
    const bool saveMemberships =
        !(workspace.__isset.sharingUpdateCounter && workspace.sharingUpdateCounter != 0 &&
          static_cast<UINT>(workspace.sharingUpdateCounter) ==
              GetItemUIntAttr(item, m_base.Aid(AttrDict::WORKSPACE_SHARINGUPDATECOUNTER)));
    if (!SetWorkspaceAttributes(tran, *item, response)) {
        SyncLogError(u"Error setting attributes for workspace \"%s\". Error: %s", LogName(*item).GetString(),
                     ErrorText().GetString());
        return nullptr;
    }
    if (saveMemberships && !SaveMemberships(tran, *item, response))
        SyncLogError(u"Error saving memberships for workspace \"%s\". Error: %s", LogName(*item).GetString(),
                     ErrorText().GetString());
    if (!SaveInvitations(tran, *item, response)) {
        SyncLogError(u"Error saving invitations for workspace \"%s\". Error: %s", LogName(*item).GetString(),
                     ErrorText().GetString());
        return nullptr;
    }
    m_savedUids.push_back(item->GetUid());
    return item;
}

bool OrbisWorkspaceSaver::SetWorkspaceAttributes(CTran&, CItem& item, const GetWorkspaceResponse& response)
{
    CSharedLockGuard hold(&m_base.GetLock());
    const auto& w = response.workspace;
    const auto aid = [&](AttrDict attribute) { return m_base.Aid(attribute); };
    const auto uint = [](bool isSet, int32_t value) { return isSet ? static_cast<UINT>(value) : 0u; };
    const auto& access = response.accessInfo;
    const bool hasAccess = response.__isset.accessInfo;
    const auto& notebook = response.notebookRestrictions;
    const bool hasMove = response.__isset.notebookRestrictions && notebook.__isset.canMoveToContainerRestrictions &&
                         notebook.canMoveToContainerRestrictions.__isset.canMoveToContainer;
    const CString description =
        w.__isset.descriptionText ? CString(std::string_view(w.descriptionText)) : CString();
    return SetItemUIntAttr(&item, aid(AttrDict::WORKSPACE_CONTACTID), uint(w.__isset.contactId, w.contactId)) &&
           SetItemDateAttr(&item, aid(AttrDict::DATE_CREATED), DateOf(w.__isset.serviceCreated, w.serviceCreated)) &&
           SetItemDateAttr(&item, aid(AttrDict::DATE_UPDATED), DateOf(w.__isset.serviceUpdated, w.serviceUpdated)) &&
           SetItemUIntAttr(&item, aid(AttrDict::WORKSPACE_USERID), uint(w.__isset.userId, w.userId)) &&
           SetItemUIntAttr(&item, aid(AttrDict::WORKSPACE_SHARINGUPDATECOUNTER),
                           uint(w.__isset.sharingUpdateCounter, w.sharingUpdateCounter)) &&
           m_base.SetItemText(&item, aid(AttrDict::DESCRIPTION), description) &&
           SetItemUIntAttr(&item, aid(AttrDict::WORKSPACE_TYPE),
                           w.__isset.workspaceType ? OneToThree(static_cast<int32_t>(w.workspaceType)) : 0) &&
           SetItemUIntAttr(&item, aid(AttrDict::WORKSPACE_DEFAULTPRIVILEGELEVEL),
                           w.__isset.defaultPrivilegeLevel ? OneToThree(static_cast<int32_t>(w.defaultPrivilegeLevel))
                                                           : 0) &&
           SetItemUIntAttr(&item, aid(AttrDict::WORKSPACE_RESTRICTIONS),
                           response.__isset.workspaceRestrictions
                               ? WorkspaceRestrictionsToMask(response.workspaceRestrictions)
                               : 0) &&
           SetItemUIntAttr(&item, aid(AttrDict::WORKSPACE_VIEWED),
                           hasAccess && access.__isset.viewed && access.viewed ? 1 : 0) &&
           // The access times keep their milliseconds: readers only test them
           // against 0.
           SetItemDateAttr(&item, aid(AttrDict::WORKSPACE_VIEWED_TIMESTAMP),
                           hasAccess && access.__isset.viewedTimestamp ? static_cast<double>(access.viewedTimestamp)
                                                                       : 0) &&
           SetItemDateAttr(&item, aid(AttrDict::WORKSPACE_ACCESSREQUESTEDTIMESTAMP),
                           hasAccess && access.__isset.accessRequestedTimestamp
                               ? static_cast<double>(access.accessRequestedTimestamp)
                               : 0) &&
           SetItemUIntAttr(&item, aid(AttrDict::WORKSPACE_NOTEBOOK_RESTRICTIONS),
                           response.__isset.notebookRestrictions ? NotebookRestrictionsToMask(notebook) : 0) &&
           SetItemUIntAttr(&item, aid(AttrDict::WORKSPACE_NOTEBOOK_CANMOVETOCONTAINERSTATUS),
                           hasMove ? OneToThree(static_cast<int32_t>(
                                         notebook.canMoveToContainerRestrictions.canMoveToContainer))
                                   : 0);
}

bool OrbisWorkspaceSaver::SaveMemberships(CTran& tran, CItem& workspace, const GetWorkspaceResponse& response)
{
    CSharedLockGuard hold(&m_base.GetLock());
    const UINT link = m_base.Aid(AttrDict::WORKSPACE_MEMBERSHIPLINK);
    if (!response.__isset.memberships)
        return GetItemLinkCount(&workspace, link, kReverseLinkAfl) == 0 || tran.RemoveLink(&workspace, link, kReverseLinkAfl);
    std::vector<UINT> targets;
    GetItemLinkAttr(&workspace, link, kReverseLinkAfl, targets);
    std::map<std::string, UINT> byGuid;
    std::vector<UINT> withoutGuid;
    for (UINT uid : targets) {
        const CItem* local = tran.GetItem(uid);
        if (!local)
            continue;
        if (local->HasNullGuid())
            withoutGuid.push_back(uid);
        else
            byGuid[GuidToStdString(local->GetGuid())] = uid;
    }
    for (const WorkspaceMembership& membership : response.memberships) {
        if (membership.__isset.common && membership.common.__isset.guid)
            byGuid.erase(membership.common.guid);
        if (!SaveMembership(tran, workspace, membership))
            return false;
    }
    for (const auto& [guid, uid] : byGuid) {
        if (!m_base.DeleteItem(tran, uid, nullptr))
            return false;
    }
    for (UINT uid : withoutGuid) {
        if (!m_base.DeleteItem(tran, uid, nullptr))
            return false;
    }
    return true;
}

bool OrbisWorkspaceSaver::SaveMembership(CTran& tran, CItem& workspace, const WorkspaceMembership& membership)
{
    const auto& common = membership.common;
    if (!membership.__isset.common || !IsUsableGuid(common.__isset.guid, common.guid)) {
        SyncLogError(u"Received invalid membership for workspace \"%s\" from service. Membership GUID is not set.",
                     LogName(workspace).GetString());
        return false;
    }
    CSharedLockGuard hold(&m_base.GetLock());
    const GUID guid = ParseGuid(common.guid);
    CItem* item = FindReusable(tran, guid, AttrDict::WORKSPACEMEMBERSHIPS, AttrDict::WORKSPACE_MEMBERSHIPLINK,
                               workspace.GetUid());
    if (!item) {
        item = m_base.CreateWorkspaceMembershipItem(tran, nullptr, &guid);
        if (!item)
            return false;
        SyncLogInfo(u"Creating local workspace membership for workspace \"%s\"", LogName(workspace).GetString());
        SyncLogInfo(u"* guid=%s", winx::GuidToString(guid).GetString());
    }
    const auto aid = [&](AttrDict attribute) { return m_base.Aid(attribute); };
    const int32_t recipientType = static_cast<int32_t>(common.recipientType);
    const UINT target = workspace.GetUid();
    if (!SetItemUIntAttr(item, aid(AttrDict::WORKSPACEMEMBERSHIP_RECIPIENTTYPE),
                         common.__isset.recipientType && (recipientType == 1 || recipientType == 2)
                             ? static_cast<UINT>(recipientType)
                             : 0) ||
        !SetItemLongAttr(item, aid(AttrDict::WORKSPACEMEMBERSHIP_RECIPIENTID),
                         common.__isset.recipientId ? common.recipientId : 0) ||
        !SetItemUIntAttr(item, aid(AttrDict::WORKSPACEMEMBERSHIP_SHARERUSERID),
                         common.__isset.sharerUserId ? static_cast<UINT>(common.sharerUserId) : 0) ||
        !SetItemUIntAttr(item, aid(AttrDict::WORKSPACEMEMBERSHIP_ENTITYOWNERID),
                         common.__isset.entityOwnerId ? static_cast<UINT>(common.entityOwnerId) : 0) ||
        !SetItemDateAttr(item, aid(AttrDict::DATE_CREATED), DateOf(common.__isset.serviceCreated, common.serviceCreated)) ||
        !SetItemDateAttr(item, aid(AttrDict::DATE_UPDATED), DateOf(common.__isset.serviceUpdated, common.serviceUpdated)) ||
        !SetItemUIntAttr(item, aid(AttrDict::WORKSPACEMEMBERSHIP_PRIVILEGE),
                         membership.__isset.privilege ? OneToThree(static_cast<int32_t>(membership.privilege)) : 0) ||
        !tran.SetLinks(item, aid(AttrDict::WORKSPACE_MEMBERSHIPLINK), kOwnLinkAfl, &target, 1))
        return false;
    m_savedUids.push_back(item->GetUid());
    return true;
}

bool OrbisWorkspaceSaver::SaveInvitations(CTran& tran, CItem& workspace, const GetWorkspaceResponse& response)
{
    CSharedLockGuard hold(&m_base.GetLock());
    const UINT link = m_base.Aid(AttrDict::WORKSPACE_INVITATIONLINK);
    if (!response.__isset.invitations) {
        if (GetItemLinkCount(&workspace, link, kReverseLinkAfl) == 0 || tran.RemoveLink(&workspace, link, kReverseLinkAfl))
            return true;
        SyncLogError(u"Error deleting invitations for workspace \"%s\". Error: %s", LogName(workspace).GetString(),
                     ErrorText().GetString());
        return false;
    }
    std::map<std::string, UINT> identities;
    if (response.__isset.identityByInvitationsGuid && !response.identityByInvitationsGuid.empty() &&
        !SaveInvitationIdentities(tran, response.identityByInvitationsGuid, identities)) {
        SyncLogError(u"Error saving invitation identities for workspace \"%s\".", LogName(workspace).GetString());
        return false;
    }
    std::vector<UINT> targets;
    GetItemLinkAttr(&workspace, link, kReverseLinkAfl, targets);
    std::map<std::string, UINT> local;
    for (UINT uid : targets) {
        const CItem* item = tran.GetItem(uid);
        if (item && !item->HasNullGuid())
            local[GuidToStdString(item->GetGuid())] = uid;
    }
    for (const WorkspaceInvitation& invitation : response.invitations) {
        const std::string guid = invitation.__isset.common && invitation.common.__isset.guid ? invitation.common.guid
                                                                                             : std::string();
        const auto identity = identities.find(guid);
        local.erase(guid);
        if (!SaveInvitation(tran, workspace, invitation, identity != identities.end() ? identity->second : 0))
            return false;
    }
    for (const auto& [guid, uid] : local) {
        if (!m_base.DeleteItem(tran, uid, nullptr)) {
            SyncLogError(u"Error deleting old invitations for workspace \"%s\". Error: %s",
                         LogName(workspace).GetString(), ErrorText().GetString());
            return false;
        }
    }
    return true;
}

bool OrbisWorkspaceSaver::SaveInvitationIdentities(CTran& tran, const std::map<std::string, Identity>& identities,
                                                   std::map<std::string, UINT>& uids)
{
    for (const auto& [guid, identity] : identities) {
        CItem* item = m_identities.SaveIdentity(tran, identity);
        if (!item)
            return false;
        uids[guid] = item->GetUid();
    }
    return true;
}

bool OrbisWorkspaceSaver::SaveInvitation(CTran& tran, CItem& workspace, const WorkspaceInvitation& invitation,
                                         UINT identity)
{
    const CString workspaceName = LogName(workspace);
    const auto& common = invitation.common;
    if (!invitation.__isset.common || !IsUsableGuid(common.__isset.guid, common.guid)) {
        SyncLogError(u"Received invalid invitation for workspace \"%s\" from service. Invitation GUID is not set.",
                     workspaceName.GetString());
        return false;
    }
    CSharedLockGuard hold(&m_base.GetLock());
    const GUID guid = ParseGuid(common.guid);
    CItem* item = FindReusable(tran, guid, AttrDict::WORKSPACEINVITATIONS, AttrDict::WORKSPACE_INVITATIONLINK,
                               workspace.GetUid());
    if (!item) {
        item = m_base.CreateWorkspaceInvitationItem(tran, nullptr, &guid);
        if (!item) {
            SyncLogError(u"Error creating invitation for workspace \"%s\". Error: %s", workspaceName.GetString(),
                         ErrorText().GetString());
            return false;
        }
        SyncLogInfo(u"Creating local workspace invitation for workspace \"%s\"", workspaceName.GetString());
        SyncLogInfo(u"* guid=%s", winx::GuidToString(guid).GetString());
    }
    const auto aid = [&](AttrDict attribute) { return m_base.Aid(attribute); };
    CInvitationValues values(*item, workspaceName);
    if (!values.UInt(aid(AttrDict::WORKSPACEINVITATION_ENTITYOWNERID), common.__isset.entityOwnerId,
                     static_cast<UINT>(common.entityOwnerId), u"owner id") ||
        !values.UInt(aid(AttrDict::WORKSPACEINVITATION_SHARERUSERID), common.__isset.sharerUserId,
                     static_cast<UINT>(common.sharerUserId), u"sharer user id") ||
        !values.Date(aid(AttrDict::DATE_CREATED), common.__isset.serviceCreated, common.serviceCreated,
                     u"service created") ||
        !values.Date(aid(AttrDict::DATE_UPDATED), common.__isset.serviceUpdated, common.serviceUpdated,
                     u"service updated") ||
        !values.Date(aid(AttrDict::WORKSPACEINVITATION_SERVICEASSIGNED), common.__isset.serviceAssigned,
                     common.serviceAssigned, u"service assigned"))
        return false;

    const UINT membershipLink = aid(AttrDict::WORKSPACEINVITATION_MEMBERSHIP);
    if (common.__isset.membershipGuid && !common.membershipGuid.empty()) {
        const CItem* membership = tran.GetItemByGuid(ParseGuid(common.membershipGuid));
        const UINT memberships = aid(AttrDict::WORKSPACEMEMBERSHIPS);
        if (membership && ItemIsInList(membership, memberships, memberships)) {
            const UINT target = membership->GetUid();
            if (!tran.SetLinks(item, membershipLink, kReferenceAfl, &target, 1)) {
                SyncLogError(u"Error setting invitation membership for workspace \"%s\". Error: %s",
                             workspaceName.GetString(), ErrorText().GetString());
                return false;
            }
        }
    } else if (GetItemLinkCount(item, membershipLink, kReferenceAfl) != 0) {
        tran.RemoveLink(item, membershipLink, kReferenceAfl);
    }
    if (!values.UInt(aid(AttrDict::WORKSPACEINVITATION_PRIVILEGE), invitation.__isset.privilege,
                     OneToThree(static_cast<int32_t>(invitation.privilege)), u"privilege"))
        return false;

    const UINT identityLink = aid(AttrDict::WORKSPACEINVITATION_IDENTITY);
    const UINT contactLink = aid(AttrDict::WORKSPACEINVITATION_CONTACT);
    if (identity != 0) {
        if (!tran.SetLinks(item, identityLink, kReferenceAfl, &identity, 1)) {
            SyncLogError(u"Error setting invitation identity for workspace \"%s\". Error: %s",
                         workspaceName.GetString(), ErrorText().GetString());
            return false;
        }
        if (const UINT contact = GetFirstItemLink(item, contactLink, kReferenceAfl))
            (void)tran.KillItemByUid(contact);
    } else {
        if (GetItemLinkCount(item, identityLink, kReferenceAfl) != 0)
            tran.RemoveLink(item, identityLink, kReferenceAfl);
        if (!SetContact(tran, *item, invitation, workspaceName))
            return false;
    }
    const UINT target = workspace.GetUid();
    if (!tran.SetLinks(item, aid(AttrDict::WORKSPACE_INVITATIONLINK), kOwnLinkAfl, &target, 1)) {
        SyncLogError(u"Error setting invitation workspace for workspace \"%s\". Error: %s", workspaceName.GetString(),
                     ErrorText().GetString());
        return false;
    }
    m_savedUids.push_back(item->GetUid());
    return true;
}

bool OrbisWorkspaceSaver::SetContact(CTran& tran, CItem& invitation, const WorkspaceInvitation& record,
                                     const CString& workspaceName)
{
    const UINT contactLink = m_base.Aid(AttrDict::WORKSPACEINVITATION_CONTACT);
    if (!record.__isset.contact) {
        if (GetItemLinkCount(&invitation, contactLink, kReferenceAfl) != 0)
            tran.RemoveLink(&invitation, contactLink, kReferenceAfl);
        return true;
    }
    const int32_t type = static_cast<int32_t>(record.contact.type);
    const UINT contact = FindOrCreateEmailContact(m_base, tran, record.contact.__isset.id ? record.contact.id : "",
                                                  type >= 1 && type <= 6 ? static_cast<UINT>(type) : 0);
    if (contact == 0) {
        // Only e-mail contacts are kept here. Failing the invitation would
        // fail its workspace, and with it every business pass, for good:
        // the invitation is kept without its contact.
        SyncLogInfo(u"Invitation of workspace \"%s\" kept without its contact (type %d)", workspaceName.GetString(),
                    type);
        if (GetItemLinkCount(&invitation, contactLink, kReferenceAfl) != 0)
            tran.RemoveLink(&invitation, contactLink, kReferenceAfl);
        return true;
    }
    if (!tran.SetLinks(&invitation, contactLink, kReferenceAfl, &contact, 1)) {
        SyncLogError(u"Error setting invitation contact for workspace \"%s\". Error: %s", workspaceName.GetString(),
                     ErrorText().GetString());
        return false;
    }
    return true;
}

UINT FindOrCreateEmailContact(CQBBase& base, CTran& tran, const std::string& id, UINT type)
{
    if (id.empty() || type != kEmailContactType)
        return 0;
    const CString address{std::string_view(id)};
    std::vector<UINT> contacts;
    base.GetForwardLinksInTran(tran, contacts, base.GetBaseItemUid(), base.Aid(AttrDict::CONTACTS));
    for (UINT uid : contacts) {
        const CItem* contact = tran.GetItem(uid);
        if (contact && GetItemUIntAttr(contact, base.Aid(AttrDict::CONTACT_TYPE)) == kEmailContactType &&
            GetItemTextAttr(contact, base.Aid(AttrDict::CONTACT_ID)) == address)
            return uid;
    }
    CItem* contact = base.CreateContactItem(tran, address);
    if (!contact || !SetItemUIntAttr(contact, base.Aid(AttrDict::CONTACT_TYPE), kEmailContactType) ||
        !SetItemTextAttr(contact, base.Aid(AttrDict::CONTACT_ID), address))
        return 0;
    return contact->GetUid();
}

}  // namespace qbsync
