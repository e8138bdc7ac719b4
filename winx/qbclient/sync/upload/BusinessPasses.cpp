// CSyncSendChanges: the passes of the business account and of one linked
// notebook. Business notebooks and workspaces are never sent whole: only
// a notebook's name, its move into or out of a workspace and the member's
// own settings for it, and a workspace's fields and viewed time, each by
// a call of its own.

#include "qbclient/sync/upload/SyncSendChanges.h"
#include "qbclient/sync/download/ResourceRecoDataWriterTask.h"

#include "qbclient/api/clients/ServiceErrorDispatch.h"
#include "qbclient/api/values/OrbisConversions.h"
#include "qbclient/api/values/OrbisExceptions.h"
#include "qbclient/core/text/TextFormat.h"
#include "qbclient/store/items/BaseLastError.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/values/Attr.h"
#include "qbclient/sync/base/QBBaseNoteDatabase.h"
#include "qbclient/sync/base/SyncLog.h"
#include "qbclient/sync/workspaces/SendBusinessWorkspaceViewedEventDelegate.h"

namespace qbsync {

using quillbox::orbis::Notebook;
using quillbox::orbis::OrbisUserException;

namespace {

constexpr int kUploadStatus = 5;
// NOTEBOOK_RESTRICTIONS: noRenameNotebook.
constexpr UINT kNoRenameNotebook = 0x80000;
// WORKSPACE_RESTRICTIONS bits.
constexpr UINT kNoRenameWorkspace = 0x1;
constexpr UINT kNoCanMoveNotebook = 0x8;
constexpr UINT kNoUpdateWorkspaceType = 0x10;
constexpr UINT kNoUpdateDescription = 0x20;
// The notebook's side of its workspace link.
constexpr UINT kWorkspaceLinkAfl = 0xA0;
// FLAGS bit of a notebook the member keeps on the list.
constexpr UINT kInMyListFlag = 0x1;
// What the service calls a recipient that accepted the notebook.
constexpr int32_t kRecipientInMyList = 3;

constexpr UINT kTextAfl = TypedAttrAfl(0, atText);
constexpr UINT kUIntAfl = TypedAttrAfl(0, atUInt);
constexpr UINT kDateAfl = TypedAttrAfl(0, atDate);

bool IsAuthenticationRefusal(const OrbisUserException& refusal)
{
    return refusal.errorCode == kErrorPermissionDenied && refusal.parameter == "authenticationToken";
}

// Local workspace type and privilege values 2 and 3 go as they are; any
// other as 1.
int32_t ServiceWorkspaceValue(UINT value)
{
    return value == 2 || value == 3 ? static_cast<int32_t>(value) : 1;
}

// One business notebook call. A refused authentication token logs
// `deniedLine` and lets `revert` put the notebook back where the service has
// it (none: nothing to put back); every other failure is logged and recorded
// on the notebook, which then stays changed unless the refusal is for good.
template <class Call, class Revert>
void RunBusinessNotebookCall(CSyncSendChanges& sender, CNoteStoreClient& client, UINT notebookUid,
                             const CString& name, Call&& call, const char16_t* deniedLine, Revert&& revert,
                             const char16_t* unknownLine)
{
    try {
        call();
    } catch (const OrbisUserException& refusal) {
        if (deniedLine && IsAuthenticationRefusal(refusal)) {
            SyncLogError(deniedLine, name.GetString());
            // Not put back: the change is offered again next run.
            if (!revert())
                sender.SetUnsyncedItem(notebookUid, refusal.errorCode, refusal.parameter);
            return;
        }
        client.HandleOrbisUserException(refusal);
        sender.SetUnsyncedItem(notebookUid, refusal.errorCode, refusal.parameter);
    } catch (...) {
        if (LogCurrentServiceError(client) == ServiceErrorKind::Other)
            SyncLogError(unknownLine);
        sender.SetUnsyncedItem(notebookUid, kErrorUnknown, "");
    }
}

}  // namespace

bool TrimSpaces(std::string& text)
{
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
        text.clear();
        return false;
    }
    text.erase(text.find_last_not_of(' ') + 1);
    text.erase(0, first);
    return true;
}

