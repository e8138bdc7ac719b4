#pragma once
// TFramework: posting tasks to worker threads known by a numeric id.
//
// A caller wraps a callable in a reference-counted CefLambdaTask and posts
// it, at once or after a delay, to the thread registered under an id; the
// result tells whether the task was accepted. In this program no thread is
// ever registered and the framework is never set running, so every post is
// refused (false) and the task is released without being run: callers treat
// a refused post as a task that was never queued and do not wait for it.
//
// The framework is one process-wide object, created on first use and shut
// down by the at-exit list.

#include "platform/Types.h"
#include "qbclient/core/lifetime/RefCount.h"
#include "qbclient/core/lifetime/Singleton.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace TFramework {

// The reference-counted base of tasks and registered objects, inherited
// virtually. The count starts at 0: the creator takes the first reference
// (CRefCountPtr); the last Release deletes the object.
class CRefCountedBase {
public:
    CRefCountedBase() = default;
    CRefCountedBase(const CRefCountedBase&) = delete;
    CRefCountedBase& operator=(const CRefCountedBase&) = delete;

    LONG AddRef() const { return m_count.fetch_add(1, std::memory_order_relaxed) + 1; }
    LONG Release() const;

protected:
    virtual ~CRefCountedBase() = default;

private:
    mutable std::atomic<LONG> m_count{0};
};

class CefLambdaTask : public virtual CRefCountedBase {
public:
    // With `touchThreadData` the running thread's per-thread data is read
    // before the callable runs.
    explicit CefLambdaTask(std::function<void()> callable, bool touchThreadData = false)
        : m_touchThreadData(touchThreadData), m_callable(std::move(callable))
    {
    }

    // Runs the callable (when it is set).
    void Execute();

private:
    bool m_touchThreadData;
    std::function<void()> m_callable;
};

using CefLambdaTaskPtr = CRefCountPtr<CefLambdaTask>;

// What a registered thread or message loop offers: it accepts a task, at
// once or after a delay, and answers whether it did.
class ITaskRunner {
public:
    virtual ~ITaskRunner() = default;
    virtual bool PostTask(CefLambdaTask* task, std::int64_t delayMs) = 0;
    virtual void Stop() = 0;
};

// The threads and message loops registered by id. Nothing in this program
// registers one, so every look-up finds nothing.
class CThreadRegistry {
public:
    // Hands the task to the runner registered under the id; false when there
    // is none.
    bool PostTask(int threadId, CefLambdaTask* task, std::int64_t delayMs);
    // Stops and forgets every registered thread and loop, newest first.
    void StopAll();

private:
    std::shared_ptr<ITaskRunner> Find(int threadId) const;

    mutable std::mutex m_mutex;
    std::map<int, std::shared_ptr<ITaskRunner>> m_threads;
    std::map<int, std::shared_ptr<ITaskRunner>> m_loops;
    std::deque<int> m_order;
};

class CThreadFramework {
public:
    // The framework, created on first use; its creation registers the
    // at-exit entry that shuts it down.
    static CThreadFramework& Get();

    // False for a null task, while the framework is not running, or when no
    // thread is registered under the id.
    bool PostTask(int threadId, CefLambdaTask* task);
    // The same; also false for a negative delay (milliseconds).
    bool PostDelayedTask(int threadId, CefLambdaTask* task, std::int64_t delayMs);

    // Stops the registered threads when the framework runs; true when it is
    // (now) not running.
    bool Shutdown();
    bool IsRunning() const { return m_running.load(std::memory_order_acquire); }

private:
    CThreadFramework();
    ~CThreadFramework() = default;

    std::atomic<bool> m_running{false};
    std::mutex m_runningMutex;
    CThreadRegistry m_registry;
    std::mutex m_waitMutex;
    std::condition_variable m_waiters;
};

// The at-exit entry that shuts the framework down.
class CThreadFrameworkAtExit : public CAtExit {
public:
    void Execute() override { CThreadFramework::Get().Shutdown(); }
};

// Posts holding a reference to the task for the call; a task whose only
// reference was handed in is destroyed unrun when the post is refused.
bool PostTask(int threadId, CefLambdaTaskPtr task);
bool PostDelayedTask(int threadId, CefLambdaTaskPtr task, std::int64_t delayMs);
bool PostTask100(CefLambdaTaskPtr task);
bool PostDelayedTask101(CefLambdaTaskPtr task, std::int64_t delayMs);

// Takes the calling thread's per-thread record out of its slot and releases
// every object it owns.
void FreeThreadData();

}  // namespace TFramework
