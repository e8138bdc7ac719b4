#include "qbclient/sync/base/SyncBaseWriter.h"

#include "qbclient/sync/base/SyncException.h"
#include "qbclient/sync/base/SyncLog.h"

#include "qbclient/core/threads/CriticalSectionLock.h"
#include "qbclient/core/text/MessageText.h"

#include "qbclient/store/items/BaseLastError.h"
#include "qbclient/store/items/Tran.h"

#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/Thread.h"

#include <algorithm>
#include <exception>

namespace qbsync {

namespace {

// What a writer task adds to its caller's flags.
constexpr DWORD kWriterCommitFlags = 7;

unsigned Address(const void* object)
{
    return static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(object));
}

bool IsRetriedError(DWORD error)
{
    return std::find(std::begin(CSyncBaseWriterTask::kRetriedErrors), std::end(CSyncBaseWriterTask::kRetriedErrors),
                     error) != std::end(CSyncBaseWriterTask::kRetriedErrors);
}

}  // namespace

bool CommitSyncTransaction(CTran& tran, const char16_t* name, DWORD flags)
{
    if (tran.GetName().IsEmpty() && name)
        tran.SetName(name);
    if (tran.Commit(flags | kSyncCommitFlags))
        return true;

    CBaseLastErrorKeeper keep;  // the caller wants the commit's error, not the log's
    CString line(u"Cannot commit transaction");
    if (name && *name)
        line.AppendFormat(u" \"%s\"", name);
    const CString errorName = GetBaseErrorName(CBaseLastError::GetError());
    if (!tran.GetErrorText().IsEmpty())
        line.AppendFormat(u", error: %s (%s)", errorName.GetString(), tran.GetErrorText().GetString());
    else
        line.AppendFormat(u", error: %s", errorName.GetString());
    SyncLogInfo(u"%s", line.GetString());
    return false;
}

// --- CSyncBaseWriterTask ------------------------------------------------------

CSyncBaseWriterTask::CSyncBaseWriterTask(CQBBase* base, void* context, const CString& name)
    : CSyncTaskBase(base, context, name)
{
    SyncLogDebug(u"CSyncBaseWriterTask::ctor: %08x %s\n", Address(this), GetName().GetString());
}

CSyncBaseWriterTask::~CSyncBaseWriterTask()
{
    SyncLogDebug(u"CSyncBaseWriterTask::dtor: %08x %s\n", Address(this), GetName().GetString());
}

bool CSyncBaseWriterTask::Commit(CTran& tran, const char16_t* name, DWORD flags)
{
    m_lastBaseError = 0;
    if (CommitSyncTransaction(tran, name, flags | kWriterCommitFlags))
        return true;
    m_lastBaseError = CBaseLastError::GetError();
    return false;
}

bool CSyncBaseWriterTask::RunWithRetry()
{
    try {
        for (unsigned retries = 0;;) {
            if (Execute())
                return true;
            if (!IsRetriedError(m_lastBaseError))
                return false;
            ++retries;
            SyncLogInfo(u"[BaseWriter] Retrying database transaction, attempt %u of %u", retries, kMaxExecutions);
            Sleep(kRetryPauseMs);
            if (retries >= kMaxExecutions)
                return false;
        }
    } catch (const CSyncException&) {
        return false;  // a stop request: no retry
    }
}

// --- CSyncBaseWriterTaskList --------------------------------------------------

bool CSyncBaseWriterTaskList::SetLeavingIfEmpty(std::atomic<bool>& leaving)
{
    CCriticalSectionLock lock(m_lock);
    if (std::any_of(m_tasks.begin(), m_tasks.end(),
                    [](const auto& task) { return task->GetState() == SyncTaskState::Queued; }))
        return false;
    leaving.store(true);
    return true;
}

void CSyncBaseWriterTaskList::AbandonAll()
{
    std::vector<CRefCountPtr<CSyncBaseWriterTask>> abandoned;
    {
        CCriticalSectionLock lock(m_lock);
        abandoned.swap(m_tasks);
    }
    for (const auto& task : abandoned) {
        task->SetState(SyncTaskState::Failed);
        SetEvent(task->GetDoneEvent());
    }
}

