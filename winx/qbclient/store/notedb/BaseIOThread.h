#pragma once
// CBaseIOThread: the one background thread ("baseIOThread") that runs short
// database jobs for the user interface on a connection of its own.
//
// Tasks (BaseIOThreadTask.h) run one at a time in the order they were
// queued. The thread starts with the first task, stays while the database
// is open (waking once a second when idle), and is stopped when the
// database closes (it listens for OnBaseClosing); the next task starts it
// again. No task is taken while the database is being closed.

#include "qbclient/store/notedb/BaseIOThreadTask.h"
#include "qbclient/store/items/BaseNotificationListener.h"

#include "qbclient/core/threads/QBThread.h"
#include "qbclient/core/lifetime/Singleton.h"

#include "platform/Handle.h"
#include "platform/Sync.h"
#include "platform/Types.h"

#include <atomic>
#include <deque>
#include <mutex>

class CBaseIOThread : public CSingletonT<CBaseIOThread>, public IBaseNotificationListener {
public:
    // How long Stop waits for a running task before it gives up waiting.
    static constexpr DWORD kDefaultStopTimeoutMs = 10000;

    // Registers with the database controller as "BaseIOThread" for the
    // opened and closing notifications.
    CBaseIOThread();
    virtual ~CBaseIOThread();
    CBaseIOThread(const CBaseIOThread&) = delete;
    CBaseIOThread& operator=(const CBaseIOThread&) = delete;

    // Any thread: queues the task (taking a reference) and makes sure the
    // thread runs. False, queuing nothing, while the database is being
    // closed; false, the task staying queued, when no thread could start.
    bool AddTask(CBaseIOThreadTask* task);

    // Releases the queued tasks (their waiters learn they were cancelled),
    // then lets the running task finish and ends the thread. The wait is
    // bounded: a task that does not finish in time is logged and left to
    // end on its own.
    void Stop();
    void OnBaseClosing() override { Stop(); }

    // The thread body.
    DWORD Run();

    bool IsRunning() const { return m_thread.IsRunning(); }
    DWORD GetThreadId() const { return m_thread.GetThreadId(); }
    size_t GetQueueCount() const;
    void SetStopTimeout(DWORD milliseconds) { m_stopTimeoutMs.store(milliseconds); }

private:
    static DWORD ThreadProc(void* self);
    // Runs the queue until it is empty and a stop or the application's end
    // is asked for.
    void Serve();
    // Under the queue lock: releases every queued task in queue order.
    void ReleaseQueued();
    // Under both locks: starts a new thread.
    bool StartThread();

    CQBThread m_thread;
    std::atomic<bool> m_stopThread{false};
    winx::CHandle m_wakeEvent;
    std::deque<CBaseIOThreadTask*> m_queue;  // each entry holds a reference
    mutable CCriticalSection m_queueLock;    // never held while a task runs
    // Under the queue lock: a thread runs and will look at the queue again
    // before it ends (it decides to end under the lock, on an empty queue).
    bool m_threadActive = false;
    // Serialises starting and stopping threads; taken before the queue lock.
    std::mutex m_lifecycleLock;
    std::atomic<DWORD> m_stopTimeoutMs{kDefaultStopTimeoutMs};
};
