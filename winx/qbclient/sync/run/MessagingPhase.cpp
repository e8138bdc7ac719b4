#include "qbclient/sync/run/MessagingPhase.h"

#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/sync/base/QBBaseNoteDatabase.h"
#include "qbclient/sync/base/SyncContext.h"
#include "qbclient/sync/base/SyncLog.h"
#include "qbclient/sync/messaging/MessagingLock.h"
#include "qbclient/sync/messaging/MessagingSyncHooks.h"
#include "qbclient/sync/run/ResyncAttempts.h"

#include "platform/Thread.h"
#include "qbclient/core/diagnostics/Logger.h"

#include <cstdint>

namespace qbsync {

namespace {

constexpr int kSyncStatusError = 10;

}  // namespace

// ---- CSyncMessagingTask -------------------------------------------------------------

CSyncMessagingTask::CSyncMessagingTask(CQBBase* base, void* context)
    : CSyncPhaseTask(base, context, u"syncMessagingTask", u"CSyncMessagingTask")
{
}

DWORD CSyncMessagingTask::Run()
{
    CSyncTaskRun run(*this, u"CSyncMessagingTask");
    CSyncLog::SetThreadSyncLogValue(kThreadValue);
    if (CSyncLog* log = GetSyncLog()) {
        log->GetThreadRecord().muted = !SyncContext().m_messagingLogging.load();
        log->SetProgress(0, 0);
    }
    SetState(SyncTaskState::Running);
    const CMessagingLockHold lock;
    if (!lock.IsHeld()) {
        // The phase stays Running, so that it does not count as completed.
        SyncLogReport(kSyncStatusError, u"Could not acquire sync messages task mutex lock");
        return 0;
    }
    bool completed = false;
    try {
        completed = RunPhase();
    } catch (const std::exception& failure) {
        SyncLogError(u"CSyncMessagingTask::Run: %S", failure.what());
    }
    run.Finish(completed);
    return 0;
}

bool CSyncMessagingTask::RunPhase()
{
    CRefCountPtr<CSyncMessagingDelegate> delegate(new CSyncMessagingDelegate(m_pBase, m_pContext, m_flags));
    CMessageStoreClient client;
    CQBBaseNoteDatabase database(*m_pBase);
    const bool connected = client.Connect(&database, delegate.Get());
    const bool sideTasksCompleted = delegate->m_sideTasks.WaitForAll();
    m_receivedUids.Assign(delegate->m_receivedUids.GetUids());
    m_sentUids.Assign(delegate->m_sentUids.GetUids());
    m_errorCode = client.GetLastErrorKind();
    return connected && sideTasksCompleted;
}

// ---- CSyncMessagingDelegate ---------------------------------------------------------

CSyncMessagingDelegate::CSyncMessagingDelegate(CQBBase* base, void* context, DWORD flags)
    : m_pBase(base), m_pContext(context), m_flags(flags)
{
    SyncLogDebug(u"CSyncMessagingDelegate::ctor: %08x\n", qb::AddressForLog(this));
}

CSyncMessagingDelegate::~CSyncMessagingDelegate()
{
    SyncLogDebug(u"CSyncMessagingDelegate::dtor: %08x\n", qb::AddressForLog(this));
}

bool CSyncMessagingDelegate::Execute(CMessageStoreClient& client)
{
    m_pClient = &client;
    return RunResyncAttempts(u"Messaging resync attempt limit exceeded, terminating", [this] { return Attempt(); });
}

bool CSyncMessagingDelegate::Attempt()
{
    IMessagingSyncHooks& messaging = GetMessagingSyncHooks();
    if (!(m_flags & MessagingNoUpload)) {
        CUidVector sent;
        const bool uploaded = messaging.SendMessages(*m_pBase, m_pContext, *m_pClient, m_flags, sent);
        m_sentUids.InsertAll(sent.GetUids());
        if (!uploaded)
            return false;
    }
    if (!(m_flags & MessagingNoDownload)) {
        CUidVector received;
        const bool downloaded = messaging.RecvMessages(*m_pBase, m_pContext, *m_pClient, m_flags, received);
        m_receivedUids.InsertAll(received.GetUids());
        return downloaded;
    }
    return true;
}

}  // namespace qbsync
