#include "qbclient/sync/base/SyncTask.h"

#include "qbclient/sync/base/SyncContext.h"
#include "qbclient/sync/base/SyncLog.h"

#include "qbclient/core/threads/CriticalSectionLock.h"

#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/sql/SQLiteConnectionRef.h"

#include "platform/Thread.h"

namespace qbsync {

namespace {

unsigned Address(const void* object)
{
    return static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(object));
}

}  // namespace

// --- CSyncTask ----------------------------------------------------------------

CSyncTask::CSyncTask(CQBBase* base, void* context, const CString& name) : CSyncTaskBase(base, context, name)
{
}

CSyncTask::~CSyncTask() = default;

void CSyncTask::Start(CThreadPool& pool, std::uintptr_t threadValue, int priority)
{
    AddRef();  // released by ThreadProc after Run, or by AbandonQueued
    ResetEvent(GetDoneEvent());
    SetThreadValue(threadValue);
    SetState(SyncTaskState::Queued);
    pool.Submit(&CSyncTask::ThreadProc, this, priority, GetName());
}

DWORD CSyncTask::ThreadProc(void* context)
{
    auto* task = static_cast<CSyncTask*>(context);
    // Adopts the reference Start took; it goes however Run ends.
    CRefCountPtr<CSyncTask> started(task);
    task->Release();
    task->SetState(SyncTaskState::Running);
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
    return task->Run();
}

void CSyncTask::AbandonQueued(void* context)
{
    auto* task = static_cast<CSyncTask*>(context);
    SetEvent(task->GetDoneEvent());
    task->Release();
}

// --- CSyncTaskRun -------------------------------------------------------------

CSyncTaskRun::CSyncTaskRun(CSyncTask& task, const char16_t* className)
    : m_task(task), m_className(className), m_hold(&task)
{
    SyncLogDebug(u"%s::Run: STARTING tid=%04x\n", m_className.GetString(), static_cast<unsigned>(GetCurrentThreadId()));
    CSyncLog::SetThreadSyncLogValue(task.GetThreadValue());
    // All database work of the run on this thread shares one connection.
    if (CQBBase* base = task.GetBase(); base && base->IsOpen())
        m_connection = std::make_unique<CSQLiteConnectionRef>(base);
}

CSyncTaskRun::~CSyncTaskRun()
{
    SyncLogDebug(u"%s::Run: FINISHED tid=%04x\n", m_className.GetString(), static_cast<unsigned>(GetCurrentThreadId()));
    SetEvent(m_task.GetDoneEvent());
    m_connection.reset();
    // m_hold lets the task go last.
}

bool CSyncTaskRun::IsStopRequested()
{
    const CSyncContext* context = CSingletonT<CSyncContext>::Instance();
    return context && context->IsStopRequested();
}

void CSyncTaskRun::Finish(bool succeeded)
{
    if (succeeded)
        m_task.SetState(SyncTaskState::Completed);
    else
        m_task.SetState(IsStopRequested() ? SyncTaskState::Stopped : SyncTaskState::Failed);
}

// --- CSyncTaskList ------------------------------------------------------------

bool CSyncTaskList::WaitForAll()
{
    static constexpr TaskWaitLines kLines = {
        u"[SyncTask] Waiting for %u sync tasks",
        u"CSyncTaskList::WaitForAll: %u tasks\n",
        u"CSyncTaskList::WaitForAll: %u tasks done, result: %u\n",
        u"[SyncTask] Waiting for %u sync tasks failed: %u",
        u"[SyncTask] Done waiting for %u sync tasks",
    };
    // Tasks added while waiting are not waited for.
    return WaitForTaskList(GetTasks(), kLines, INFINITE);
}

// --- CSyncThreadPool ----------------------------------------------------------

CSyncThreadPool::CSyncThreadPool() : m_pool(this, kMaxWorkers, kIdleChecks)
{
}

CSyncThreadPool::~CSyncThreadPool()
{
    Shutdown();
}

void CSyncThreadPool::Submit(CSyncTask* task, std::uintptr_t threadValue, int priority)
{
    task->Start(m_pool, threadValue, priority);
}

void CSyncThreadPool::AbandonQueued()
{
    ThreadPoolWorkItem item;
    while (m_pool.TryPop(item)) {
        if (item.function == &CSyncTask::ThreadProc && item.context)
            CSyncTask::AbandonQueued(item.context);
    }
}

void CSyncThreadPool::Cancel()
{
    AbandonQueued();
    m_pool.StopAll();
}

void CSyncThreadPool::Shutdown()
{
    AbandonQueued();
    m_pool.Shutdown();
}

void CSyncThreadPool::SetCallback(const std::shared_ptr<ISyncThreadPoolCallback>& callback)
{
    CCriticalSectionLock lock(m_callbackLock);
    m_callback = callback;
}

void CSyncThreadPool::OnPooledThreadStarted(CPooledThread* worker)
{
    SyncLogDebug(u"CSyncThreadPool::OnPooledThreadStarted: %08x\n", Address(worker));
}

void CSyncThreadPool::OnPooledThreadFinished(CPooledThread* worker)
{
    SyncLogDebug(u"CSyncThreadPool::OnPooledThreadFinished: %08x\n", Address(worker));
}

void CSyncThreadPool::OnPooledThreadFinished(CPooledThread* worker, const ThreadPoolWorkItem&)
{
    SyncLogDebug(u"CSyncThreadPool::OnPooledThreadFinished: %08x, %s\n", Address(worker), worker->GetName().GetString());
    std::shared_ptr<ISyncThreadPoolCallback> callback;
    {
        CCriticalSectionLock lock(m_callbackLock);
        callback = m_callback.lock();
    }
    if (callback)
        callback->OnPooledTaskFinished(worker);
}

CSyncThreadPool* GetSyncThreadPool()
{
    return CSingletonT<CSyncThreadPool>::Instance();
}

}  // namespace qbsync
