#include "qbclient/core/threads/ThreadPool.h"

#include "qbclient/core/threads/CriticalSectionLock.h"
#include "qbclient/core/diagnostics/Logger.h"
#include "qbclient/core/threads/ThreadName.h"

#include "platform/Clock.h"
#include "platform/Thread.h"

#include <cxxabi.h>

#include <algorithm>
#include <exception>

namespace {

constexpr DWORD kShutdownPollMs = 10;

// "Less" means lower priority, so the heap's front is the highest.
bool LowerPriority(const ThreadPoolWorkItem& a, const ThreadPoolWorkItem& b)
{
    return a.priority < b.priority;
}

void LogFailedItem(const ThreadPoolWorkItem& item, const char* what)
{
    qb::ProcessLogger().Error(u"CThreadPool: work item %s ended by an unhandled exception: %hs\n",
                              item.name.GetString(), what);
}

}  // namespace

// --- CPooledThread ----------------------------------------------------------

CPooledThread::CPooledThread(CThreadPool* pool)
    : m_wakeEvent(CreateEventW(nullptr, FALSE, FALSE, nullptr)), m_pool(pool)
{
    SetName(kThreadName);
}

CPooledThread::~CPooledThread() = default;

void CPooledThread::RequestStop()
{
    m_stopRequested.store(true, std::memory_order_release);
    SetEvent(m_wakeEvent.Get());
}

DWORD CPooledThread::Entry(void* self)
{
    auto* worker = static_cast<CPooledThread*>(self);
    worker->m_pool->RunWorker(worker);
    return 0;
}

void CPooledThread::TakeName(const CString& name)
{
    SetName(name);
    SetThreadNameW(name, kCurrentThreadId);
}

// --- CThreadPool ------------------------------------------------------------

CThreadPool::CThreadPool(IPooledThreadCallback* callback, LONG maxWorkers, DWORD idleLimit)
    : m_callback(callback), m_idleLimit(idleLimit), m_maxWorkers(maxWorkers)
{
}

CThreadPool::~CThreadPool()
{
    Shutdown();
    ClearQueue();
}

void CThreadPool::Submit(ThreadPoolFunction function, void* context, int priority, const CString& name)
{
    CCriticalSectionLock pool(m_poolSection);
    {
        CCriticalSectionLock queue(m_queueSection);
        m_queue.push_back(ThreadPoolWorkItem{priority, function, context, name});
        std::push_heap(m_queue.begin(), m_queue.end(), LowerPriority);
    }

    for (const CRefCountPtr<CPooledThread>& worker : m_workers) {
        if (!worker->m_leaving && !worker->m_stopRequested.load() && worker->GetIdlePasses() != 0) {
            SetEvent(worker->m_wakeEvent.Get());
            return;
        }
    }
    if (m_maxWorkers <= 0 || CountWorkersTakingWork() < static_cast<size_t>(m_maxWorkers))
        AddThread();
}

CPooledThread* CThreadPool::AddThread()
{
    CRefCountPtr<CPooledThread> worker(new CPooledThread(this));
    // Listed before it starts, under the pool section, so that a worker that
    // ends at once still finds itself in the list to leave it.
    CCriticalSectionLock pool(m_poolSection);
    m_workers.push_back(worker);
    if (!worker->m_wakeEvent.IsValid() || !worker->Start(&CPooledThread::Entry, worker.Get())) {
        m_workers.pop_back();
        return nullptr;
    }
    return worker.Get();
}

bool CThreadPool::TryPop(ThreadPoolWorkItem& item)
{
    CCriticalSectionLock queue(m_queueSection);
    if (m_queue.empty())
        return false;
    std::pop_heap(m_queue.begin(), m_queue.end(), LowerPriority);
    item = std::move(m_queue.back());
    m_queue.pop_back();
    return true;
}

void CThreadPool::ClearQueue()
{
    CCriticalSectionLock queue(m_queueSection);
    m_queue.clear();
}

void CThreadPool::StopAll()
{
    ClearQueue();
    CCriticalSectionLock pool(m_poolSection);
    for (const CRefCountPtr<CPooledThread>& worker : m_workers) {
        if (worker->IsRunning())
            worker->RequestStop();
    }
}

void CThreadPool::Shutdown()
{
    StopAll();
    while (GetWorkerCount() != 0)
        Sleep(kShutdownPollMs);
}

size_t CThreadPool::GetWorkerCount() const
{
    CCriticalSectionLock pool(m_poolSection);
    return m_workers.size();
}

size_t CThreadPool::GetQueuedCount() const
{
    CCriticalSectionLock queue(m_queueSection);
    return m_queue.size();
}

size_t CThreadPool::CountWorkersTakingWork() const
{
    return static_cast<size_t>(std::count_if(m_workers.begin(), m_workers.end(),
                                             [](const CRefCountPtr<CPooledThread>& worker) {
                                                 return !worker->m_leaving;
                                             }));
}

void CThreadPool::RunWorker(CPooledThread* worker)
{
    if (m_callback)
        m_callback->OnPooledThreadStarted(worker);

    for (;;) {
        if (worker->m_stopRequested.load()) {
            MarkLeaving(worker);
            break;
        }
        ThreadPoolWorkItem item;
        if (!TryPop(item)) {
            if (worker->m_idlePasses.fetch_add(1) + 1 >= m_idleLimit) {
                if (TryLeave(worker))
                    break;
                continue;
            }
            WaitForSingleObject(worker->m_wakeEvent.Get(), kIdlePassMs);
            if (worker->m_stopRequested.load()) {
                MarkLeaving(worker);
                break;
            }
            continue;
        }

        worker->m_idlePasses.store(0);
        if (!item.name.IsEmpty())
            worker->TakeName(item.name);
        RunItem(worker, item);
        if (m_callback)
            m_callback->OnPooledThreadFinished(worker, item);
        if (!item.name.IsEmpty())
            worker->TakeName(CPooledThread::kThreadName);
    }

    if (m_callback)
        m_callback->OnPooledThreadFinished(worker);
    RemoveWorker(worker);
}

bool CThreadPool::TryLeave(CPooledThread* worker)
{
    // Submit queues and looks for an idle worker under the pool section, so
    // under it the queue is either still empty (Submit will not count on
    // this worker once it is leaving) or holds an item this worker takes.
    CCriticalSectionLock pool(m_poolSection);
    worker->m_idlePasses.store(0);
    if (GetQueuedCount() != 0)
        return false;
    worker->m_leaving = true;
    return true;
}

void CThreadPool::MarkLeaving(CPooledThread* worker)
{
    CCriticalSectionLock pool(m_poolSection);
    worker->m_leaving = true;
}

void CThreadPool::RemoveWorker(CPooledThread* worker)
{
    CRefCountPtr<CPooledThread> listed;
    {
        CCriticalSectionLock pool(m_poolSection);
        auto found = std::find_if(m_workers.begin(), m_workers.end(),
                                  [worker](const CRefCountPtr<CPooledThread>& entry) { return entry.Get() == worker; });
        if (found == m_workers.end())
            return;
        listed = std::move(*found);
        m_workers.erase(found);
    }
    // `listed` gives the list's reference back here, outside the lock.
}

void CThreadPool::RunItem(CPooledThread*, const ThreadPoolWorkItem& item)
{
    if (!item.function)
        return;
    try {
        item.function(item.context);
    } catch (abi::__forced_unwind&) {
        throw;
    } catch (const std::exception& error) {
        LogFailedItem(item, error.what());
    } catch (...) {
        LogFailedItem(item, "not a std::exception");
    }
}