bool CSyncSendChanges::SendBusinessChanges()
{
    SyncLogDebug(u"CSyncSendChanges::SendBusinessChanges: \n");
    if (CSyncLog* log = GetSyncLog())
        log->SetThreadValue(kUploadStatus);
    CQBBaseNoteDatabase database(*m_pBase);
    if (!m_pNoteStoreClient->ConnectToBusinessShard(&database))
        return false;
    const bool changed = LoadChangedItems(kBusinessScope);
    const bool expunged = LoadExpungedBusinessItems();
    if (!changed && !expunged)
        return true;
    LoadSyncState(m_pBase, m_loadedSyncState, kBusinessSyncState);
    m_syncState = m_loadedSyncState;
    const size_t total = m_changedTags.GetCount() + m_changedSearches.GetCount() + m_changedWorkspaces.GetCount() +
                         m_changedNotebooks.GetCount() + m_changedNotes.GetCount() + m_changedResources.GetCount() +
                         m_expungedWorkspaces.size() + m_expungedNotebooks.size();
    if (CSyncLog* log = GetSyncLog(); log && total != 0)
        log->AddProgressTotal(static_cast<unsigned>(total));
    try {
        if (changed) {
            SyncLogInfo(u"[SyncSendChanges] Updating business server items");
            for (UINT workspace : std::vector<UINT>(m_changedWorkspaces.begin(), m_changedWorkspaces.end())) {
                if (!m_pBase->IsBusinessWorkspace(workspace))
                    continue;
                SendChangedBusinessWorkspace(workspace);
                AdvanceSyncProgress(1);
            }
            for (UINT notebook : std::vector<UINT>(m_changedNotebooks.begin(), m_changedNotebooks.end())) {
                if (!m_pBase->IsBusinessNotebook(notebook))
                    continue;
                SyncLogDebug(u"CSyncSendChanges::SendChangedBusinessNotebook: uid=%u\n", notebook);
                GUID guid = GUID_NULL;
                if (m_pBase->GetItemGuid(notebook, guid) && guid != GUID_NULL) {
                    if (m_pBase->HasAttr(notebook, m_pBase->Aid(AttrDict::WORKSPACE_BACKINGNOTEBOOK))) {
                        m_skippedItemUids.Insert(notebook);
                    } else {
                        Notebook serviceNotebook;
                        const size_t failuresBefore = m_failedItems.count(notebook);
                        RenameBusinessNotebook(notebook, serviceNotebook);
                        UpdateBusinessNotebookWorkspace(notebook, serviceNotebook);
                        UpdateBusinessNotebookRecipientSettings(notebook);
                        if (m_failedItems.count(notebook) == failuresBefore)
                            m_sentItemUids.Insert(notebook);
                    }
                }
                AdvanceSyncProgress(1);
            }
            SendChangedNotes();
            SendChangedResources();
        }
        if (expunged) {
            SyncLogInfo(u"[SyncSendChanges] Expunging business server items");
            LeaveBusinessWorkspaces();
            RemoveBusinessNotebooksFromList();
        }
    } catch (...) {
        FinishSend(kBusinessScope);
        throw;
    }
    FinishSend(kBusinessScope);
    return true;
}

bool CSyncSendChanges::SendLinkedNotebookChanges(UINT linkedNotebookUid)
{
    SyncLogDebug(u"CSyncSendChanges::SendLinkedNotebookChanges: \"%s\"\n",
                 m_pBase->GetItemLabel(linkedNotebookUid).GetString());
    if (CSyncLog* log = GetSyncLog())
        log->SetThreadValue(kUploadStatus);
    CQBBaseNoteDatabase database(*m_pBase);
    if (!m_pNoteStoreClient->ConnectToSharedNotebookShard(&database, linkedNotebookUid))
        return false;
    if (!LoadChangedItems(static_cast<int>(linkedNotebookUid)))
        return true;
    LoadSyncState(m_pBase, m_loadedSyncState, linkedNotebookUid);
    m_syncState = m_loadedSyncState;
    const size_t total = m_changedTags.GetCount() + m_changedSearches.GetCount() + m_changedWorkspaces.GetCount() +
                         m_changedNotebooks.GetCount() + m_changedNotes.GetCount() + m_changedResources.GetCount();
    if (CSyncLog* log = GetSyncLog(); log && total != 0)
        log->AddProgressTotal(static_cast<unsigned>(total));
    try {
        SyncLogInfo(u"[SyncSendChanges] Updating linked notebook server items");
        SendChangedNotes();
        SendChangedResources();
    } catch (...) {
        FinishSend(static_cast<int>(linkedNotebookUid));
        throw;
    }
    FinishSend(static_cast<int>(linkedNotebookUid));
    return true;
}