CRefCountPtr<CSyncBaseWriterTask> CSyncBaseWriterTaskList::TakeFirstQueued()
{
    CCriticalSectionLock lock(m_lock);
    const auto found = std::find_if(m_tasks.begin(), m_tasks.end(),
                                    [](const auto& task) { return task->GetState() == SyncTaskState::Queued; });
    if (found == m_tasks.end())
        return {};
    CRefCountPtr<CSyncBaseWriterTask> task = std::move(*found);
    m_tasks.erase(found);
    return task;
}

void CSyncBaseWriterTaskList::CollectWrittenUids(CUidVector& uids) const
{
    CCriticalSectionLock lock(m_lock);
    for (const auto& task : m_tasks) {
        if (&task->m_writtenUids != &uids)
            uids.InsertAll(task->m_writtenUids.GetUids());
    }
}

bool CSyncBaseWriterTaskList::WaitForAll()
{
    static constexpr TaskWaitLines kLines = {
        u"[BaseWriter] Waiting for %u base writer tasks",
        u"CSyncBaseWriterTaskList::WaitForAll: %u tasks\n",
        u"CSyncBaseWriterTaskList::WaitForAll: %u tasks done, result: %u\n",
        u"[BaseWriter] Waiting for %u base writer tasks failed: %u",
        u"[BaseWriter] Waiting for %u base writer tasks done",
    };
    // A writer that ended while tasks were still queued is started again.
    return WaitForTaskList(GetTasks(), kLines, CSyncBaseWriter::kWakeWaitMs, [] {
        if (CSyncBaseWriter* writer = GetSyncBaseWriter())
            writer->StartThread();
    });
}

// --- CSyncBaseWriter ----------------------------------------------------------

CSyncBaseWriter::CSyncBaseWriter()
{
    SyncLogDebug(u"CSyncBaseWriter::ctor: %08x\n", Address(this));
}

CSyncBaseWriter::~CSyncBaseWriter()
{
    SyncLogDebug(u"CSyncBaseWriter::dtor: %08x\n", Address(this));
    // The thread uses this object: it ends before the object goes.
    Stop();
    m_queue.AbandonAll();
    {
        CCriticalSectionLock lock(m_baseLock);
        if (m_pBase)
            m_pBase->RemoveCallback(this);
        m_pBase = nullptr;
    }
}

bool CSyncBaseWriter::AddTask(CSyncBaseWriterTask* task, std::uintptr_t threadValue)
{
    task->SetThreadValue(threadValue);
    task->SetState(SyncTaskState::Queued);
    // A thread that finds this task queued does not leave for idleness; one
    // that left before the task came is replaced by StartThread.
    m_queue.Add(task);
    return StartThread();
}

bool CSyncBaseWriter::StartThread()
{
    CCriticalSectionLock lock(m_startLock);
    if (IsRunning() && !m_leaving.load()) {
        SetEvent(m_hWakeEvent.Get());
        return true;
    }
    // A thread that decided to end for idleness ends first; a new one
    // takes what was queued since.
    if (IsRunning() && !IsCurrentThread())
        Stop();
    if (!m_hWakeEvent.IsValid())
        m_hWakeEvent.Reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    m_bStopThread.store(false);
    m_leaving.store(false);
    SetName(kThreadName);
    if (!m_hWakeEvent.IsValid() || !Start(&CSyncBaseWriter::ThreadProc, this)) {
        CString error;
        GetErrorText(error, GetLastError());
        SyncLogDebug(u"CSyncBaseWriter::AddTask: can't create thread, error: %s\n", error.GetString());
        return false;
    }
    return true;
}

void CSyncBaseWriter::RequestStop()
{
    m_bStopThread.store(true);
    if (m_hWakeEvent.IsValid())
        SetEvent(m_hWakeEvent.Get());
}

void CSyncBaseWriter::OnBaseOpened(CQBBase*)
{
    SyncLogDebug(u"CSyncBaseWriter::OnBaseOpened: \n");
}

