#include "qbclient/sync/linked/SyncLinkedNotebooksTask.h"

#include "qbclient/account/AuthTokenProvider.h"
#include "qbclient/api/values/OrbisExceptions.h"
#include "qbclient/api/values/SyncErrorRecording.h"
#include "qbclient/core/dates/DateTime.h"
#include "qbclient/core/threads/Lock.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/tables/ItemAttrAccessors.h"
#include "qbclient/sync/base/QBBaseNoteDatabase.h"
#include "qbclient/sync/base/SyncBaseWriter.h"
#include "qbclient/sync/base/SyncContext.h"
#include "qbclient/sync/base/SyncException.h"
#include "qbclient/sync/base/SyncLog.h"
#include "qbclient/sync/business/LinkedNotebookDetails.h"
#include "qbclient/sync/linked/SyncRecvLinkedNotebookChanges.h"
#include "qbclient/sync/run/SyncAccountTask.h"
#include "qbclient/sync/upload/SyncSendChanges.h"

#include "platform/Thread.h"
#include "qbclient/core/diagnostics/Logger.h"

#include <map>
#include <string>

namespace qbsync {

using quillbox::orbis::OrbisUserException;

namespace {

constexpr UINT kDetailsSetFlag = 0x10000;
constexpr UINT kDetailsPendingFlag = 0x20000;
constexpr UINT kPublicPendingFlag = 0x40000;
constexpr DWORD kAutomaticRun = 0x1;
constexpr int kNoLongerShared = 12;
constexpr int32_t kPermissionDenied = 3;
constexpr int32_t kQuotaReached = 7;
constexpr int32_t kAuthExpired = 9;
constexpr double kMinutesPerDay = 1440.0;

}  // namespace

// ---- CSyncLinkedNotebooksTask ----

CSyncLinkedNotebooksTask::CSyncLinkedNotebooksTask(CQBBase* base, void* context)
    : CSyncPhaseTask(base, context, u"syncLinkedNotebooksTask", u"CSyncLinkedNotebooksTask")
{
}

bool CSyncLinkedNotebooksTask::RunPhase()
{
    CRefCountPtr<CSyncNotebookDelegate> delegate(new CSyncNotebookDelegate(m_pBase, m_pContext, m_flags));
    CNoteStoreClient client;
    CQBBaseNoteDatabase database(*m_pBase);
    const bool connected = client.Connect(&database, delegate.Get(), std::string());
    const bool sideTasksCompleted = delegate->m_sideTasks.WaitForAll();

    m_receivedUids.Assign(delegate->m_receivedUids.GetUids());
    m_sentUids.Assign(delegate->m_sentUids.GetUids());
    m_quotaReachedNotebookUids.Assign(delegate->m_quotaReachedNotebookUids.GetUids());
    m_bytesReceived += client.TakeBytesReceived() + std::exchange(delegate->m_bytesReceived, 0);
    m_bytesSent += client.TakeBytesSent() + std::exchange(delegate->m_bytesSent, 0);
    m_errorCode = delegate->m_errorCode != 0 ? delegate->m_errorCode : client.GetLastErrorKind();
    return connected && sideTasksCompleted;
}

// ---- CSyncNotebookDelegate ----

CSyncNotebookDelegate::CSyncNotebookDelegate(CQBBase* base, void* context, DWORD flags)
    : m_pBase(base), m_pContext(context), m_flags(flags)
{
    SyncLogDebug(u"CSyncNotebookDelegate::ctor: %08x\n", qb::AddressForLog(this));
}

CSyncNotebookDelegate::~CSyncNotebookDelegate()
{
    SyncLogDebug(u"CSyncNotebookDelegate::dtor: %08x\n", qb::AddressForLog(this));
}

bool CSyncNotebookDelegate::Execute(CNoteStoreClient& client)
{
    m_pClient = &client;
    return SyncLinkedNotebooks();
}

bool CSyncNotebookDelegate::SyncLinkedNotebooks()
{
    GetSyncLog()->SetProgress(0, 0);
    CQBBase& base = *m_pBase;
    if (!base.IsOpen())
        return false;
    std::vector<UINT> linked;
    {
        CSharedLockGuard hold(base.GetLock());
        CTran tran(&base);  // read only, never committed
        base.GetListMembersInTran(tran, linked, base.Aid(AttrDict::LINKED_NOTEBOOKS));
    }
    // By owner name, code unit by code unit; equal names keep list order.
    std::multimap<std::u16string, UINT> byOwner;
    for (UINT uid : linked)
        byOwner.emplace(std::u16string(base.GetText(uid, base.Aid(AttrDict::LINKEDNOTEBOOK_USERNAME)).GetString()),
                        uid);
    for (const auto& [owner, uid] : byOwner) {
        if (!base.IsOpen())
            return false;
        if (base.IsBusinessNotebook(uid))
            continue;
        SyncLogDebug(u"CSyncNotebookDelegate::SyncLinkedNotebooks: linked notebook uid=%u \"%s\"\n", uid,
                     base.GetItemNameString(uid, false).GetString());
        if (IsLinkedNotebookDue(uid))
            SyncLinkedNotebook(uid);
    }
    return m_errorCode == 0;
}

bool CSyncNotebookDelegate::IsLinkedNotebookDue(UINT uid)
{
    CQBBase& base = *m_pBase;
    GUID guid = GUID_NULL;
    if (!base.GetItemGuid(uid, guid) || guid == GUID_NULL) {
        SyncLogInfo(u"Skipped unsynced linked notebook %s", base.GetItemNameString(uid, false).GetString());
        return false;
    }
    CQBBaseNoteDatabase database(base);
    CLinkedNotebookDetails details(m_pBase, m_pClient);
    if (!m_pClient->ConnectToSharedNotebookShard(&database, uid)) {
        if (m_pClient->GetLastErrorKind() == kNoLongerShared)
            details.DeleteRevokedLinkedNotebook(uid);
        return false;
    }
    const UINT flagsAid = base.Aid(AttrDict::FLAGS);
    if (!(base.GetUInt(uid, flagsAid) & (kDetailsPendingFlag | kPublicPendingFlag)))
        details.SetLinkedNotebookDetails(uid);
    if (!(base.GetUInt(uid, flagsAid) & kDetailsSetFlag))
        return false;
    const UINT period = base.GetUInt(uid, base.Aid(AttrDict::SYNC_PERIOD));
    if (period == kAlwaysSyncPeriod || !(m_flags & kAutomaticRun))
        return true;
    if (period == 0)
        return false;
    double lastSync = 0;
    {
        CSharedLockGuard hold(base.GetLock());
        CTran tran(&base);  // read only, never committed
        lastSync = GetItemDoubleAttr(tran.GetItem(uid), base.Aid(AttrDict::SYNC_LASTTIME));
    }
    if (lastSync == 0)
        return true;
    return lastSync + period / kMinutesPerDay <= GetCurrentUtcDate();
}

bool CSyncNotebookDelegate::SyncLinkedNotebook(UINT uid)
{
    CQBBase& base = *m_pBase;
    CLinkedNotebookDetails details(m_pBase, m_pClient);
    const CString label = details.LinkedNotebookLabel(uid);
    {
        CSharedLockGuard hold(base.GetLock());
        CTran tran(&base);
        if (CItem* notebook = tran.GetItem(uid); notebook && notebook->DeleteAttrs(base.Aid(AttrDict::SYNC_ERRORINFO)))
            CommitSyncTransaction(tran, u"clearLinkedNotebookSyncError", 0);
    }
    SyncLogDebug(u"CSyncNotebookDelegate::SyncLinkedNotebook: %s\n", label.GetString());
    SyncLogInfo(u"Synchronizing linked notebook %s", label.GetString());
    CQBBaseNoteDatabase database(base);
    if (!m_pClient->ConnectToSharedNotebookShard(&database, uid))
        return false;

    bool result = true;
    for (unsigned attempt = 0;; ++attempt) {
        if (SyncContext().IsStopRequested())
            return result;
        if (attempt >= kMaxAttempts) {
            SyncLogReport(SyncStatusError, u"Linked notebook resync attempt limit exceeded, terminating");
            return false;
        }
        if (!result)
            return result;
        bool retry = false;
        try {
            result = RunAttempt(uid);
        } catch (const OrbisUserException& failure) {
            if (failure.errorCode == kPermissionDenied && failure.parameter == "authenticationToken") {
                SyncLogError(u"OrbisUserException: errorCode=PERMISSION_DENIED, parameter = \"authenticationToken\".");
                details.DeleteRevoked(uid, label);
                return result;
            }
            if (failure.errorCode == kAuthExpired && failure.parameter == "authenticationToken") {
                SyncLogInfo(u"OrbisUserException: errorCode=AUTH_EXPIRED, parameter = \"authenticationToken\".");
                if (CAuthTokenProvider* provider = CAuthTokenProvider::Instance())
                    provider->ForgetSharedNotebookAuth(uid);
                retry = true;
            } else if (failure.errorCode == kQuotaReached) {
                RecordQuotaReached(uid, label, failure);
                return result;
            } else {
                throw;
            }
        } catch (const CSyncException& exception) {
            switch (exception.GetCode()) {
            case SYNC_EXCEPTION_RETRY:
            case SYNC_EXCEPTION_CACHE_UNUSABLE:
                retry = true;
                break;
            case SYNC_EXCEPTION_STOPPED:
                break;
            default:
                result = false;
                break;
            }
        }
        if (!retry)
            return result;
        WaitBeforeRetry();
    }
}

bool CSyncNotebookDelegate::RunAttempt(UINT uid)
{
    if (!Receive(uid) || !Send(uid))
        return false;
    // What the service made of this phase's uploads comes down at once.
    if (m_sentUids.GetCount() != 0 && !Receive(uid))
        return false;
    RetrieveMissingSearchText(m_pBase, m_pContext, m_pClient, static_cast<int>(uid));
    StampLastSync(uid);
    return true;
}

// The due rule of automatic runs counts from here.
void CSyncNotebookDelegate::StampLastSync(UINT uid)
{
    CQBBase& base = *m_pBase;
    CSharedLockGuard hold(base.GetLock());
    CTran tran(&base);
    if (CItem* notebook = tran.GetItem(uid)) {
        notebook->SetDateAttr(base.Aid(AttrDict::SYNC_LASTTIME), GetCurrentUtcDate());
        CommitSyncTransaction(tran, u"linkedNotebookSynced", 0);
    }
}

bool CSyncNotebookDelegate::Receive(UINT uid)
{
    CSyncRecvLinkedNotebookChanges receiver(m_pBase, m_pContext, uid, m_pClient);
    if (!receiver.RecvChanges())
        return false;
    receiver.MergeReceivedUids(m_receivedUids);
    m_bytesReceived += receiver.TakeBytesReceived();
    m_bytesSent += receiver.TakeBytesSent();
    return true;
}

bool CSyncNotebookDelegate::Send(UINT uid)
{
    CSyncSendChanges sender(m_pBase, m_pContext, m_pClient);
    if (!sender.SendLinkedNotebookChanges(uid))
        return false;
    m_sentUids.InsertAll(sender.GetUploadedItems().GetUids());
    return true;
}

void CSyncNotebookDelegate::RecordQuotaReached(UINT uid, const CString& label, const OrbisUserException& failure)
{
    const std::string codeName = OrbisErrorCodeName(failure.errorCode);
    SyncLogError(u"Operation denied. Quota reached for notebook %s. errorCode=%S parameter=\"%S\".",
                 label.GetString(), codeName.c_str(), failure.parameter.c_str());
    m_errorCode = kQuotaReachedError;
    RecordSyncError(failure);
    CQBBase& base = *m_pBase;
    {
        CSharedLockGuard hold(base.GetLock());
        CTran tran(&base);
        if (CItem* notebook = tran.GetItem(uid)) {
            notebook->SetTextAttr(base.Aid(AttrDict::SYNC_ERRORINFO), CString(std::string_view(codeName)));
            CommitSyncTransaction(tran, u"linkedNotebookQuotaReached", 0);
        }
    }
    m_quotaReachedNotebookUids.Insert(uid);
}

void CSyncNotebookDelegate::WaitBeforeRetry()
{
    for (unsigned second = 0; second < kRetryPauseSeconds; ++second) {
        if (SyncContext().IsStopRequested())
            return;
        Sleep(1000);
    }
}

}  // namespace qbsync
