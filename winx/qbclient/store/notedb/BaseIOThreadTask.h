#pragma once
// CBaseIOThreadTask: one job for the background database I/O thread
// (BaseIOThread.h).
//
// A task is reference-counted. A caller that waits for it creates it (one
// reference), queues it with CBaseIOThread::AddTask and, when that succeeds,
// marks it waited for (MarkWaitedFor) and waits on its completion event with
// a bound; then it reads the result and releases its reference. The thread
// runs each task through Run and then Complete, which drops the queue's
// reference. A task whose caller has gone, or that meets a closed database,
// does not execute; a task completed while still queued (the queue emptied
// because the database closes) did not execute either. Either way the
// completion event is signalled, so a waiting caller is always woken.

#include "qbclient/core/lifetime/RefCount.h"

#include "platform/Handle.h"
#include "platform/Sync.h"
#include "platform/Types.h"

#include <atomic>

class CBaseIOThreadTask : public CRefCount<CBaseIOThreadTask> {
public:
    // 0 queued, 1 a caller waits for the result, 2 executed and succeeded,
    // 3 finished without executing, 4 executed and failed.
    enum State : LONG { Queued = 0, WaitedFor = 1, Done = 2, Cancelled = 3, Failed = 4 };

    CBaseIOThreadTask();
    ~CBaseIOThreadTask() override;
    CBaseIOThreadTask(const CBaseIOThreadTask&) = delete;
    CBaseIOThreadTask& operator=(const CBaseIOThreadTask&) = delete;

    // On the I/O thread: executes when someone besides the queue still
    // holds the task and the database is open (Done, or Failed also when
    // ExecuteTask throws), else Cancelled; signals the completion event.
    void Run();
    // Drops the queue's reference; a task that did not run (still queued or
    // waited for) becomes Cancelled first and its event is signalled.
    LONG Complete();

    State GetState() const { return static_cast<State>(m_state.load()); }
    HANDLE GetCompletionEvent() const { return m_completed.Get(); }
    // Queued becomes WaitedFor in one step, so that a task the I/O thread
    // finished meanwhile keeps its result; false then (the event is set).
    bool MarkWaitedFor();
    // Waits for completion (bounded); true when the task completed in time.
    bool WaitForCompletion(DWORD milliseconds) const;

protected:
    // The job itself, on the I/O thread with its own database connection;
    // true for success.
    virtual bool ExecuteTask() = 0;

private:
    void Finish(State state);

    std::atomic<LONG> m_state{Queued};
    winx::CHandle m_completed;
};
