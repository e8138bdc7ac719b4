#pragma once
// Sync tasks, task lists and the sync thread pool.
//
// Everything a sync run does off the user-interface thread is a sync task:
// the run, each of its phases, the downloads they fan out, and single
// service jobs. A task is reference-counted, has a name, a done event and a
// state, and runs on the one process-wide sync thread pool (at most 4
// workers). Whoever starts tasks keeps them in a CSyncTaskList and waits for
// all of them at once.
//
// Every task's Run follows one contract, which CSyncTaskRun carries out:
// log "<Class>::Run: STARTING tid=%04x", install the task's sync-log value,
// hold the task and the thread's database connection for the whole run,
// set the final state, log "<Class>::Run: FINISHED tid=%04x" and signal the
// done event, also when the work leaves by an exception (the state then
// still reads Running, which every waiter takes as not completed):
//
//     DWORD CSyncAccountTask::Run()
//     {
//         CSyncTaskRun run(*this, u"CSyncAccountTask");
//         run.Finish(DoTheWork());
//         return 0;
//     }
//
// A task whose queued item Cancel or Shutdown drops never runs: its done
// event is set with its state still Queued and the pool's reference on it
// is released, so no waiter waits forever.

#include "qbclient/sync/base/SyncTaskBase.h"
#include "qbclient/sync/base/TaskRefList.h"

#include "qbclient/core/lifetime/RefCount.h"
#include "qbclient/core/lifetime/Singleton.h"
#include "qbclient/core/threads/ThreadPool.h"

#include "platform/String.h"
#include "platform/Sync.h"
#include "platform/Types.h"

#include <cstdint>
#include <memory>
#include <vector>

class CQBBase;
class CSQLiteConnectionRef;

namespace qbsync {

class CSyncTask : public CSyncTaskBase, public CRefCount<CSyncTask> {
public:
    // `base` may be null for a task that does no database work; `context`
    // is handed on unchanged to the tasks and delegates this one creates.
    CSyncTask(CQBBase* base, void* context, const CString& name);
    ~CSyncTask() override;

    // Queues the task on `pool` with the sync-log value its run installs.
    // A task is started once. Used through CSyncThreadPool::Submit.
    void Start(CThreadPool& pool, std::uintptr_t threadValue, int priority);

    // The task's work, on a pool thread. Returns 0.
    virtual DWORD Run() = 0;

    // The pool's work-item procedure: `context` is the task.
    static DWORD ThreadProc(void* context);
    // A queued item that will never run: sets the done event (the state
    // stays Queued) and releases the pool's reference.
    static void AbandonQueued(void* context);


    // Bytes of the task's service calls; a parent adds a finished child's
    // counters to its own and clears the child's.
    std::uint64_t m_bytesReceived = 0;
    std::uint64_t m_bytesSent = 0;
};

// The contract of one Run, as a scope (see the file comment).
class CSyncTaskRun {
public:
    CSyncTaskRun(CSyncTask& task, const char16_t* className);
    // Logs FINISHED, signals the done event and lets the references go.
    ~CSyncTaskRun();
    CSyncTaskRun(const CSyncTaskRun&) = delete;
    CSyncTaskRun& operator=(const CSyncTaskRun&) = delete;

    // The sync context asks the run to stop.
    static bool IsStopRequested();
    // Sets the final state: Completed on success, otherwise Stopped when
    // the sync context asks to stop and Failed when it does not.
    void Finish(bool succeeded);

private:
    CSyncTask& m_task;
    const CString m_className;
    CRefCountPtr<CSyncTask> m_hold;
    std::unique_ptr<CSQLiteConnectionRef> m_connection;
};

// Tasks in insertion order, one reference each, each at most once.
class CSyncTaskList : public CTaskRefList<CSyncTask> {
public:
    // Waits (without time-out) for every task of the list as it is now:
    // true when all ended Completed, and for an empty list; false when a
    // wait failed or a task ended otherwise. The tasks stay in the list.
    bool WaitForAll();
};

// Told by the sync pool after each task, on the worker's thread.
class ISyncThreadPoolCallback {
public:
    virtual void OnPooledTaskFinished(CPooledThread* thread) = 0;

protected:
    ~ISyncThreadPoolCallback() = default;
};

// The process-wide pool of sync workers: CSingletonT<CSyncThreadPool>.
class CSyncThreadPool : public IPooledThreadCallback {
public:
    static constexpr LONG kMaxWorkers = 4;
    // An idle worker ends at its 5th consecutive idle check.
    static constexpr DWORD kIdleChecks = 5;

    CSyncThreadPool();
    // Shuts down.
    virtual ~CSyncThreadPool();
    CSyncThreadPool(const CSyncThreadPool&) = delete;
    CSyncThreadPool& operator=(const CSyncThreadPool&) = delete;

    // Queues the task; higher priorities run first (the session-token task
    // uses 2, almost everything else 0).
    void Submit(CSyncTask* task, std::uintptr_t threadValue, int priority = 0);
    // Ends every queued task not completed and asks the running workers to
    // stop after their current task; does not wait.
    void Cancel();
    // Cancel, then waits until no worker is left.
    void Shutdown();

    // Kept as a weak reference.
    void SetCallback(const std::shared_ptr<ISyncThreadPoolCallback>& callback);

    size_t GetWorkerCount() const { return m_pool.GetWorkerCount(); }

    // IPooledThreadCallback
    void OnPooledThreadStarted(CPooledThread* worker) override;
    void OnPooledThreadFinished(CPooledThread* worker) override;
    void OnPooledThreadFinished(CPooledThread* worker, const ThreadPoolWorkItem& item) override;

private:
    // Ends the queued tasks that will never run.
    void AbandonQueued();

    CThreadPool m_pool;
    CCriticalSection m_callbackLock;
    std::weak_ptr<ISyncThreadPoolCallback> m_callback;
};

// The pool, created on first use; null once the program has shut down.
CSyncThreadPool* GetSyncThreadPool();

}  // namespace qbsync
