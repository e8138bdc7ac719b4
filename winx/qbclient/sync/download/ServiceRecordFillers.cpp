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

}  // namespace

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
