#pragma once
// The worker-thread base every long-lived worker of the program derives from.
//
// CThread owns the system thread's handle and id. CQBThread adds the thread
// function, its argument and a name, and starts every worker through one
// trampoline that names the thread, tells the process-wide thread observer
// (QBThreadCallback.h) of its start and end, and catches whatever escapes
// the work: an exception is logged and ends only that thread, never the
// process.
//
// Three shapes sit on it:
// - CQBSimpleThreadImpl<T>: the usual stoppable worker. T derives from it,
//   names itself in its constructor and gives its body as a member
//   `DWORD Run()` (or `void Run()`). Run checks IsStopRequested() at the top
//   of each round and waits on the stop event between rounds
//   (WaitForStopEvent), so Stop() returns once the current round ends:
//
//       class CNoteSaver : public CQBSimpleThreadImpl<CNoteSaver> {
//       public:
//           CNoteSaver() { SetName(u"noteSaver"); }
//           ~CNoteSaver() { Stop(); }  // before the members Run uses go
//           DWORD Run()
//           {
//               while (!IsStopRequested()) {
//                   SaveOne();
//                   WaitForStopEvent(1000);
//               }
//               return 0;
//           }
//       };
//
// - CQBThreadRefCnt<T>: a reference-counted worker shared by its owners; its
//   own thread holds a reference while it runs, so the object lives until
//   both its owners and its thread have let it go.
// - A hand-written worker derives from CQBThread and gives its thread
//   function the same loop: IsStopRequested() at the top of each round,
//   WaitForStopEvent (or a wait that includes GetStopEvent()) between rounds.
//   A worker that also blocks elsewhere (a socket, a condition variable)
//   overrides RequestStop to wake that too.
//
// The stop flag and stop event belong to CQBThread itself, so every stop,
// the destructor's included, reaches the worker without a virtual call: a
// worker whose owner forgot to stop it is still told to stop when the base
// is destroyed. The destructor's wait is bounded (kDestructorStopWaitMs);
// a worker that outlasts it is logged and left running.
//
// Start, Stop and the destructor are called by the owner; the name is set
// before Start, or later only on the worker's own thread.

#include "qbclient/core/lifetime/RefCount.h"

#include "platform/Handle.h"
#include "platform/String.h"
#include "platform/Sync.h"
#include "platform/Thread.h"

#include <atomic>
#include <type_traits>

// The system thread of a worker.
class CThread {
public:
    CThread() = default;
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;
    // Closes the handle; the thread itself is not waited for here.
    virtual ~CThread();

    // A thread cannot be killed safely in this process (its locks, heap and
    // C++ state would be left broken): the call is logged and refused, and
    // the thread and its handle stay as they are.
    virtual void Terminate(DWORD exitCode);

    HANDLE GetHandle() const { return m_hThread.load(std::memory_order_acquire); }
    DWORD GetThreadId() const { return m_threadId.load(std::memory_order_acquire); }

protected:
    // Takes the handle out of the object and closes it when it was owned;
    // a concurrent Stop and destructor close it once.
    void CloseThreadHandle();

    std::atomic<HANDLE> m_hThread{nullptr};
    std::atomic<DWORD> m_threadId{0};
};

using QBThreadFunction = DWORD (*)(void* argument);

class CQBThread : public CThread {
public:
    // The exit code of a thread whose work ended by an exception.
    static constexpr DWORD kFailedExitCode = 0xFFFFFFFF;

    // How long the destructor waits for a running thread to stop.
    static constexpr DWORD kDestructorStopWaitMs = 10000;

    // The stop event is auto-reset unless asked otherwise; it also serves
    // to wake the worker for new work (Wake), without raising the stop flag.
    explicit CQBThread(bool manualResetStopEvent = false);
    // Signals a running thread to stop, waits for it up to
    // kDestructorStopWaitMs, and closes the handle and the stop event.
    ~CQBThread() override;

    // Starts `function(argument)` on a new thread. A thread object may be
    // started again once its previous thread has ended. An empty name
    // becomes "CQBThread". False when the thread could not be created.
    bool Start(QBThreadFunction function, void* argument);

    // When the thread runs: asks it to stop (the stop flag and event, then
    // RequestStop), waits for it without time-out, closes the handle and
    // returns true. Called on the
    // thread itself it only asks (true) and keeps the handle, so that the
    // owner can still wait for the end. Otherwise false (the handle of an
    // ended thread stays until the next Start or the destructor).
    bool Stop();

    // A thread was started and has not ended.
    bool IsRunning() const;
    // The caller is this object's thread.
    bool IsCurrentThread() const;

    const CString& GetName() const { return m_name; }
    void SetName(const CString& name) { m_name = name; }

    // A stop was asked for since the last Start.
    bool IsStopRequested() const { return m_stopRequested.load(std::memory_order_acquire); }
    HANDLE GetStopEvent() const { return m_hStopEvent.Get(); }
    // Signals the stop event without asking for a stop.
    void Wake();
    // Waits up to `milliseconds` for the stop event (a stop or a Wake);
    // returns IsStopRequested().
    bool WaitForStopEvent(DWORD milliseconds);

protected:
    // Wakes what else a worker may block on; the stop flag and event are
    // already raised when it is called.
    virtual void RequestStop() {}

    // Reference-counted workers hold themselves for their thread's run:
    // taken by Start before the thread exists, dropped by the trampoline as
    // its very last use of the object.
    virtual void AddThreadReference() {}
    virtual void ReleaseThreadReference() {}

private:
    static DWORD Trampoline(void* self);
    DWORD RunGuarded();
    // Raises the stop flag and signals the stop event; never virtual, so
    // that the destructor reaches the worker too.
    void SignalStop();

    QBThreadFunction m_function = nullptr;
    void* m_argument = nullptr;
    CString m_name;
    winx::CHandle m_hStopEvent;
    std::atomic<bool> m_stopRequested{false};
};

// A worker whose object is reference-counted (AddRef/Release of CRefCount).
// Its count starts at 0: take a reference (CRefCountPtr) before Start.
template <class T>
class CQBThreadRefCnt : public CQBThread, public CRefCount<T> {
protected:
    void AddThreadReference() override { this->AddRef(); }
    void ReleaseThreadReference() override { this->Release(); }
};

// The stoppable worker whose body is T::Run, on the stop flag and stop
// event of CQBThread.
template <class T, class Base = CQBThread>
class CQBSimpleThreadImpl : public Base {
public:
    explicit CQBSimpleThreadImpl(bool manualResetStopEvent = false) : Base(manualResetStopEvent) {}

    // Clears the stop flag and starts T::Run on a new thread.
    bool Start() { return Base::Start(&ThreadProc, static_cast<T*>(this)); }

private:
    static DWORD ThreadProc(void* self)
    {
        T* worker = static_cast<T*>(self);
        if constexpr (std::is_void_v<decltype(worker->Run())>) {
            worker->Run();
            return 0;
        } else {
            return static_cast<DWORD>(worker->Run());
        }
    }
};
