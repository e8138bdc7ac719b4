#include "qbclient/app/base/program/ThreadFramework.h"

namespace TFramework {

namespace {

// One thread's record: objects that live as long as the thread's use of the
// framework. Nothing in this program stores one, so the slot stays empty.
struct CThreadData {
    std::vector<CRefCountPtr<const CRefCountedBase>> owned;
};

std::unique_ptr<CThreadData>& ThreadDataSlot()
{
    thread_local std::unique_ptr<CThreadData> slot;
    return slot;
}

}  // namespace

LONG CRefCountedBase::Release() const
{
    const LONG left = m_count.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0)
        delete this;
    return left;
}

void CefLambdaTask::Execute()
{
    if (m_touchThreadData)
        static_cast<void>(ThreadDataSlot().get());
    if (m_callable)
        m_callable();
}

std::shared_ptr<ITaskRunner> CThreadRegistry::Find(int threadId) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (const auto loop = m_loops.find(threadId); loop != m_loops.end())
        return loop->second;
    if (const auto thread = m_threads.find(threadId); thread != m_threads.end())
        return thread->second;
    return nullptr;
}

bool CThreadRegistry::PostTask(int threadId, CefLambdaTask* task, std::int64_t delayMs)
{
    // The runner outlives the lock: it is held by its own reference.
    const std::shared_ptr<ITaskRunner> runner = Find(threadId);
    return runner && runner->PostTask(task, delayMs);
}

void CThreadRegistry::StopAll()
{
    std::deque<int> order;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        order.swap(m_order);
    }
    for (auto id = order.rbegin(); id != order.rend(); ++id) {
        std::shared_ptr<ITaskRunner> loop;
        std::shared_ptr<ITaskRunner> thread;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (auto found = m_loops.find(*id); found != m_loops.end()) {
                loop = std::move(found->second);
                m_loops.erase(found);
            }
            if (auto found = m_threads.find(*id); found != m_threads.end()) {
                thread = std::move(found->second);
                m_threads.erase(found);
            }
        }
        if (loop)
            loop->Stop();
        if (thread)
            thread->Stop();
    }
}

CThreadFramework::CThreadFramework()
{
    if (!HasAtExitListRun())
        CAtExit::Register(new CThreadFrameworkAtExit);
}

CThreadFramework& CThreadFramework::Get()
{
    static CThreadFramework framework;
    return framework;
}

bool CThreadFramework::PostTask(int threadId, CefLambdaTask* task)
{
    if (!task || !IsRunning())
        return false;
    return m_registry.PostTask(threadId, task, 0);
}

bool CThreadFramework::PostDelayedTask(int threadId, CefLambdaTask* task, std::int64_t delayMs)
{
    if (!task || delayMs < 0 || !IsRunning())
        return false;
    return m_registry.PostTask(threadId, task, delayMs);
}

bool CThreadFramework::Shutdown()
{
    if (!IsRunning())
        return true;
    {
        std::lock_guard<std::mutex> lock(m_runningMutex);
        if (!IsRunning())
            return true;
    }
    {
        std::lock_guard<std::mutex> lock(m_waitMutex);
        m_waiters.notify_all();
    }
    m_registry.StopAll();
    FreeThreadData();
    std::lock_guard<std::mutex> lock(m_runningMutex);
    m_running.store(false, std::memory_order_release);
    return true;
}

bool PostTask(int threadId, CefLambdaTaskPtr task)
{
    return CThreadFramework::Get().PostTask(threadId, task.Get());
}

bool PostDelayedTask(int threadId, CefLambdaTaskPtr task, std::int64_t delayMs)
{
    return CThreadFramework::Get().PostDelayedTask(threadId, task.Get(), delayMs);
}

bool PostTask100(CefLambdaTaskPtr task)
{
    return PostTask(100, std::move(task));
}

bool PostDelayedTask101(CefLambdaTaskPtr task, std::int64_t delayMs)
{
    return PostDelayedTask(101, std::move(task), delayMs);
}

void FreeThreadData()
{
    // Released when the record goes, after it has left the slot.
    std::unique_ptr<CThreadData> record = std::move(ThreadDataSlot());
}

}  // namespace TFramework
