#include "qbclient/sync/ondemand/SyncDaemon.h"

#include "qbclient/sync/ondemand/BlockingWait.h"
#include "qbclient/sync/ondemand/DownloadMessages.h"

#include "qbclient/core/threads/OnIdleHandler.h"
#include "qbclient/store/notedb/BaseController.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/readers/NoteLoader.h"
#include "qbclient/sync/base/SyncLog.h"
#include "qbclient/sync/download/ServiceNoteBuilder.h"

#include "platform/Handle.h"
#include "platform/Window.h"

#include <algorithm>
#include <mutex>

namespace qbsync {

namespace {

const OnDemandThreadLines kDaemonLines = {
    u"syncDaemonThread",
    u"CSyncDaemonThread::Start: \n",
    u"CSyncDaemonThread::Start: can't create thread, error: %s\n",
    u"CSyncDaemonThread::Run: STARTING tid=%04x\n",
    u"CSyncDaemonThread::Run: FINISHED tid=%04x\n",
    u"CSyncDaemonThread::Run: exiting thread\n",
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

constexpr DWORD kDownloadNotesSliceMs = 30;

unsigned AddressText(const void* object) { return static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(object)); }

// The container of a note's download: its notebook for a note of a linked
// notebook, -2 for a note shared with the user, 0 for the account's own.
int NoteContainer(CQBBase& base, UINT uid)
{
    if (base.IsInList(uid, base.Aid(AttrDict::LINKED_NOTES)) ||
        base.IsInList(uid, base.Aid(AttrDict::DELETED_LINKED_NOTES)))
        return static_cast<int>(base.GetNoteNotebook(uid));
    if (base.IsInList(uid, base.Aid(AttrDict::SHARED_NOTES)))
        return kSharedNoteContext;
    return kAccountNoteContext;
}

// One blocking DownloadNotes: wants the notes it waits for and learns, on
// the pool threads, how each download ended. A failed note is only
// recorded here; DownloadNotes reports it on the user-interface thread.
class NotesDownloadWaiter : public ISyncDaemonCallback, public ISyncDaemonNotificationListener {
public:
    NotesDownloadWaiter(CSyncDaemon& daemon, std::vector<UINT> notes) : m_daemon(daemon), m_wait(std::move(notes))
    {
        m_daemon.AddNoteCallback(this);
        m_daemon.AddThreadListener(this);
    }
    ~NotesDownloadWaiter()
    {
        m_daemon.RemoveThreadListener(this);
        m_daemon.RemoveNoteCallback(this);
    }
    NotesDownloadWaiter(const NotesDownloadWaiter&) = delete;
    NotesDownloadWaiter& operator=(const NotesDownloadWaiter&) = delete;

    bool IsNoteWanted(UINT uid) override { return m_wait.IsWanted(uid); }

    void OnSyncDaemonNoteRequestFinished(UINT uid, int result) override
    {
        if (!m_wait.IsPending(uid))
            return;
        if (result == static_cast<int>(SyncTaskState::Completed)) {
            m_wait.NoteDone(uid);
            return;
        }
        {
            std::lock_guard<std::mutex> guard(m_failedLock);
            m_failedNotes.push_back(uid);
        }
        m_wait.Fail();
    }

