#pragma once
// CThreadPool: small work items run on a bounded set of worker threads.
//
// Items carry a priority (larger first), a plain function with one context
// pointer, and a name that the worker takes as its thread name while the
// item runs. Workers start on demand, are woken by an event when idle, and
// end by themselves after a number of idle passes of one second each, so a
// pool without work holds no threads. A worker about to end for idleness
// looks at the queue once more under the pool's lock, so an item queued at
// that moment is never left without a worker.
//
// An item whose function throws is logged and counts as done; the worker
// goes on with the next item.

#include "qbclient/core/threads/QBThread.h"
#include "qbclient/core/lifetime/RefCount.h"

#include "platform/Handle.h"
#include "platform/String.h"
#include "platform/Sync.h"

#include <atomic>
#include <list>
#include <vector>

using ThreadPoolFunction = DWORD (*)(void* context);

struct ThreadPoolWorkItem {
    int priority = 0;
    ThreadPoolFunction function = nullptr;
    void* context = nullptr;  // not owned by the pool
    CString name;             // may be empty
};

class CPooledThread;

// Told on the worker's thread, never under a pool lock.
class IPooledThreadCallback {
public:
    // Before the worker first looks at the queue.
    virtual void OnPooledThreadStarted(CPooledThread* worker) = 0;
    // When the worker leaves its loop, before it leaves the pool.
    virtual void OnPooledThreadFinished(CPooledThread* worker) = 0;
    // After each item; the worker's name is still the item's name.
    virtual void OnPooledThreadFinished(CPooledThread* worker, const ThreadPoolWorkItem& item) = 0;

protected:
    ~IPooledThreadCallback() = default;
};

class CThreadPool;

// One worker of a pool; reference-counted: the pool's list holds one
// reference and the worker's own thread another.
class CPooledThread : public CQBThreadRefCnt<CPooledThread> {
public:
    static constexpr const char16_t* kThreadName = u"threadPoolThread";

    explicit CPooledThread(CThreadPool* pool);
    ~CPooledThread() override;

    // Consecutive passes that found the queue empty; 0 while an item runs.
    DWORD GetIdlePasses() const { return m_idlePasses.load(std::memory_order_acquire); }

protected:
    void RequestStop() override;

private:
    friend class CThreadPool;
    static DWORD Entry(void* self);
    // Names the worker (object and system thread); on its own thread only.
    void TakeName(const CString& name);

    winx::CHandle m_wakeEvent;
    CThreadPool* m_pool;
    std::atomic<bool> m_stopRequested{false};
    std::atomic<DWORD> m_idlePasses{0};
    bool m_leaving = false;  // under the pool section: no longer takes work
};

class CThreadPool {
public:
    static constexpr DWORD kDefaultIdleLimit = 15;
    // How long one idle pass waits for the wake event.
    static constexpr DWORD kIdlePassMs = 1000;

    // `callback` may be null and is not owned; `maxWorkers` 0 means no
    // limit; `idleLimit` is the number of idle passes after which a worker
    // ends.
    CThreadPool(IPooledThreadCallback* callback, LONG maxWorkers, DWORD idleLimit = kDefaultIdleLimit);
    // Shuts down (waiting for running items) and drops queued items.
    ~CThreadPool();
    CThreadPool(const CThreadPool&) = delete;
    CThreadPool& operator=(const CThreadPool&) = delete;

    // Queues the item and makes sure a worker will take it: an idle worker
    // is woken, else a new one started while the maximum allows, else the
    // item waits for a busy worker to come back to the queue.
    void Submit(ThreadPoolFunction function, void* context, int priority, const CString& name);

    // Starts a new worker and lists it; null when it could not be started.
    CPooledThread* AddThread();

    // Takes the highest-priority item out; false when the queue is empty.
    // Owners that own their contexts drain the queue this way before
    // Shutdown.
    bool TryPop(ThreadPoolWorkItem& item);
    // Drops every queued item, neither run nor told.
    void ClearQueue();
    // Drops the queue and asks every running worker to stop.
    void StopAll();
    // StopAll, then waits (without time-out) until no worker is left.
    void Shutdown();

    size_t GetWorkerCount() const;
    size_t GetQueuedCount() const;

private:
    friend class CPooledThread;
    void RunWorker(CPooledThread* worker);
    // Under the pool section: true when the worker may end (the queue is
    // empty); it is then marked as leaving and takes no more work.
    bool TryLeave(CPooledThread* worker);
    void MarkLeaving(CPooledThread* worker);
    void RemoveWorker(CPooledThread* worker);
    void RunItem(CPooledThread* worker, const ThreadPoolWorkItem& item);
    size_t CountWorkersTakingWork() const;

    std::list<CRefCountPtr<CPooledThread>> m_workers;  // under m_poolSection
    IPooledThreadCallback* const m_callback;
    const DWORD m_idleLimit;
    const LONG m_maxWorkers;
    mutable CCriticalSection m_poolSection;
    std::vector<ThreadPoolWorkItem> m_queue;  // a max-heap on priority, under m_queueSection
    mutable CCriticalSection m_queueSection;
};
