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
// - A hand-written worker derives from CQBThread, keeps its own stop flag
//   and event and overrides RequestStop to raise them.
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

    CQBThread() = default;
    // Stops a running thread (waiting for it) and closes the handle.
    ~CQBThread() override;

    // Starts `function(argument)` on a new thread. A thread object may be
    // started again once its previous thread has ended. An empty name
    // becomes "CQBThread". False when the thread could not be created.
    bool Start(QBThreadFunction function, void* argument);

    // When the thread runs: asks it to stop (RequestStop), waits for it
    // without time-out, closes the handle and returns true. Called on the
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

protected:
    // Raises the stop flag and signals the stop event of a stoppable worker.
    virtual void RequestStop() {}

    // Reference-counted workers hold themselves for their thread's run:
    // taken by Start before the thread exists, dropped by the trampoline as
    // its very last use of the object.
    virtual void AddThreadReference() {}
    virtual void ReleaseThreadReference() {}

private:
    static DWORD Trampoline(void* self);
    DWORD RunGuarded();

    QBThreadFunction m_function = nullptr;
    void* m_argument = nullptr;
    CString m_name;
};

// A worker whose object is reference-counted (AddRef/Release of CRefCount).
// Its count starts at 0: take a reference (CRefCountPtr) before Start.
template <class T>
class CQBThreadRefCnt : public CQBThread, public CRefCount<T> {
protected:
    void AddThreadReference() override { this->AddRef(); }
    void ReleaseThreadReference() override { this->Release(); }
};

// The stoppable worker whose body is T::Run. The stop event is created
// auto-reset unless asked otherwise; it also serves to wake the worker for
// new work (Wake), without raising the stop flag.
template <class T, class Base = CQBThread>
class CQBSimpleThreadImpl : public Base {
public:
    explicit CQBSimpleThreadImpl(bool manualResetStopEvent = false)
        : m_hStopEvent(CreateEventW(nullptr, manualResetStopEvent ? TRUE : FALSE, FALSE, nullptr))
    {
    }
    ~CQBSimpleThreadImpl() override
    {
        this->Stop();
    }

    // Clears the stop flag and starts T::Run on a new thread.
    bool Start()
    {
        m_stopRequested.store(false, std::memory_order_release);
        return Base::Start(&ThreadProc, static_cast<T*>(this));
    }

    bool IsStopRequested() const { return m_stopRequested.load(std::memory_order_acquire); }
    HANDLE GetStopEvent() const { return m_hStopEvent.Get(); }
    // Signals the stop event without asking for a stop.
    void Wake()
    {
        if (m_hStopEvent.IsValid())
            SetEvent(m_hStopEvent.Get());
    }
    // Waits up to `milliseconds` for the stop event (a stop or a Wake);
    // returns IsStopRequested().
    bool WaitForStopEvent(DWORD milliseconds)
    {
        if (m_hStopEvent.IsValid())
            WaitForSingleObject(m_hStopEvent.Get(), milliseconds);
        return IsStopRequested();
    }

protected:
    void RequestStop() override
    {
        m_stopRequested.store(true, std::memory_order_release);
        Wake();
    }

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

    winx::CHandle m_hStopEvent;
    std::atomic<bool> m_stopRequested{false};
};