void CSyncSendChanges::RenameBusinessNotebook(UINT notebookUid, Notebook& notebook)
{
    if (m_pBase->GetAttrCsn(notebookUid, 0, kTextAfl) == 0)
        return;
    const CString name = m_pBase->GetItemLabel(notebookUid);
    if (m_pBase->GetUInt(notebookUid, m_pBase->Aid(AttrDict::NOTEBOOK_RESTRICTIONS)) & kNoRenameNotebook) {
        SyncLogInfo(u"[SyncSendChanges] Skipped business notebook \"%s\" which client is not allowed to rename",
                    name.GetString());
        return;
    }
    GUID shared = GUID_NULL;
    if (!m_pBase->GetGuid(notebookUid, m_pBase->Aid(AttrDict::LINKEDNOTEBOOK_SHAREDNOTEBOOKGUID), shared) ||
        shared == GUID_NULL) {
        SyncLogInfo(u"[SyncSendChanges] Skipped business notebook \"%s\" with no shared notebook GUID",
                    name.GetString());
        return;
    }
    SyncLogInfo(u"[SyncSendChanges] Renaming business notebook \"%s\"", UploadLogName(name).GetString());
    SyncLogInfo(u"* guid=%s", FormatGuid(shared).GetString());
    RunBusinessNotebookCall(
        *this, *m_pNoteStoreClient, notebookUid, name,
        [&] { m_pNoteStoreClient->renameNotebook(GuidToStdString(shared), name.ToUtf8()); },
        u"[SyncSendChanges] Unable to rename business notebook \"%s\". Permission Denied.",
        [&] { return RevertBusinessNotebookName(shared, name, notebook); },
        u"[SyncSendChanges] Unknown exception while renaming business notebook");
}

