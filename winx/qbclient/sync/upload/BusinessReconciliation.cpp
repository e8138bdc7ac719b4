// CSyncSendChanges: bringing a local business notebook or workspace back
// in line with the service after the service refused a change to it.

#include "qbclient/sync/upload/SyncSendChanges.h"

#include "qbclient/api/clients/UtilityStoreClient.h"
#include "qbclient/api/values/OrbisConversions.h"
#include "qbclient/api/values/OrbisExceptions.h"
#include "qbclient/core/text/TextFormat.h"
#include "qbclient/core/threads/Lock.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/sql/DBException.h"
#include "qbclient/store/sql/SQLiteConnectionRef.h"
#include "qbclient/store/sql/SQLiteStatement.h"
#include "qbclient/store/tables/ItemAttrAccessors.h"
#include "qbclient/sync/base/QBBaseNoteDatabase.h"
#include "qbclient/sync/base/SyncLog.h"

#include <thrift/Thrift.h>

namespace qbsync {

using quillbox::orbis::Notebook;

namespace {

// The two sides of the workspace-notebook link.
constexpr UINT kNotebookWorkspaceAfl = 0xA0;
constexpr UINT kWorkspaceNotebooksAfl = 0x50;

// Workspace types and privilege levels the program knows.
bool IsKnownWorkspaceValue(int32_t value)
{
    return value >= 1 && value <= 3;
}

// The linked notebook whose shared notebook is the service notebook.
CItem* FindLocalBusinessNotebook(CQBBase& base, CTran& tran, const std::string& serviceGuid)
{
    UINT uid = 0;
    {
        CSharedLockGuard hold(base.GetLock());
        try {
            CSQLiteConnectionRef connection(&base);
            CSQLiteStatement statement(
                connection, u"SELECT uid FROM notebook_attr WHERE is_linked == 1 AND shared_notebook_guid == ?");
            // The column keeps the GUID as upper-case text without braces.
            const std::string column = winx::GuidToString(ParseGuid(serviceGuid), false).ToUtf8();
            if (!statement.BindUtf8Text(1, column) || !statement.StepRow())
                return nullptr;
            uid = ColumnUInt32(statement, 0);
        } catch (const CDBException&) {
            return nullptr;
        }
    }
    CSharedLockGuard hold(base.GetLock());
    return uid != 0 ? tran.GetItem(uid) : nullptr;
}

}  // namespace

CGetBusinessWorkspaceDelegate::CGetBusinessWorkspaceDelegate(std::string workspaceGuid, CQBBase* base, CString name)
    : m_workspaceGuid(std::move(workspaceGuid)), m_pBase(base), m_name(std::move(name))
{
    LogDelegateLine(u"CGetBusinessWorkspaceDelegate::ctor: %08x\n", this);
}

CGetBusinessWorkspaceDelegate::~CGetBusinessWorkspaceDelegate()
{
    LogDelegateLine(u"CGetBusinessWorkspaceDelegate::dtor: %08x\n", this);
}

bool CGetBusinessWorkspaceDelegate::Execute(CUtilityStoreClient& client)
{
    if (m_pBase && !ConnectUtilityToBusinessShard(*m_pBase, client))
        return false;
    quillbox::orbis::GetWorkspaceResponseSpec spec;
    try {
        client.getWorkspace(response, m_workspaceGuid, spec);
    } catch (const quillbox::orbis::OrbisUserException& refusal) {
        SetError(refusal);
        if (refusal.errorCode != kErrorPermissionDenied || refusal.parameter != "authenticationToken")
            throw;
        SyncLogError(u"[SyncSendChanges] Unable to retrieve business workspace \"%s\". Permission Denied.",
                     m_name.GetString());
        return false;
    }
    return true;
}

bool CSyncSendChanges::GetLastCallError(const CUtilityStoreClientDelegate& delegate, int32_t& code,
                                        std::string& parameter)
{
    if (delegate.GetErrorCode() == kErrorUnknown)
        return false;
    code = delegate.GetErrorCode();
    parameter = delegate.GetErrorParameter();
    return true;
}

bool CSyncSendChanges::RetrieveBusinessNotebook(const GUID& guid, const CString& localName, Notebook& notebook)
{
    SyncLogInfo(u"[SyncSendChanges] Retrieving business notebook \"%s\" from the service", localName.GetString());
    const std::string guidText = GuidToStdString(guid);
    SyncLogInfo(u"* guid=%S", guidText.c_str());
    try {
        m_pNoteStoreClient->getNotebook(notebook, guidText);
        return true;
    } catch (const apache::thrift::TException& failure) {
        SyncLogError(u"[SyncSendChanges] Could not retrieve business notebook: %S", ExceptionText(failure).c_str());
    } catch (const std::exception& failure) {
        SyncLogError(u"[SyncSendChanges] Could not retrieve business notebook: %S", failure.what());
    }
    return false;
}

bool CSyncSendChanges::RevertBusinessNotebookName(const GUID& guid, const CString& localName, Notebook& notebook)
{
    if (notebook.guid.empty() && (!RetrieveBusinessNotebook(guid, localName, notebook) || notebook.guid.empty()))
        return false;
    const CString serviceName = Utf8StringToCString(notebook.name);
    if (serviceName == localName)
        return true;
    SyncLogInfo(u"[SyncSendChanges] Renaming local business notebook \"%s\" to \"%s\".", localName.GetString(),
                serviceName.GetString());
    CTran tran(m_pBase);
    CItem* local = FindLocalBusinessNotebook(*m_pBase, tran, notebook.guid);
    if (!local) {
        SyncLogError(u"[SyncSendChanges] Unable to locate local business notebook.");
        return false;
    }
    if (!local->SetTextAttr(0, serviceName.GetString())) {
        SyncLogError(u"[SyncSendChanges] Unable to rename local business notebook.");
        return false;
    }
    if (!CommitSyncTransaction(tran, u"sendBusinessNotebookName", 0)) {
        SyncLogError(u"Unable to commit renaming of local business notebook.");
        return false;
    }
    return true;
}

bool CSyncSendChanges::RevertBusinessNotebookMove(const GUID& guid, const CString& localName, Notebook& notebook)
{
    if (notebook.guid.empty() && (!RetrieveBusinessNotebook(guid, localName, notebook) || notebook.guid.empty()))
        return false;
    CTran tran(m_pBase);
    CItem* local = FindLocalBusinessNotebook(*m_pBase, tran, notebook.guid);
    if (!local) {
        SyncLogError(u"[SyncSendChanges] Unable to locate local business notebook.");
        return false;
    }
    SyncLogInfo(u"[SyncSendChanges] Reverting local business notebook \"%s\" location.", localName.GetString());
    const UINT linkAid = m_pBase->Aid(AttrDict::WORKSPACE_NOTEBOOKLINK);
    {
        CSharedLockGuard hold(m_pBase->GetLock());
        tran.RemoveLink(local, linkAid, kNotebookWorkspaceAfl);
        if (notebook.__isset.workspaceGuid && !notebook.workspaceGuid.empty()) {
            CItem* workspace = tran.GetItemByGuid(ParseGuid(notebook.workspaceGuid));
            if (!workspace || !tran.AddLink(workspace, linkAid, kWorkspaceNotebooksAfl, local->GetUid())) {
                SyncLogError(u"[SyncSendChanges] Unable to commit reverting of local business notebook location.");
                return false;
            }
        }
    }
    if (!CommitSyncTransaction(tran, u"revertBusinessNotebookMove", 0)) {
        SyncLogError(u"[SyncSendChanges] Unable to commit reverting of local business notebook location.");
        return false;
    }
    return true;
}

bool CSyncSendChanges::RefreshWorkspaceAfterDeniedUpdate(const GUID& guid, const CString& localName)
{
    SyncLogInfo(u"[SyncSendChanges] Retrieving business workspace \"%s\" from the service.", localName.GetString());
    CRefCountPtr<CGetBusinessWorkspaceDelegate> delegate(
        new CGetBusinessWorkspaceDelegate(GuidToStdString(guid), m_pBase, localName));
    CUtilityStoreClient client;
    CQBBaseNoteDatabase database(*m_pBase);
    if (!client.Connect(&database, delegate.Get(), std::string()) || !delegate->GetResult() ||
        !delegate->response.__isset.workspace)
        return false;
    const quillbox::orbis::Workspace& workspace = delegate->response.workspace;
    CTran tran(m_pBase);
    CItem* local = nullptr;
    {
        CSharedLockGuard hold(m_pBase->GetLock());
        local = tran.GetItemByGuid(ParseGuid(workspace.guid));
    }
    if (!local)
        return false;
    const CString serviceName = Utf8StringToCString(workspace.name);
    if (serviceName != localName) {
        SyncLogInfo(u"[SyncSendChanges] Renaming local workspace \"%s\" to \"%s\"", localName.GetString(),
                    serviceName.GetString());
        if (!local->SetTextAttr(0, serviceName.GetString()))
            return false;
    }
    SyncLogInfo(u"[SyncSendChanges] Updating local workspace \"%s\"", serviceName.GetString());
    const std::string description =
        workspace.__isset.descriptionText && !workspace.descriptionText.empty() ? workspace.descriptionText : "";
    if (!SetItemTextAttrA(local, m_pBase->Aid(AttrDict::DESCRIPTION), description.c_str()))
        return false;
    const UINT type = workspace.__isset.workspaceType && IsKnownWorkspaceValue(workspace.workspaceType)
                          ? static_cast<UINT>(workspace.workspaceType)
                          : 0;
    if (!SetItemUIntAttr(local, m_pBase->Aid(AttrDict::WORKSPACE_TYPE), type))
        return false;
    const UINT privilege =
        workspace.__isset.defaultPrivilegeLevel && IsKnownWorkspaceValue(workspace.defaultPrivilegeLevel)
            ? static_cast<UINT>(workspace.defaultPrivilegeLevel)
            : 0;
    if (!SetItemUIntAttr(local, m_pBase->Aid(AttrDict::WORKSPACE_DEFAULTPRIVILEGELEVEL), privilege))
        return false;
    return CommitSyncTransaction(tran, u"handleWorkspaceUpdatePermissionDeniedException", 0);
}

}  // namespace qbsync
