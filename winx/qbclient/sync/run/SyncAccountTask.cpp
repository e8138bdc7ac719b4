#include "qbclient/sync/run/SyncAccountTask.h"

#include "qbclient/core/files/Paths.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/tables/ItemAttrAccessors.h"
#include "qbclient/sync/base/QBBaseNoteDatabase.h"
#include "qbclient/sync/base/SyncBaseWriter.h"
#include "qbclient/sync/base/SyncContext.h"
#include "qbclient/sync/base/SyncException.h"
#include "qbclient/sync/base/SyncLog.h"
#include "qbclient/sync/download/GetPhotoTask.h"
#include "qbclient/sync/download/ResourceRecoDataWriterTask.h"
#include "qbclient/sync/download/SyncChunkCache.h"
#include "qbclient/sync/download/SyncRecvChanges.h"
#include "qbclient/sync/mail/MailNotesTask.h"
#include "qbclient/sync/upload/SyncSendChanges.h"

#include "platform/Thread.h"
#include "qbclient/core/diagnostics/Logger.h"

#include <string>

namespace qbsync {

// ---- CSyncAccountTask ----------------------------------------------------------

CSyncAccountTask::CSyncAccountTask(CQBBase* base, void* context)
    : CSyncPhaseTask(base, context, u"syncAccountTask", u"CSyncAccountTask")
{
}

bool CSyncAccountTask::RunPhase()
{
    CRefCountPtr<CSyncAccountDelegate> delegate(new CSyncAccountDelegate(m_pBase, m_pContext));
    return RunDelegate(*delegate);
}

// ---- CSyncAccountDelegate ------------------------------------------------------

CSyncAccountDelegate::CSyncAccountDelegate(CQBBase* base, void* context) : m_pBase(base), m_pContext(context)
{
    SyncLogDebug(u"CSyncAccountDelegate::ctor: %08x\n", qb::AddressForLog(this));
}

CSyncAccountDelegate::~CSyncAccountDelegate()
{
    SyncLogDebug(u"CSyncAccountDelegate::dtor: %08x\n", qb::AddressForLog(this));
}

bool CSyncAccountDelegate::Execute(CNoteStoreClient& client)
{
    m_pClient = &client;
    return SyncAccount();
}

bool CSyncAccountDelegate::SyncAccount()
{
    bool result = true;
    for (unsigned attempts = 0;; ++attempts) {
        if (SyncContext().IsStopRequested())
            return result;
        if (attempts >= kMaxAttempts) {
            SyncLogReport(CSyncLog::kFailedStatus, u"Account resync attempt limit exceeded, terminating");
            return false;
        }
        bool retry = false;
        try {
            return RunSteps(result);
        } catch (const CSyncException& exception) {
            switch (exception.GetCode()) {
            case SYNC_EXCEPTION_RETRY:
                retry = true;
                break;
            case SYNC_EXCEPTION_STOPPED:
                break;
            case SYNC_EXCEPTION_CACHE_UNUSABLE:
                CSyncChunkCache(m_pBase, CSyncRecvChanges::kCacheSuffix).Delete();
                retry = true;
                break;
            default:
                result = false;
                break;
            }
        }
        if (!retry)
            return result;
        WaitBeforePhaseRetry(kRetryPauseSeconds);
    }
}

bool CSyncAccountDelegate::RunSteps(bool result)
{
    StartGetPhotoTask();
    StartMailNotesTask();
    if (result)
        result = RepairServiceNotebookData(m_pBase, m_pClient);
    if (result)
        result = RepairLinkedNotebooks(m_pBase, m_pClient);
    if (result)
        result = Receive();
    bool sent = false;
    if (result)
        result = sent = Send();
    // What the service made of the upload is brought down at once.
    if (sent && m_sentUids.GetCount() != 0)
        result = Receive();
    SaveSyncUploaded();
    if (!result)
        return false;
    RetrieveMissingSearchText(m_pBase, m_pContext, m_pClient, 0);
    UpdateTimeZone();
    UpdateReminderEmailConfig();
    return true;
}

bool CSyncAccountDelegate::Receive()
{
    CSyncRecvChanges receiver(m_pBase, m_pContext, m_pClient);
    // The results count whatever the pass answers, also when it throws.
    struct CHarvest {
        CSyncAccountDelegate& self;
        CSyncRecvChanges& receiver;
        ~CHarvest()
        {
            receiver.CollectReceivedUids(self.m_receivedUids);
            self.m_bytesReceived += receiver.TakeReceivedBytes();
            self.m_bytesSent += receiver.TakeSentBytes();
        }
    } harvest{*this, receiver};
    return receiver.RecvChanges();
}

bool CSyncAccountDelegate::Send()
{
    CSyncSendChanges sender(m_pBase, m_pContext, m_pClient);
    const bool sent = sender.SendChanges();
    m_sentUids.InsertAll(sender.GetUploadedItems().GetUids());
    return sent;
}

bool CSyncAccountDelegate::SaveSyncUploaded()
{
    CQBBaseNoteDatabase database(*m_pBase);
    if (!m_pClient->IsConnected() && !m_pClient->ConnectToAccountShard(&database))
        return false;
    quillbox::orbis::SyncState state;
    m_pClient->getSyncState(state);
    if (!state.__isset.uploaded && !state.__isset.currentDevicesUsed)
        return false;
    CTran tran(m_pBase);
    CItem* baseItem = m_pBase->LoadBaseItem(tran);
    if (!baseItem)
        return false;
    SyncLogDebug(u"CSyncAccountDelegate::SaveSyncUploaded: syncState.uploaded: %S\n",
                 std::to_string(state.uploaded).c_str());
    const UINT uploadedAid = m_pBase->Aid(AttrDict::SYNC_UPLOADED);
    const UINT devicesAid = m_pBase->Aid(AttrDict::SYNC_DEVICES_USED);
    bool changed = false;
    if (GetItemLongAttr(baseItem, uploadedAid) != state.uploaded || !baseItem->FindAttr(uploadedAid)) {
        SetItemLongAttr(baseItem, uploadedAid, state.uploaded);
        changed = true;
    }
    const UINT devices = static_cast<UINT>(state.currentDevicesUsed);
    if (GetItemUIntAttr(baseItem, devicesAid) != devices || !baseItem->FindAttr(devicesAid)) {
        SetItemUIntAttr(baseItem, devicesAid, devices);
        changed = true;
    }
    return !changed || CommitSyncTransaction(tran, u"saveSyncUploaded", 0);
}

void CSyncAccountDelegate::StartGetPhotoTask()
{
    if (m_pBase->GetBaseLocalFlags() & kPhotoStoredFlag)
        return;
    const CString url = m_pBase->GetText(m_pBase->GetBaseItemUid(), m_pBase->Aid(AttrDict::USER_PHOTOURL));
    if (url.IsEmpty())
        return;
    CRefCountPtr<CSyncTask> task(new CSyncGetPhotoTask(m_pBase, m_pContext, url));
    m_sideTasks.Add(task.Get());
    GetSyncThreadPool()->Submit(task.Get(), CSyncLog::GetThreadSyncLogValue(), 0);
}

void CSyncAccountDelegate::StartMailNotesTask()
{
    const CString outbox = m_pBase->GetDatabasePath() + u".emailnotes";
    if (!FileExists(outbox, true))
        return;
    CRefCountPtr<CSyncTask> task(new CSyncMailNotesTask(m_pBase, m_pContext));
    m_sideTasks.Add(task.Get());
    GetSyncThreadPool()->Submit(task.Get(), CSyncLog::GetThreadSyncLogValue(), 0);
}

// ---- steps brought by other parts of the engine ----------------------------------

void RetrieveMissingSearchText(CQBBase* base, void* context, CNoteStoreClient* client, int scope)
{
    RetrieveMissingSearchText(MissingSearchTextRetrieval{base, context, client}, scope);
}

}  // namespace qbsync