void CSyncSendChanges::UpdateBusinessNotebookWorkspace(UINT notebookUid, Notebook& notebook)
{
    const UINT linkAid = m_pBase->Aid(AttrDict::WORKSPACE_NOTEBOOKLINK);
    const UINT movedAid = m_pBase->Aid(AttrDict::NOTEBOOK_MOVED_FROM_WORKSPACE);
    if (m_pBase->GetAttrCsn(notebookUid, linkAid, kWorkspaceLinkAfl) == 0 &&
        m_pBase->GetAttrCsn(notebookUid, movedAid, kUIntAfl) == 0)
        return;
    const CString name = m_pBase->GetItemLabel(notebookUid);
    GUID shared = GUID_NULL;
    if (!m_pBase->GetGuid(notebookUid, m_pBase->Aid(AttrDict::LINKEDNOTEBOOK_SHAREDNOTEBOOKGUID), shared) ||
        shared == GUID_NULL) {
        SyncLogInfo(u"[SyncSendChanges] Skipped business notebook \"%s\" with no shared notebook GUID",
                    name.GetString());
        return;
    }
    const UINT workspace = m_pBase->GetNotebookWorkspace(notebookUid, true);
    GUID workspaceGuid = GUID_NULL;
    if (workspace != 0) {
        const CString workspaceName = m_pBase->GetItemLabel(workspace);
        if (m_pBase->GetUInt(workspace, m_pBase->Aid(AttrDict::WORKSPACE_RESTRICTIONS)) & kNoCanMoveNotebook) {
            SyncLogError(u"[SyncSendChanges] Skipped upsyncing notebook \"%s\"'s move to workspace \"%s\" because "
                         u"the workspace doesn't allow moving notebooks in",
                         name.GetString(), workspaceName.GetString());
            // Sending the notebook without a workspace would take it out of
            // the one the service has it in: put it back there instead.
            if (!RevertBusinessNotebookMove(shared, name, notebook)) {
                SyncLogError(u"[SyncSendChanges] Could not move notebook from workspace uid=%u, error: %s",
                             notebookUid, CBaseLastError::GetErrorText().GetString());
                SetUnsyncedItem(notebookUid, kErrorUnknown, "");
            }
            return;
        }
        if (!m_pBase->GetItemGuid(workspace, workspaceGuid) || workspaceGuid == GUID_NULL) {
            SyncLogError(u"[SyncSendChanges] Skipped upsyncing notebook \"%s\"'s move to workspace \"%s\" because "
                         u"the workspace doesn't have a GUID",
                         name.GetString(), workspaceName.GetString());
            SetUnsyncedItem(notebookUid, kErrorUnknown, "");
            return;
        }
    }
    SyncLogInfo(u"[SyncSendChanges] Updating business notebook \"%s\"", name.GetString());
    SyncLogInfo(u"* guid=%s", FormatGuid(shared).GetString());
    notebook.__set_guid(GuidToStdString(shared));
    notebook.__set_workspaceGuid(workspace != 0 ? GuidToStdString(workspaceGuid) : std::string());
    std::string utf8Name = name.ToUtf8();
    TrimSpaces(utf8Name);
    notebook.__set_name(utf8Name);
    RunBusinessNotebookCall(
        *this, *m_pNoteStoreClient, notebookUid, name, [&] { m_pNoteStoreClient->updateNotebook(notebook); },
        u"[SyncSendChanges] Unable to update business notebook \"%s\". Permission Denied.",
        [&] { return RevertBusinessNotebookMove(shared, name, notebook); },
        u"[SyncSendChanges] Unknown exception while updating business notebook");
}

void CSyncSendChanges::UpdateBusinessNotebookRecipientSettings(UINT notebookUid)
{
    const UINT stackAid = m_pBase->Aid(AttrDict::NOTEBOOK_STACK);
    const UINT inAppAid = m_pBase->Aid(AttrDict::REMINDER_NOTIFYINAPP);
    const UINT emailAid = m_pBase->Aid(AttrDict::REMINDER_NOTIFYEMAIL);
    const UINT flagsAid = m_pBase->Aid(AttrDict::FLAGS);
    const bool stackChanged = m_pBase->GetAttrCsn(notebookUid, stackAid, kTextAfl) != 0;
    const bool inAppChanged = m_pBase->GetAttrCsn(notebookUid, inAppAid, kUIntAfl) != 0;
    const bool emailChanged = m_pBase->GetAttrCsn(notebookUid, emailAid, kUIntAfl) != 0;
    const bool flagsChanged = (m_pBase->GetUInt(notebookUid, flagsAid) & kInMyListFlag) != 0 &&
                              m_pBase->GetAttrCsn(notebookUid, flagsAid, kUIntAfl) != 0;
    if (!stackChanged && !inAppChanged && !emailChanged && !flagsChanged)
        return;
    const CString name = m_pBase->GetItemLabel(notebookUid);
    GUID shared = GUID_NULL;
    if (!m_pBase->GetGuid(notebookUid, m_pBase->Aid(AttrDict::LINKEDNOTEBOOK_SHAREDNOTEBOOKGUID), shared) ||
        shared == GUID_NULL) {
        SyncLogInfo(u"[SyncSendChanges] Skipped business notebook \"%s\" with no shared notebook GUID",
                    name.GetString());
        return;
    }
    SyncLogInfo(u"[SyncSendChanges] Updating business notebook recipient settings for \"%s\"", name.GetString());
    SyncLogInfo(u"* guid=%s", FormatGuid(shared).GetString());
    quillbox::orbis::NotebookRecipientSettings settings;
    if (stackChanged) {
        std::string stack = m_pBase->GetText(notebookUid, stackAid).ToUtf8();
        TrimSpaces(stack);
        settings.__set_stack(stack);
    }
    if (emailChanged)
        settings.__set_reminderNotifyEmail(m_pBase->GetUInt(notebookUid, emailAid) != 0);
    if (inAppChanged) {
        const UINT inApp = m_pBase->GetUInt(notebookUid, inAppAid);
        if (inApp == 1 || inApp == 2)
            settings.__set_reminderNotifyInApp(inApp == 1);
    }
    if (flagsChanged)
        settings.__set_recipientStatus(kRecipientInMyList);
    RunBusinessNotebookCall(
        *this, *m_pNoteStoreClient, notebookUid, name,
        [&] {
            Notebook returned;
            m_pNoteStoreClient->setNotebookRecipientSettings(returned, GuidToStdString(shared), settings);
        },
        nullptr, [] { return false; },
        u"[SyncSendChanges] Unknown exception while updating business notebook recipient settings");
}

