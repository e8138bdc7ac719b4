#pragma once
// The shape of the on-demand workers of single notes (the instant note
// sync, the edit locks, the note viewers): started by the first piece of
// work, woken for each further one, waiting 1000 ms at a time, and ending
// by itself after a spell without work.
//
// A worker must never end while work waits for it. The decision to end is
// therefore taken under the worker's queue lock with the queue empty, and
// marks the worker as ending there; work added after that point finds the
// mark and restarts the worker (after the ending thread is gone). Starts
// are serialised, so two threads adding work at once start one worker.

#include "qbclient/core/threads/QBThread.h"

#include "platform/Clock.h"
#include "platform/Handle.h"
#include "platform/String.h"
#include "platform/Types.h"

#include <atomic>
#include <mutex>

namespace qbsync {

class CIdleExitThread : public CQBSimpleThreadImpl<CIdleExitThread> {
public:
    static constexpr DWORD kWaitMs = 1000;

    explicit CIdleExitThread(const char16_t* name);
    ~CIdleExitThread() override;

    // Wakes the worker, or starts it when none runs or the running one is
    // ending. False when a needed thread could not be created (the work
    // stays queued for the next call).
    bool EnsureRunning();
    // Stops the worker and waits for it.
    void StopWorker();
    // Waits (real time, at most `milliseconds`) until the worker has run
    // everything queued; true when it has.
    bool WaitUntilDrained(DWORD milliseconds);

    // The thread body (CQBSimpleThreadImpl).
    DWORD Run();

protected:
    // The log lines of one worker.
    struct LogTexts {
        const char16_t* start;        // no argument
        const char16_t* startFailed;  // the system's error text
        const char16_t* starting;     // the thread id
        const char16_t* exiting;      // no argument
        const char16_t* finished;     // the thread id
    };
    virtual const LogTexts& GetLogTexts() const = 0;
    // Milliseconds without work after which the worker ends.
    virtual DWORD IdleLimitMs() const = 0;
    // Called under m_queueLock: work is waiting.
    virtual bool HasQueuedWorkLocked() const = 0;
    // One round: everything queued is run.
    virtual void RunQueuedWork() = 0;
    // Further conditions of the loop (the database open, ...).
    virtual bool CanContinue() const { return true; }
    // Before a round: true when the round should only wait (a full sync is
    // running).
    virtual bool ShouldHoldBack() { return false; }
    // Whether the idle limit counts: false keeps the worker alive (queued
    // work not due yet).
    virtual bool MayEndWhenIdle() const { return true; }

    // Work was done now.
    void TouchActivity() { m_lastWorkTick.store(GetTickCount()); }
    // Called under m_queueLock when work was queued.
    void OnWorkQueuedLocked() { ResetEvent(m_drainedEvent.Get()); }
    static bool IsTerminating();

    mutable std::mutex m_queueLock;

private:
    bool StartLocked();

    std::mutex m_startLock;
    // Set while nothing is queued or running.
    winx::CHandle m_drainedEvent;
    std::atomic<bool> m_ending{false};
    std::atomic<DWORD> m_lastWorkTick{0};
};

}  // namespace qbsync
