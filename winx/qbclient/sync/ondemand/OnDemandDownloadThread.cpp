#include "qbclient/sync/ondemand/OnDemandDownloadThread.h"

#include "qbclient/app/base/program/Global.h"
#include "qbclient/core/text/MessageText.h"
#include "qbclient/store/notedb/BaseController.h"
#include "qbclient/store/sql/SQLiteConnectionRef.h"
#include "qbclient/sync/base/SyncLog.h"

#include "platform/Clock.h"
#include "platform/Thread.h"

#include <chrono>
#include <optional>

namespace qbsync {

namespace {

bool ApplicationEnding() { return Global::Instance().GetTerminating().IsSet(); }

}  // namespace

COnDemandDownloadThread::COnDemandDownloadThread(const OnDemandThreadLines& lines) : m_lines(lines)
{
    m_thread.SetName(lines.threadName);
}

COnDemandDownloadThread::~COnDemandDownloadThread()
{
    // Derived classes stop the worker in their destructors, while the
    // SubmitRequest it calls still exists; this one only makes sure.
    Stop();
}

void COnDemandDownloadThread::RequestNote(UINT uid, int priority)
{
    if (IsLoading(uid)) {
        if (m_lines.beingLoaded)
            SyncLogDebug(m_lines.beingLoaded, uid);
        return;
    }
    if (priority < kPriorityNow && FailedRecently(uid)) {
        if (m_lines.failedRecently)
            SyncLogDebug(m_lines.failedRecently, uid);
        return;
    }
    std::lock_guard<std::mutex> guard(m_lifecycleLock);
    m_queue.Push(uid, priority);
    if (m_running.load())
        m_thread.Wake();
    else
        Start();
}

bool COnDemandDownloadThread::Start()
{
    SyncLogDebug(m_lines.start);
    if (m_thread.IsRunning())
        m_thread.Stop();  // a worker past its loop: only its end is left
    m_running.store(true);
    if (m_thread.Start(&ThreadProc, this))
        return true;
    m_running.store(false);
    CString error;
    GetErrorText(error, GetLastError());
    SyncLogDebug(m_lines.startFailed, error.GetString());
    return false;  // the requests stay queued for the next start
}

bool COnDemandDownloadThread::Stop() { return m_thread.Stop(); }

void COnDemandDownloadThread::ClearFailures()
{
    std::lock_guard<std::mutex> guard(m_unavailableLock);
    m_unavailableNotes.clear();
}

bool COnDemandDownloadThread::IsLoading(UINT uid) const
{
    std::lock_guard<std::mutex> guard(m_loadingLock);
    return m_loadingTasks.count(uid) != 0;
}

size_t COnDemandDownloadThread::GetLoadingCount() const
{
    std::lock_guard<std::mutex> guard(m_loadingLock);
    return m_loadingTasks.size();
}

bool COnDemandDownloadThread::IsUnavailable(UINT uid) const
{
    std::lock_guard<std::mutex> guard(m_unavailableLock);
    return m_unavailableNotes.count(uid) != 0;
}

bool COnDemandDownloadThread::FailedRecently(UINT uid) const
{
    std::lock_guard<std::mutex> guard(m_unavailableLock);
    const auto found = m_unavailableNotes.find(uid);
    return found != m_unavailableNotes.end() && GetTickCount() - found->second <= kFailureMemoryMs;
}

bool COnDemandDownloadThread::AddLoadingTask(UINT uid, CSyncTask* task)
{
    std::lock_guard<std::mutex> guard(m_loadingLock);
    return m_loadingTasks.emplace(uid, CRefCountPtr<CSyncTask>(task)).second;
}

UINT COnDemandDownloadThread::FindLoadingUid(const CSyncTask& task) const
{
    std::lock_guard<std::mutex> guard(m_loadingLock);
    for (const auto& [uid, entry] : m_loadingTasks) {
        if (entry.Get() == &task)
            return uid;
    }
    return 0;
}

UINT COnDemandDownloadThread::FinishLoadingTask(CSyncTask& task)
{
    UINT uid = 0;
    CRefCountPtr<CSyncTask> entry;  // released after the lock
    {
        std::lock_guard<std::mutex> guard(m_loadingLock);
        for (auto it = m_loadingTasks.begin(); it != m_loadingTasks.end(); ++it) {
            if (it->second.Get() == &task) {
                uid = it->first;
                entry = std::move(it->second);
                m_loadingTasks.erase(it);
                break;
            }
        }
    }
    m_downloadSlots.release();
    std::lock_guard<std::mutex> guard(m_unavailableLock);
    if (task.GetState() == SyncTaskState::Failed)
        m_unavailableNotes[uid] = GetTickCount();
    else
        m_unavailableNotes.erase(uid);
    return uid;
}

DWORD COnDemandDownloadThread::ThreadProc(void* self)
{
    return static_cast<COnDemandDownloadThread*>(self)->Run();
}

bool COnDemandDownloadThread::ShouldLeave() const { return m_thread.IsStopRequested() || ApplicationEnding(); }

bool COnDemandDownloadThread::AcquireSlot(UINT uid)
{
    while (!m_downloadSlots.try_acquire_for(std::chrono::milliseconds(kSlotSliceMs))) {
        if (m_lines.waitingForSlot)
            SyncLogDebug(m_lines.waitingForSlot, uid);
        if (ShouldLeave())
            return false;
    }
    if (m_lines.acquiredSlot)
        SyncLogDebug(m_lines.acquiredSlot, uid);
    return true;
}

DWORD COnDemandDownloadThread::Run()
{
    SyncLogDebug(m_lines.runStarting, GetCurrentThreadId());
    m_lastActivityTick.store(GetTickCount());
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
    std::optional<CSQLiteConnectionRef> connection;
    if (CQBBase* base = CBaseController::GetOpenNoteDatabase())
        connection.emplace(base);

    while (!ShouldLeave()) {
        UINT uid = 0;
        int priority = 0;
        if (m_queue.Pop(uid, priority)) {
            if (!AcquireSlot(uid))
                continue;  // the entry is dropped; the loop test ends the run
            if (!SubmitRequest(uid, priority))
                m_downloadSlots.release();
            m_lastActivityTick.store(GetTickCount());
            continue;
        }
        {
            std::lock_guard<std::mutex> guard(m_lifecycleLock);
            if (m_queue.IsEmpty() && GetTickCount() - m_lastActivityTick.load() > kIdleExitMs) {
                SyncLogDebug(m_lines.exiting);
                m_running.store(false);
                break;
            }
        }
        if (ShouldLeave())
            break;
        m_thread.WaitForStopEvent(kWakeWaitMs);
    }
    // Not under the lifecycle lock: a RequestNote holding it may be waiting
    // for this thread's end.
    m_running.store(false);
    SyncLogDebug(m_lines.runFinished, GetCurrentThreadId());
    return 0;
}

}  // namespace qbsync
