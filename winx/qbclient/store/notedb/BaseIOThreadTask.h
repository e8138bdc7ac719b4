#pragma once
// CBaseIOThreadTask: one job for the background database I/O thread
// (BaseIOThread.h).
//
// A task is reference-counted. A caller that waits for it creates it (one
// reference), queues it with CBaseIOThread::AddTask and, when that succeeds,
// marks it waited for and waits on its completion event; then it reads the
// result and releases its reference. The thread runs each task through
// Execute and then Release. A task whose caller has gone, or that meets a
// closed database, does not run its work; a task released while still
// queued (the queue emptied because the database closes) counts as
// cancelled. Either way the completion event is signalled, so a waiting
// caller is always woken.

#include "qbclient/core/lifetime/RefCount.h"

#include "platform/Handle.h"
#include "platform/Sync.h"
#include "platform/Types.h"

#include <atomic>

class CBaseIOThreadTask : public CRefCount<CBaseIOThreadTask> {
public:
    enum State : LONG { Queued = 1, Done = 2, Cancelled = 3, Failed = 4 };

    CBaseIOThreadTask();
    ~CBaseIOThreadTask() override;
    CBaseIOThreadTask(const CBaseIOThreadTask&) = delete;
    CBaseIOThreadTask& operator=(const CBaseIOThreadTask&) = delete;

    // On the I/O thread: runs Work when the caller still holds a reference
    // and the database is open (Done or Failed), else Cancelled; signals the
    // completion event.
    void Execute();
    // Gives up one reference; a task still queued becomes Cancelled first,
    // and its completion event is signalled.
    LONG Release();

    State GetState() const { return static_cast<State>(m_state.load()); }
    HANDLE GetCompletionEvent() const { return m_completed.Get(); }
    bool IsWaitedFor() const { return m_waitedFor.load(); }
    void SetWaitedFor() { m_waitedFor.store(true); }
    // Waits for completion (bounded); true when the task completed in time.
    bool WaitForCompletion(DWORD milliseconds) const;

protected:
    // The job itself, on the I/O thread with its own database connection.
    virtual bool Work() = 0;

private:
    void Complete(State state);

    std::atomic<LONG> m_state{Queued};
    winx::CHandle m_completed;
    std::atomic<bool> m_waitedFor{false};
};
