#include "qbclient/sync/business/BusinessWorkspaceCreator.h"

#include "qbclient/sync/base/AuthTokenProvider.h"
#include "qbclient/api/values/OrbisConversions.h"
#include "qbclient/app/base/program/LimitsValidator.h"
#include "qbclient/core/lifetime/RefCount.h"
#include "qbclient/core/text/DisplayTexts.h"
#include "qbclient/core/threads/Lock.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/tables/ItemAttrAccessors.h"
#include "qbclient/sync/base/QBBaseNoteDatabase.h"
#include "qbclient/sync/base/SyncBaseWriter.h"
#include "qbclient/sync/base/SyncLog.h"
#include "qbclient/sync/business/Placeholders.h"
#include "qbclient/sync/download/ServiceRecordFillers.h"
#include "qbclient/sync/upload/SyncSendChanges.h"
#include "qbclient/core/diagnostics/Logger.h"

namespace qbsync {

using quillbox::orbis::OrbisUserException;
using quillbox::orbis::Workspace;

namespace {

constexpr UINT kNameLogLimit = 40;
constexpr UINT kMaxCreateAttempts = 3;
constexpr int32_t kBadDataFormat = 2;
constexpr UINT kBackingNotebookAfl = 16;

double DateOf(bool isSet, int64_t milliseconds)
{
    double date = 0;
    return isSet && TimestampToDate(milliseconds, date) ? date : 0;
}

}  // namespace

bool CBusinessWorkspaceCreator::CreateMissingWorkspaces()
{
    std::vector<UINT> workspaces;
    if (QueryUids(*m_pBase, u"SELECT uid FROM workspace_attr WHERE business_id == ? AND is_user_member = 1",
                  {m_pBase->GetBusinessId()}, workspaces))
        ForEachPlaceholder(*m_pBase, workspaces, [&](UINT uid) { CreateWorkspace(uid); });
    return true;
}

bool CBusinessWorkspaceCreator::CreateWorkspace(UINT uid)
{
    Workspace workspace;
    if (!FillWorkspaceFromLocal(*m_pBase, workspace, uid))
        return false;
    const auto provider = GetAuthTokenProvider();
    CQBBaseNoteDatabase database(*m_pBase);
    if (!provider || !provider->EnsureBusinessAuthenticated(&database)) {
        SyncLogError(u"Could not create workspace \"%s\" due to failure to authenticate to business.",
                     TruncateWithEllipsis(m_pBase->GetItemNameString(uid, false), kNameLogLimit).GetString());
        return false;
    }
    SyncLogInfo(u"Creating workspace \"%S\"", workspace.name.c_str());
    CUtilityStoreClient client;
    CRefCountPtr<CBusinessWorkspaceCreatorDelegate> delegate(new CBusinessWorkspaceCreatorDelegate(m_pBase, &workspace));
    if (!client.Connect(&database, delegate.Get(), std::string()))
        return false;
    return SaveCreatedWorkspace(uid, workspace);
}

bool CBusinessWorkspaceCreator::SaveCreatedWorkspace(UINT uid, const Workspace& workspace)
{
    if (!workspace.__isset.guid || workspace.guid.empty()) {
        SyncLogError(u"Workspace GUID is missing.");
        return false;
    }
    if (!workspace.__isset.backingNotebookGuid || workspace.backingNotebookGuid.empty()) {
        SyncLogError(u"Workspace backing notebook GUID is missing.");
        return false;
    }
    {
        CTran tran(m_pBase);
        bool changed = false;
        {
            CSharedLockGuard hold(&m_pBase->GetLock());
            CItem* item = tran.GetItem(uid);
            changed = item && tran.ChangeItemGuid(item, ParseGuid(workspace.guid));
        }
        if (!changed || !CommitSyncTransaction(tran, u"newBusinessWorkspace", 0)) {
            SyncLogInfo(u"* guid={%S} FAILED", workspace.guid.c_str());
            return false;
        }
        SyncLogInfo(u"* guid={%S}", workspace.guid.c_str());
    }
    const UINT backing = m_pBase->GetFirstLink(uid, m_pBase->Aid(AttrDict::WORKSPACE_BACKINGNOTEBOOK), kBackingNotebookAfl);
    if (backing == 0) {
        SyncLogError(u"Workspace backing notebook isn't set");
        return false;
    }
    SyncLogInfo(u"Workspace \"%s\" backing notebook",
                TruncateWithEllipsis(m_pBase->GetItemNameString(backing, false), kNameLogLimit).GetString());
    if (!m_pBase->SetGuid(backing, m_pBase->Aid(AttrDict::LINKEDNOTEBOOK_SHAREDNOTEBOOKGUID),
                          ParseGuid(workspace.backingNotebookGuid))) {
        SyncLogInfo(u"* guid={%S} FAILED", workspace.backingNotebookGuid.c_str());
        return false;
    }
    SyncLogInfo(u"* guid={%S}", workspace.backingNotebookGuid.c_str());

    CTran tran(m_pBase);
    if (!WriteCreatedWorkspace(tran, uid, workspace))
        return false;
    return CommitSyncTransaction(tran, u"newBusinessWorkspace", 0);
}

bool CBusinessWorkspaceCreator::WriteCreatedWorkspace(CTran& tran, UINT uid, const Workspace& workspace)
{
    CSharedLockGuard hold(&m_pBase->GetLock());
    CItem* item = tran.GetItem(uid);
    if (!item)
        return false;
    const auto aid = [&](AttrDict attribute) { return m_pBase->Aid(attribute); };
    const auto uint = [](bool isSet, int32_t value) { return isSet ? static_cast<UINT>(value) : 0u; };
    const CString description =
        workspace.__isset.descriptionText ? CString(std::string_view(workspace.descriptionText)) : CString();
    if (!SetItemUIntAttr(item, aid(AttrDict::WORKSPACE_CONTACTID), uint(workspace.__isset.contactId, workspace.contactId)) ||
        !SetItemDateAttr(item, aid(AttrDict::DATE_CREATED), DateOf(workspace.__isset.serviceCreated, workspace.serviceCreated)) ||
        !SetItemDateAttr(item, aid(AttrDict::DATE_UPDATED), DateOf(workspace.__isset.serviceUpdated, workspace.serviceUpdated)) ||
        !SetItemUIntAttr(item, aid(AttrDict::WORKSPACE_USERID), uint(workspace.__isset.userId, workspace.userId)) ||
        !SetItemUIntAttr(item, aid(AttrDict::WORKSPACE_SHARINGUPDATECOUNTER),
                         uint(workspace.__isset.sharingUpdateCounter, workspace.sharingUpdateCounter)) ||
        !m_pBase->SetItemText(item, aid(AttrDict::DESCRIPTION), description))
        return false;
    return true;
}

CBusinessWorkspaceCreatorDelegate::CBusinessWorkspaceCreatorDelegate(CQBBase* base, Workspace* workspace)
    : m_pBase(base), m_pWorkspace(workspace)
{
    SyncLogDebug(u"CBusinessWorkspaceCreatorDelegate::ctor: %08x\n", qb::AddressForLog(this));
}

CBusinessWorkspaceCreatorDelegate::~CBusinessWorkspaceCreatorDelegate()
{
    SyncLogDebug(u"CBusinessWorkspaceCreatorDelegate::dtor: %08x\n", qb::AddressForLog(this));
}

bool CBusinessWorkspaceCreatorDelegate::Execute(CUtilityStoreClient& client)
{
    m_pClient = &client;
    CQBBaseNoteDatabase database(*m_pBase);
    if (!client.ConnectToBusinessShard(&database))
        return false;
    for (UINT attempt = 1; attempt <= kMaxCreateAttempts; ++attempt) {
        try {
            Workspace answer;
            client.createWorkspace(answer, *m_pWorkspace);
            *m_pWorkspace = answer;
            return true;
        } catch (const OrbisUserException& failure) {
            if (failure.errorCode != kBadDataFormat || failure.parameter != "Workspace.name")
                throw;
            SyncLogInfo(u"Workspace name conflict \"%S\"", m_pWorkspace->name.c_str());
            m_pWorkspace->__set_name(MakeNumberedName(CString(std::string_view(m_pWorkspace->name)), attempt + 1,
                                                      CLimitsValidator::GetWorkspaceNameLenMax())
                                         .ToUtf8());
        }
    }
    // Every name was taken: the workspace stays without a GUID, which the
    // save refuses.
    m_pWorkspace->guid.clear();
    m_pWorkspace->__isset.guid = false;
    return true;
}

}  // namespace qbsync
