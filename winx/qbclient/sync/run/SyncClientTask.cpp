#include "qbclient/sync/run/SyncClientTask.h"

#include "qbclient/api/values/SyncState.h"
#include "qbclient/core/dates/DateTime.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/sync/base/SyncBaseWriter.h"
#include "qbclient/sync/base/SyncContext.h"
#include "qbclient/sync/base/SyncLog.h"
#include "qbclient/sync/linked/SyncLinkedNotebooksTask.h"
#include "qbclient/sync/run/SyncAccountTask.h"

namespace qbsync {

namespace {

// Calls the callback's stop notice however Run ends, before the done event.
class CStoppedNotice {
public:
    explicit CStoppedNotice(CSyncClientTask& task) : m_task(task) {}
    ~CStoppedNotice()
    {
        if (m_task.m_pCallback)
            m_task.m_pCallback->OnSyncClientTaskStopped(&m_task);
    }
    CStoppedNotice(const CStoppedNotice&) = delete;
    CStoppedNotice& operator=(const CStoppedNotice&) = delete;

private:
    CSyncClientTask& m_task;
};

// The database was opened as the program's working database.
constexpr DWORD kWorkingDatabaseOpenFlag = 0x1;

}  // namespace

CSyncClientTask::CSyncClientTask(CQBBase* base, void* context, DWORD flags, ISyncClientTaskCallback* callback)
    : CSyncTask(base, context, u"syncClientTask"), m_flags(flags), m_pCallback(callback)
{
}

DWORD CSyncClientTask::Run()
{
    CSyncTaskRun run(*this, u"CSyncClientTask");
    CStoppedNotice notice(*this);
    SetState(SyncTaskState::Running);
    if (m_pCallback)
        m_pCallback->OnSyncClientTaskStarted(this);
    bool succeeded = false;
    try {
        succeeded = RunPhases();
    } catch (const std::exception& failure) {
        SyncLogError(u"CSyncClientTask::Run: %S", failure.what());
    }
    // Whatever the phases did, what they queued is stored before the run ends.
    const bool written = GetSyncBaseWriter()->WaitForAll();
    run.Finish(succeeded && written);
    StampLastSyncTime();
    return 0;
}

bool CSyncClientTask::RunPhases()
{
    return SyncAccount() && SyncBusiness() && SyncLinkedNotebooks() && SyncItemStyles() && SyncShortcuts() &&
           SyncMessaging() && SyncAttachedNotes();
}

void CSyncClientTask::StampLastSyncTime()
{
    if (!m_pBase || !(m_pBase->GetOpenFlags() & kWorkingDatabaseOpenFlag))
        return;
    (void)m_pBase->SetDate(m_pBase->GetBaseItemUid(), m_pBase->Aid(AttrDict::SYNC_LASTTIME), GetCurrentUtcDate());
}

template <class Phase>
bool CSyncClientTask::RunPhase(DWORD flags, PhaseResults results)
{
    CRefCountPtr<Phase> phase(new Phase(m_pBase, m_pContext));
    phase->m_flags = flags;
    GetSyncThreadPool()->Submit(phase.Get(), 0, 0);
    if (WaitForSingleObject(phase->GetDoneEvent(), INFINITE) != WAIT_OBJECT_0)
        return false;
    if (results != PhaseResults::CountersOnly) {
        m_receivedUids.InsertAll(phase->m_receivedUids.GetUids());
        m_sentUids.InsertAll(phase->m_sentUids.GetUids());
        m_errorCode = phase->m_errorCode;
        if (results == PhaseResults::UidsErrorAndQuota)
            m_quotaReachedNotebookUids.InsertAll(phase->m_quotaReachedNotebookUids.GetUids());
    }
    m_bytesReceived += std::exchange(phase->m_bytesReceived, 0);
    m_bytesSent += std::exchange(phase->m_bytesSent, 0);
    return phase->GetState() == SyncTaskState::Completed;
}

bool CSyncClientTask::SyncAccount()
{
    if (SyncContext().IsStopRequested())
        return false;
    return RunPhase<CSyncAccountTask>(m_flags, PhaseResults::UidsAndError);
}

bool CSyncClientTask::SyncBusiness()
{
    if (SyncContext().IsStopRequested())
        return false;
    const bool member = SyncContext().m_businessAuthenticated.load() &&
                        m_pBase->GetUInt(m_pBase->GetBaseItemUid(), m_pBase->Aid(AttrDict::BUSINESS_ID)) != 0;
    if (!member || (m_flags & SyncRunLimited))
        return true;
    return RunPhase<CSyncBusinessTask>(m_flags, PhaseResults::UidsAndError);
}

bool CSyncClientTask::SyncLinkedNotebooks()
{
    if (SyncContext().IsStopRequested())
        return false;
    if (m_flags & SyncRunLimited)
        return true;
    return RunPhase<CSyncLinkedNotebooksTask>(m_flags, PhaseResults::UidsErrorAndQuota);
}

// The item-styles and shortcuts phases never set an error code: they leave
// the run's alone, so that code 21 of the linked notebooks reaches the
// controller with its notebooks.
bool CSyncClientTask::SyncItemStyles()
{
    if (SyncContext().IsStopRequested())
        return false;
    if (m_flags & SyncRunLimited)
        return true;
    return RunPhase<CSyncItemStylesTask>(m_flags, PhaseResults::CountersOnly);
}

bool CSyncClientTask::SyncShortcuts()
{
    if (SyncContext().IsStopRequested())
        return false;
    if (!(m_flags & SyncRunShortcuts) || (m_flags & SyncRunLimited))
        return true;
    return RunPhase<CSyncShortcutsTask>(m_flags, PhaseResults::CountersOnly);
}

bool CSyncClientTask::SyncMessaging()
{
    if (SyncContext().IsStopRequested())
        return false;
    if (!(m_flags & SyncRunMessaging) || !IsMessagingSyncNeeded())
        return true;
    return RunPhase<CSyncMessagingTask>(0, PhaseResults::CountersOnly);
}

bool CSyncClientTask::SyncAttachedNotes()
{
    if (SyncContext().IsStopRequested())
        return false;
    return RunPhase<CSyncAttachedNotesTask>(0, PhaseResults::CountersOnly);
}

bool CSyncClientTask::IsMessagingSyncNeeded()
{
    CSyncState state;
    if (!LoadSyncState(m_pBase, state, kAccountSyncState) || !state.__isset.userMaxMessageEventId)
        return false;
    const LONGLONG received =
        m_pBase->GetLong(m_pBase->GetBaseItemUid(), m_pBase->Aid(AttrDict::LASTMESSAGEEVENTID));
    if (received < state.userMaxMessageEventId)
        return true;
    // Local message changes are found by the message sender of the
    // messaging phase; without it there are none to send.
    return false;
}

}  // namespace qbsync