    BlockingWaitResult Wait() { return m_wait.Wait(kDownloadNotesSliceMs); }
    bool Succeeded() { return m_wait.Succeeded(); }
    std::vector<UINT> FailedNotes()
    {
        std::lock_guard<std::mutex> guard(m_failedLock);
        return m_failedNotes;
    }

private:
    CSyncDaemon& m_daemon;
    CPendingNotesWait m_wait;
    std::mutex m_failedLock;
    std::vector<UINT> m_failedNotes;
};

}  // namespace

// ---------------------------------------------------------------------------
// The worker

CSyncDaemonThread::CSyncDaemonThread(CSyncDaemon& daemon) : COnDemandDownloadThread(kDaemonLines), m_daemon(daemon) {}

CSyncDaemonThread::~CSyncDaemonThread() { Stop(); }

bool CSyncDaemonThread::SubmitNote(UINT uid, int /*priority*/)
{
    if (!m_daemon.IsNoteWanted(uid))
        return false;  // nobody shows or waits for the note any more
    CQBBase* base = CBaseController::GetOpenNoteDatabase();
    if (!base || !base->IsNote(uid))
        return false;
    if (base->HasAttr(uid, base->Aid(AttrDict::CONTENT))) {
        // Complete meanwhile: whoever waits for it learns so, or would wait
        // for a download that never comes.
        m_daemon.NotifyNoteRequestFinished(uid, static_cast<int>(SyncTaskState::Completed));
        return false;
    }
    auto note = std::make_unique<quillbox::orbis::Note>();
    if (!CServiceNoteBuilder(base, kBuildModeDownload).BuildNote(uid, *note))
        return false;
    // Without an update sequence number the writer replaces only the bodies.
    note->updateSequenceNum = 0;
    note->__isset.updateSequenceNum = false;

    CSyncThreadPool* pool = GetSyncThreadPool();
    if (!pool)
        return false;  // the program is shutting down
    NoteList notes;
    notes.push_back(std::move(note));
    CRefCountPtr<CSyncGetNotesTask> task(
        new CSyncGetNotesTask(base, nullptr, std::move(notes), NoteContainer(*base, uid), this));
    if (!AddLoadingTask(uid, task.Get()))
        return false;
    pool->Submit(task.Get(), CSyncLog::GetThreadSyncLogValue());
    if (CSyncLog* log = GetSyncLog())
        log->AddProgressTotal(1);
    m_daemon.NotifyNoteRequestSubmitted(uid);
    return true;
}

void CSyncDaemonThread::OnSyncGetNotesTaskStopped(CSyncGetNotesTask& task)
{
    const UINT uid = FinishLoadingTask(task);
    m_daemon.NotifyNoteRequestFinished(uid, static_cast<int>(task.GetState()));
}

// ---------------------------------------------------------------------------
// The daemon

CSyncDaemon::CSyncDaemon() : m_daemonThread(*this)
{
    SyncLogDebug(u"CSyncDaemon::ctor: %08x\n", AddressText(this));
    if (CBaseController* controller = CBaseController::Instance())
        controller->AddListener(this, u"SyncDaemon", BASE_INTEREST_OPENED | BASE_INTEREST_CLOSING);
}

CSyncDaemon::~CSyncDaemon()
{
    SyncLogDebug(u"CSyncDaemon::dtor: %08x\n", AddressText(this));
    if (CBaseController* controller = CBaseController::Peek())
        controller->RemoveListener(this);
    m_daemonThread.Stop();
}

void CSyncDaemon::OnBaseClosing()
{
    m_daemonThread.ClearRequests();
    m_daemonThread.ClearFailures();
    m_daemonThread.Stop();
}

void CSyncDaemon::OnNavFilterChanged() { m_daemonThread.ClearFailures(); }

bool CSyncDaemon::IsNoteWanted(UINT uid)
{
    return AnyCallbackWants(m_noteCallbacks, uid);
}

void CSyncDaemon::DeliverToUi(UINT uid, int result, bool finished)
{
    m_uiListeners.Deliver([&] { return m_uiListeners.Snapshot(); },
                          [&](ISyncDaemonNotificationListener& listener) {
                              if (finished)
                                  listener.OnSyncDaemonNoteRequestFinished(uid, result);
                              else
                                  listener.OnSyncDaemonNoteRequestSubmitted(uid);
                          });
}

void CSyncDaemon::NotifyNoteRequestSubmitted(UINT uid)
{
    if (IsUserInterfaceThread()) {
        DeliverToUi(uid, 0, false);
        return;
    }
    m_threadListeners.Deliver([&] { return m_threadListeners.Snapshot(); },
                              [&](ISyncDaemonNotificationListener& listener) {
                                  listener.OnSyncDaemonNoteRequestSubmitted(uid);
                              });
    QueueOnIdle(
        [uid] {
            if (CSyncDaemon* daemon = CSyncDaemon::Peek())
                daemon->DeliverToUi(uid, 0, false);
        },
        u"SyncDaemonNoteRequestSubmittedNotification");
}

void CSyncDaemon::NotifyNoteRequestFinished(UINT uid, int result)
{
    if (IsUserInterfaceThread()) {
        DeliverToUi(uid, result, true);
        return;
    }
    m_threadListeners.Deliver([&] { return m_threadListeners.Snapshot(); },
                              [&](ISyncDaemonNotificationListener& listener) {
                                  listener.OnSyncDaemonNoteRequestFinished(uid, result);
                              });
    QueueOnIdle(
        [uid, result] {
            if (CSyncDaemon* daemon = CSyncDaemon::Peek())
                daemon->DeliverToUi(uid, result, true);
        },
        u"SyncDaemonNoteRequestFinishedNotification");
}

CString CSyncDaemon::GetNoteStatusText(UINT uid) const
{
    // The string controller's "PartialSync_Loading", "PartialSync_Requested",
    // "PartialSync_Unavailable" and "PartialSync_Pending".
    if (m_daemonThread.IsLoading(uid))
        return u"Loading...";
    if (m_daemonThread.IsRequested(uid))
        return u"Requested...";
    if (m_daemonThread.IsUnavailable(uid))
        return u"Unavailable...";
    return u"Pending...";
}

bool CSyncDaemon::DownloadNotes(const std::vector<UINT>& notes)
{
    CQBBase* base = CBaseController::GetOpenNoteDatabase();
    if (!base)
        return false;
    std::vector<UINT> partial;
    if (!CNoteLoader(base).GetPartialSyncNotes(notes, partial) || partial.empty())
        return true;
    if (!IsOnline()) {
        ShowNotesDownloadNoInternet();
        return false;
    }
    NotesDownloadWaiter waiter(*this, partial);
    for (const UINT uid : partial)
        m_daemonThread.RequestNote(uid, COnDemandDownloadThread::kPriorityNow);
    if (waiter.Wait() != BlockingWaitResult::Signalled)
        return false;  // cancelled: no message
    if (waiter.Succeeded())
        return true;
    for (const UINT uid : waiter.FailedNotes())
        ShowNoteDownloadFailure(base, uid);
    ShowNotesDownloadFailure();
    return false;
}

}  // namespace qbsync