void CSyncBaseWriter::OnBaseClosing(CQBBase*)
{
    SyncLogDebug(u"CSyncBaseWriter::OnBaseClosing: \n");
    m_queue.AbandonAll();
    if (IsRunning()) {
        SyncLogDebug(u"CSyncBaseWriter::Stop: m_bStopThread=%d\n", m_bStopThread.load() ? 1 : 0);
        Stop();  // on the writer thread itself it only asks
    }
    CCriticalSectionLock lock(m_baseLock);
    if (m_pBase)
        m_pBase->RemoveCallback(this);
    m_pBase = nullptr;
}

DWORD CSyncBaseWriter::ThreadProc(void* self)
{
    return static_cast<CSyncBaseWriter*>(self)->Run();
}

DWORD CSyncBaseWriter::Run()
{
    SyncLogDebug(u"CSyncBaseWriter::Run: STARTING tid=%04x\n", static_cast<unsigned>(GetCurrentThreadId()));
    m_lastActivity = GetTickCount();
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);

    while (!m_bStopThread.load()) {
        if (CRefCountPtr<CSyncBaseWriterTask> task = m_queue.TakeFirstQueued()) {
            RunTask(*task);
            task.Reset();  // the task may go here
            continue;
        }
        if (GetTickCount() - m_lastActivity > kIdleLimitMs && m_queue.SetLeavingIfEmpty(m_leaving)) {
            SyncLogDebug(u"CSyncBaseWriter::Run: exiting idle worker thread\n");
            break;
        }
        if (m_bStopThread.load())
            break;
        WaitForSingleObject(m_hWakeEvent.Get(), kWakeWaitMs);
    }

    {
        CCriticalSectionLock lock(m_baseLock);
        if (m_pBase) {
            m_pBase->GetConnectionMgr().ReleaseThreadConnection();
            // A database that is closing is waiting for this thread in its
            // own listener call; it lets the writer go itself.
            if ((m_pBase->GetState() & BASE_STATE_CLOSING) == 0) {
                m_pBase->RemoveCallback(this);
                m_pBase = nullptr;
            }
        }
    }
    SyncLogDebug(u"CSyncBaseWriter::Run: FINISHED tid=%04x\n", static_cast<unsigned>(GetCurrentThreadId()));
    return 0;
}

void CSyncBaseWriter::SwitchBaseLocked(CQBBase* base)
{
    if (base == m_pBase)
        return;
    if (m_pBase) {
        m_pBase->GetConnectionMgr().ReleaseThreadConnection();
        m_pBase->RemoveCallback(this);
    }
    m_pBase = base;
    if (m_pBase)
        m_pBase->AddCallback(this);
}

void CSyncBaseWriter::RunTask(CSyncBaseWriterTask& task)
{
    SyncLogDebug(u"CSyncBaseWriter::Run: EXECUTING %s on tid=%04x\n", task.GetName().GetString(),
                 static_cast<unsigned>(GetCurrentThreadId()));
    {
        CCriticalSectionLock lock(m_baseLock);
        SwitchBaseLocked(task.GetBase());
    }
    CSyncLog::SetThreadSyncLogValue(task.GetThreadValue());
    task.SetState(SyncTaskState::Running);
    bool result = false;
    try {
        result = task.RunWithRetry();
    } catch (const std::exception& failure) {
        // A task's own fault fails the task; the writer goes on.
        SyncLogError(u"CSyncBaseWriter::Run: %s failed: %S", task.GetName().GetString(), failure.what());
    } catch (...) {
        SyncLogError(u"CSyncBaseWriter::Run: %s failed", task.GetName().GetString());
    }
    if (task.GetState() == SyncTaskState::Running)
        task.SetState(result ? SyncTaskState::Completed : SyncTaskState::Failed);
    // The idle time runs from the end of the task as its waiters see it.
    m_lastActivity = GetTickCount();
    // Set in every case, so that no waiter waits forever.
    SetEvent(task.GetDoneEvent());
}

CSyncBaseWriter* GetSyncBaseWriter()
{
    return CSingletonT<CSyncBaseWriter>::Instance();
}

}  // namespace qbsync
