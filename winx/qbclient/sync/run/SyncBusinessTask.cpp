#include "qbclient/sync/run/SyncBusinessTask.h"

#include "qbclient/account/AuthTokenProvider.h"
#include "qbclient/sync/base/QBBaseNoteDatabase.h"
#include "qbclient/sync/base/SyncContext.h"
#include "qbclient/sync/base/SyncException.h"
#include "qbclient/sync/base/SyncLog.h"
#include "qbclient/sync/business/BusinessWorkspaceCreator.h"
#include "qbclient/sync/business/LinkedNotebookDetails.h"
#include "qbclient/sync/business/SyncRecvBusinessChanges.h"
#include "qbclient/sync/download/SyncChunkCache.h"
#include "qbclient/sync/notebooks/NotebookDataRepairs.h"
#include "qbclient/sync/run/SyncAccountTask.h"
#include "qbclient/sync/upload/SyncSendChanges.h"

#include "platform/Thread.h"
#include "qbclient/core/diagnostics/Logger.h"

namespace qbsync {

namespace {

constexpr int32_t kAuthExpired = 9;

}  // namespace

CSyncBusinessTask::CSyncBusinessTask(CQBBase* base, void* context)
    : CSyncPhaseTask(base, context, u"syncBusinessTask", u"CSyncBusinessTask")
{
}

bool CSyncBusinessTask::RunPhase()
{
    CRefCountPtr<CSyncBusinessDelegate> delegate(new CSyncBusinessDelegate(m_pBase, m_pContext));
    return RunDelegate(*delegate);
}

CSyncBusinessDelegate::CSyncBusinessDelegate(CQBBase* base, void* context) : m_pBase(base), m_pContext(context)
{
    SyncLogDebug(u"CSyncBusinessDelegate::ctor: %08x\n", qb::AddressForLog(this));
}

CSyncBusinessDelegate::~CSyncBusinessDelegate()
{
    SyncLogDebug(u"CSyncBusinessDelegate::dtor: %08x\n", qb::AddressForLog(this));
}

bool CSyncBusinessDelegate::Execute(CNoteStoreClient& client)
{
    m_pClient = &client;
    CQBBaseNoteDatabase database(*m_pBase);
    if (client.ConnectToBusinessShard(&database))
        return SyncBusiness();
    // A business security login the user declined: the phase is done
    // without the business.
    const auto provider = std::dynamic_pointer_cast<CAuthTokenProvider>(GetAuthTokenProvider());
    return provider && provider->IsBusinessSecurityLoginRequired() && provider->IsBusinessSecurityLoginRefused();
}

bool CSyncBusinessDelegate::SyncBusiness()
{
    bool result = true;
    for (unsigned attempts = 0;; ++attempts) {
        if (SyncContext().IsStopRequested())
            return result;
        if (attempts >= kMaxAttempts) {
            SyncLogReport(CSyncLog::kFailedStatus, u"Business resync attempt limit exceeded, terminating");
            return false;
        }
        if (!result)
            return false;
        bool retry = false;
        try {
            return RunSteps();
        } catch (const quillbox::orbis::OrbisUserException& failure) {
            if (failure.errorCode != kAuthExpired || failure.parameter != "authenticationToken")
                throw;
            SyncLogError(u"OrbisUserException: errorCode=AUTH_EXPIRED, parameter = \"authenticationToken\".");
            retry = true;
        } catch (const CSyncException& exception) {
            switch (exception.GetCode()) {
            case SYNC_EXCEPTION_RETRY:
                retry = true;
                break;
            case SYNC_EXCEPTION_STOPPED:
                break;
            case SYNC_EXCEPTION_CACHE_UNUSABLE:
                CSyncChunkCache(m_pBase, CSyncRecvBusinessChanges::kCacheSuffix).Delete();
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

bool CSyncBusinessDelegate::RunSteps()
{
    if (!CBusinessWorkspaceCreator(m_pBase, m_pClient).CreateMissingWorkspaces() ||
        !CLinkedNotebookDetails(m_pBase, m_pClient).CreateMissingSharedNotebooks())
        return false;
    if (!OrbisNotebookDataFix(*m_pBase, *m_pClient).Run(OrbisNotebookDataFix::kBusinessFlag) || !Receive() ||
        !Send())
        return false;
    // What the upload changed on the service is brought down at once.
    if ((m_sentUids.GetCount() != 0 || m_leftWorkspaceCount > 0) && !Receive())
        return false;
    RetrieveMissingSearchText(m_pBase, m_pContext, m_pClient, kBusinessScope);
    return true;
}

bool CSyncBusinessDelegate::Receive()
{
    CSyncRecvBusinessChanges receiver(m_pBase, m_pContext, m_pClient);
    if (!receiver.RecvChanges())
        return false;
    receiver.CollectReceivedUids(m_receivedUids);
    m_bytesReceived += receiver.TakeReceivedBytes();
    m_bytesSent += receiver.TakeSentBytes();
    return true;
}

bool CSyncBusinessDelegate::Send()
{
    CSyncSendChanges sender(m_pBase, m_pContext, m_pClient);
    if (!sender.SendBusinessChanges())
        return false;
    m_sentUids.InsertAll(sender.GetUploadedItems().GetUids());
    // The upload does not count the workspaces it left yet.
    m_leftWorkspaceCount = 0;
    return true;
}

}  // namespace qbsync