void CSyncSendChanges::SendChangedBusinessWorkspace(UINT workspaceUid)
{
    SyncLogDebug(u"CSyncSendChanges::SendChangedBusinessWorkspace: uid=%u\n", workspaceUid);
    const UINT descriptionAid = m_pBase->Aid(AttrDict::DESCRIPTION);
    const UINT typeAid = m_pBase->Aid(AttrDict::WORKSPACE_TYPE);
    const UINT privilegeAid = m_pBase->Aid(AttrDict::WORKSPACE_DEFAULTPRIVILEGELEVEL);
    bool nameChanged = m_pBase->GetAttrCsn(workspaceUid, 0, kTextAfl) != 0;
    bool descriptionChanged = m_pBase->GetAttrCsn(workspaceUid, descriptionAid, kTextAfl) != 0;
    bool typeChanged = m_pBase->GetAttrCsn(workspaceUid, typeAid, kUIntAfl) != 0;
    bool privilegeChanged = m_pBase->GetAttrCsn(workspaceUid, privilegeAid, kUIntAfl) != 0;
    const bool viewedChanged =
        m_pBase->GetAttrCsn(workspaceUid, m_pBase->Aid(AttrDict::WORKSPACE_VIEWED_TIMESTAMP), kDateAfl) != 0;
    if (!nameChanged && !descriptionChanged && !typeChanged && !privilegeChanged && !viewedChanged)
        return;
    const CString name = m_pBase->GetItemLabel(workspaceUid);
    const UINT restrictions = m_pBase->GetUInt(workspaceUid, m_pBase->Aid(AttrDict::WORKSPACE_RESTRICTIONS));
    const auto drop = [&](bool& changed, UINT bit, const char16_t* line) {
        if (changed && (restrictions & bit)) {
            SyncLogInfo(line, name.GetString());
            changed = false;
        }
    };
    drop(nameChanged, kNoRenameWorkspace, u"[SyncSendChanges] Business workspace \"%s\" cannot be renamed");
    drop(descriptionChanged, kNoUpdateDescription,
         u"[SyncSendChanges] Business workspace \"%s\"'s description cannot be changed");
    drop(typeChanged, kNoUpdateWorkspaceType, u"[SyncSendChanges] Business workspace \"%s\"'s type cannot be changed");
    drop(privilegeChanged, kNoUpdateWorkspaceType,
         u"[SyncSendChanges] Business workspace \"%s\"'s default privilege level cannot be changed");
    const bool fieldsLeft = nameChanged || descriptionChanged || typeChanged || privilegeChanged;
    if (!fieldsLeft && !viewedChanged) {
        // Only forbidden changes: nothing is sent and they are not offered
        // again.
        m_skippedItemUids.Insert(workspaceUid);
        return;
    }
    GUID guid = GUID_NULL;
    if (!m_pBase->GetItemGuid(workspaceUid, guid) || guid == GUID_NULL) {
        SyncLogWarning(u"[SyncSendChanges] Skipping unsynced business workspace %s", name.GetString());
        return;
    }
    SyncLogInfo(u"[SyncSendChanges] Updating business workspace \"%s\"", name.GetString());
    SyncLogInfo(u"* guid=%s", FormatGuid(guid).GetString());
    CQBBaseNoteDatabase database(*m_pBase);
    if (viewedChanged) {
        CRefCountPtr<CSendBusinessWorkspaceViewedEventDelegate> viewed(
            new CSendBusinessWorkspaceViewedEventDelegate(m_pBase, guid));
        CUtilityStoreClient client;
        if (!client.Connect(&database, viewed.Get(), std::string()) || !viewed->GetResult())
            return;
    }
    if (fieldsLeft) {
        quillbox::orbis::Workspace workspace;
        workspace.__set_guid(GuidToStdString(guid));
        if (nameChanged)
            workspace.__set_name(name.ToUtf8());
        if (descriptionChanged)
            workspace.__set_descriptionText(m_pBase->GetText(workspaceUid, descriptionAid).ToUtf8());
        if (typeChanged)
            workspace.__set_workspaceType(ServiceWorkspaceValue(m_pBase->GetUInt(workspaceUid, typeAid)));
        if (privilegeChanged)
            workspace.__set_defaultPrivilegeLevel(ServiceWorkspaceValue(m_pBase->GetUInt(workspaceUid, privilegeAid)));
        CRefCountPtr<CUpdateBusinessWorkspaceDelegate> update(
            new CUpdateBusinessWorkspaceDelegate(m_pBase, workspace, name, this));
        CUtilityStoreClient client;
        if (!client.Connect(&database, update.Get(), std::string()) || !update->GetResult())
            return;
    }
    m_sentItemUids.Insert(workspaceUid);
}

