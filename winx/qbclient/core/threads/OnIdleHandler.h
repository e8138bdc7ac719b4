#pragma once
// Idle-time calls: how worker threads hand work to the user-interface
// thread.
//
// A worker never touches windows or controllers itself. It packages the work
// as a COnIdleDPC (or a COnIdleLambda around a function object) and queues it
// with the idle handler; the user-interface thread runs the queued calls, one
// at a time and oldest first, the next time its message loop goes idle.
// Queuing wakes every thread that drains the queue (see COnIdleDrain), so a
// call runs promptly even when no other message arrives.

#include "qbclient/core/threads/DeferredProcCall.h"
#include "qbclient/core/lifetime/RefCount.h"
#include "qbclient/core/lifetime/Singleton.h"

#include "platform/String.h"
#include "platform/Sync.h"
#include "platform/Window.h"

#include <functional>
#include <map>
#include <mutex>

// A reference-counted idle-time call with a name for diagnostics. It is built
// with no reference; the idle handler holds one while the call is queued, so
// a call that nobody else keeps is deleted after its run. A producer that
// keeps the call beyond its run takes a reference of its own (AddRef) and
// gives it back with Release.
class COnIdleDPC : public CDeferredProcCall, public CRefCount<COnIdleDPC> {
public:
    explicit COnIdleDPC(CString name) : m_name(std::move(name)) {}

    using CRefCount<COnIdleDPC>::AddRef;
    // Drops one reference; the last one deletes the call.
    void Release() override { CRefCount<COnIdleDPC>::Release(); }

    CString GetName() const { return m_name; }

private:
    CString m_name;
};

// An idle-time call that runs a function object.
class COnIdleLambda : public COnIdleDPC {
public:
    // The name most lambda calls carry.
    static constexpr const char16_t* kGenericName = u"GenericLambdaProcedure";

    COnIdleLambda(CString name, std::function<void()> function)
        : COnIdleDPC(std::move(name)), m_function(std::move(function))
    {
    }
    explicit COnIdleLambda(std::function<void()> function) : COnIdleLambda(kGenericName, std::move(function)) {}

    void Execute() override
    {
        if (m_function)
            m_function();
    }

private:
    std::function<void()> m_function;
};

// The queue of idle-time calls, a process-wide controller
// (CSingletonT<COnIdleHandler>::Instance()). Calls still queued when it is
// destroyed are released without running.
class COnIdleHandler : public IDeferredProcCallListCallback {
public:
    COnIdleHandler();
    virtual ~COnIdleHandler();
    COnIdleHandler(const COnIdleHandler&) = delete;
    COnIdleHandler& operator=(const COnIdleHandler&) = delete;

    // Any thread: takes a reference on the call, appends it and wakes the
    // draining threads. Returns 0. A null call is ignored.
    int QueueDPC(COnIdleDPC* call);

    // Runs every queued call on the calling thread (the user-interface
    // thread), including calls queued while the drain runs.
    void ExecuteAll() { m_pending.ExecuteAll(); }

    size_t GetPendingCount() const { return m_pending.GetCount(); }

    // The threads whose message loops drain this queue; each is woken when a
    // call is queued. Registrations are counted per thread.
    void AddDrainingThread(DWORD threadId);
    void RemoveDrainingThread(DWORD threadId);

    void OnQueued(CDeferredProcCallList* list, CDeferredProcCall* call) override;
    void OnDequeued(CDeferredProcCallList* list, CDeferredProcCall* call) override;

private:
    CDeferredProcCallList m_pending;
    std::mutex m_drainersMutex;
    std::map<DWORD, int> m_drainers;  // thread id -> registrations
};

// Queues a call with the idle handler. After shutdown (no idle handler any
// more) the call is released without running, the refusal is logged, and the
// result is false.
bool QueueOnIdle(COnIdleDPC* call);
// Queues a function object as a COnIdleLambda.
bool QueueOnIdle(std::function<void()> function, CString name = COnIdleLambda::kGenericName);

// The idle handler of a message loop that drains the idle-time queue: built
// on a thread that runs a CMessageLoop, it adds itself to that loop and
// registers the thread to be woken whenever a call is queued; destruction
// undoes both. Each idle pass runs every queued call and asks for no further
// pass. With a skip event (a manual-reset event such as the program's
// terminating event), passes run nothing while that event is signalled.
class COnIdleDrain : public CIdleHandler {
public:
    explicit COnIdleDrain(HANDLE skipWhenSignalled = nullptr);
    ~COnIdleDrain();
    COnIdleDrain(const COnIdleDrain&) = delete;
    COnIdleDrain& operator=(const COnIdleDrain&) = delete;

    BOOL OnIdle() override;

private:
    HANDLE m_skipEvent;
    CMessageLoop* m_loop;
    DWORD m_threadId;
};
