#include "qbclient/sync/download/ServiceRecordFillers.h"

#include "qbclient/api/values/OrbisConversions.h"
#include "qbclient/core/threads/Lock.h"
#include "qbclient/store/notedb/QBBase.h"

namespace qbsync {

namespace {

// Leading and trailing spaces (the space character only) removed.
std::string TrimSpaces(const CString& text)
{
    std::string utf8 = text.ToUtf8();
    const size_t first = utf8.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return utf8.substr(first, utf8.find_last_not_of(' ') - first + 1);
}

// 2 and 3 stay; any other value is 1.
int32_t TwoOrThreeElseOne(UINT value)
{
    return value == 2 || value == 3 ? static_cast<int32_t>(value) : 1;
}

// Contact types 2 to 6 stay; any other is 1.
int32_t ServiceContactType(UINT type)
{
    return type >= 2 && type <= 6 ? static_cast<int32_t>(type) : 1;
}

// The contact fields the caller left unset, from the item's contact values;
// `nameAid` holds the contact's name.
void FillContactFields(CQBBase& base, quillbox::orbis::Contact& contact, UINT uid, UINT nameAid)
{
    const auto text = [&](AttrDict attribute) { return TrimSpaces(base.GetText(uid, base.Aid(attribute))); };
    if (!contact.__isset.name) {
        if (std::string name = TrimSpaces(nameAid ? base.GetText(uid, nameAid) : base.GetItemNameString(uid, false));
            !name.empty())
            contact.__set_name(name);
    }
    if (!contact.__isset.id) {
        if (std::string id = text(AttrDict::CONTACT_ID); !id.empty())
            contact.__set_id(id);
    }
    if (!contact.__isset.type) {
        if (const UINT type = base.GetUInt(uid, base.Aid(AttrDict::CONTACT_TYPE)))
            contact.__set_type(ServiceContactType(type));
    }
    if (!contact.__isset.photoUrl) {
        if (std::string url = text(AttrDict::CONTACT_PHOTOURL); !url.empty())
            contact.__set_photoUrl(url);
    }
    if (!contact.__isset.photoLastUpdated) {
        if (const double date = base.GetDate(uid, base.Aid(AttrDict::CONTACT_PHOTOLASTUPDATED)); date != 0)
            contact.__set_photoLastUpdated(DateToTimestamp(date));
    }
}

}  // namespace

bool FillIdentityFromLocal(CQBBase& base, quillbox::orbis::Identity& identity, UINT uid)
{
    CSharedLockGuard hold(&base.GetLock());
    if (!base.IsInList(uid, base.Aid(AttrDict::IDENTITIES)))
        return false;
    identity.id = base.GetLong(uid, base.Aid(AttrDict::IDENTITY_ID));
    // The identity's own flag for its contact stays as the caller had it.
    const bool contactSet = identity.__isset.contact;
    FillContactFields(base, identity.contact, uid, base.Aid(AttrDict::USER_FULLNAME));
    identity.__isset.contact = contactSet;
    if (!identity.__isset.userId) {
        if (const UINT userId = base.GetUInt(uid, base.Aid(AttrDict::IDENTITY_USERID)))
            identity.__set_userId(static_cast<int32_t>(userId));
    }
    const UINT flags = base.GetFlags(uid, base.Aid(AttrDict::FLAGS));
    if (!identity.__isset.deactivated && (flags & 0x1))
        identity.__set_deactivated(true);
    if (!identity.__isset.sameBusiness && (flags & 0x2))
        identity.__set_sameBusiness(true);
    if (!identity.__isset.blocked && (flags & 0x4))
        identity.__set_blocked(true);
    return true;
}

bool FillContactFromLocal(CQBBase& base, quillbox::orbis::Contact& contact, UINT uid)
{
    CSharedLockGuard hold(&base.GetLock());
    if (!base.IsInList(uid, base.Aid(AttrDict::CONTACTS)))
        return false;
    FillContactFields(base, contact, uid, 0);
    return true;
}

bool FillRecipientSettingsFromLocal(CQBBase& base, quillbox::orbis::NotebookRecipientSettings& settings, UINT uid)
{
    CSharedLockGuard hold(&base.GetLock());
    if (!base.IsInList(uid, base.Aid(AttrDict::LINKED_NOTEBOOKS)))
        return false;
    CString stack = base.GetText(uid, base.Aid(AttrDict::NOTEBOOK_STACK));
    stack.Trim();
    settings.__set_stack(stack.ToUtf8());
    settings.__set_reminderNotifyEmail(base.GetUInt(uid, base.Aid(AttrDict::REMINDER_NOTIFYEMAIL)) != 0);
    const UINT inApp = base.GetUInt(uid, base.Aid(AttrDict::REMINDER_NOTIFYINAPP));
    if (inApp == 1 || inApp == 2)
        settings.__set_reminderNotifyInApp(inApp == 1);
    settings.__set_recipientStatus(2);
    return true;
}

bool FillWorkspaceFromLocal(CQBBase& base, quillbox::orbis::Workspace& workspace, UINT uid)
{
    CSharedLockGuard hold(&base.GetLock());
    if (!base.IsInList(uid, base.Aid(AttrDict::WORKSPACES)) &&
        !base.IsInList(uid, base.Aid(AttrDict::DISCOVERABLEWORKSPACES)))
        return false;
    GUID guid = GUID_NULL;
    if (base.GetItemGuid(uid, guid) && guid != GUID_NULL)
        workspace.__set_guid(GuidToStdString(guid));
    if (!workspace.__isset.name || workspace.name.empty()) {
        CString name;
        base.GetItemName(uid, name, false);
        // The sync engine has no localised default name for a workspace.
        workspace.__set_name(name.IsEmpty() ? std::string("<no name>") : name.ToUtf8());
    }
    if (!workspace.__isset.descriptionText) {
        const std::string description = TrimSpaces(base.GetText(uid, base.Aid(AttrDict::DESCRIPTION)));
        if (!description.empty())
            workspace.__set_descriptionText(description);
    }
    if (!workspace.__isset.workspaceType)
        workspace.__set_workspaceType((
            TwoOrThreeElseOne(base.GetUInt(uid, base.Aid(AttrDict::WORKSPACE_TYPE)))));
    if (workspace.workspaceType == 3 && !workspace.__isset.defaultPrivilegeLevel)
        workspace.__set_defaultPrivilegeLevel((
            TwoOrThreeElseOne(base.GetUInt(uid, base.Aid(AttrDict::WORKSPACE_DEFAULTPRIVILEGELEVEL)))));
    return true;
}

}  // namespace qbsync