CUpdateBusinessWorkspaceDelegate::CUpdateBusinessWorkspaceDelegate(CQBBase* base, quillbox::orbis::Workspace workspace,
                                                                   CString name, CSyncSendChanges* sender)
    : m_pBase(base), m_workspace(std::move(workspace)), m_name(std::move(name)), m_pSender(sender)
{
    LogDelegateLine(u"CUpdateBusinessWorkspaceDelegate::ctor: %08x\n", this);
}

CUpdateBusinessWorkspaceDelegate::~CUpdateBusinessWorkspaceDelegate()
{
    LogDelegateLine(u"CUpdateBusinessWorkspaceDelegate::dtor: %08x\n", this);
}

bool CUpdateBusinessWorkspaceDelegate::Execute(CUtilityStoreClient& client)
{
    if (!ConnectUtilityToBusinessShard(*m_pBase, client))
        return false;
    try {
        client.updateWorkspace(m_workspace);
    } catch (const OrbisUserException& refusal) {
        if (!IsAuthenticationRefusal(refusal))
            throw;
        SyncLogError(u"[SyncSendChanges] Unable to update business workspace \"%s\". Permission Denied.",
                     m_name.GetString());
        if (m_pSender)
            m_pSender->RefreshWorkspaceAfterDeniedUpdate(ParseGuid(m_workspace.guid), m_name);
    }
    return true;
}

CLeaveBusinessWorkspaceDelegate::CLeaveBusinessWorkspaceDelegate(CQBBase* base, std::string workspaceGuid)
    : m_pBase(base), m_workspaceGuid(std::move(workspaceGuid))
{
}

CLeaveBusinessWorkspaceDelegate::~CLeaveBusinessWorkspaceDelegate()
{
    LogDelegateLine(u"CLeaveBusinessWorkspaceDelegate::dtor: %08x\n", this);
}

bool CLeaveBusinessWorkspaceDelegate::Execute(CUtilityStoreClient& client)
{
    if (!ConnectUtilityToBusinessShard(*m_pBase, client))
        return false;
    try {
        client.leaveWorkspace(m_workspaceGuid);
    } catch (const OrbisUserException& refusal) {
        SyncLogError(u"* OrbisUserException: errorCode=%S parameter=\"%S\"",
                     OrbisErrorCodeName(refusal.errorCode).c_str(), refusal.parameter.c_str());
        if (refusal.errorCode == kErrorPermissionDenied)
            SyncLogError(u"* User is not a member of workspace");
        else if (refusal.errorCode == 2)
            SyncLogError(u"* Malformed GUID");
    }
    return true;
}

}  // namespace qbsync
