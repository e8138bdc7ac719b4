#pragma once
// Fetching the service profiles off the user-interface thread.
//
// A loader request names the bootstrap server to ask and the language to
// send, and receives the profile list. The loader thread
// ("bootstrapInfoLoaderThread") serves its queue one request at a time, in
// the order they came: from the override file ".bootstrap" of the
// databases folder while one is present and valid, otherwise from the user
// store (getCLBootstrapInfo) through a connection of its own, without a
// token and with the short time-outs. A finished request goes to its
// caller's callback or, without one, to the thread's owner; then its done
// event is signalled. The thread starts with the first request and ends by
// itself once it has had nothing to do for kIdleExitMs.
//
// Ownership: requests are reference-counted (atomic); the queue, the thread
// while it serves one, the owner's current request and a waiting caller
// each hold a reference.
// Threads: AddDelegate from any thread; callbacks and the owner's handler
// run on the loader thread. The queue lock is never held while a callback
// runs, so a caller may hold its own lock while it queues.

#include "qbclient/api/clients/UserStoreClient.h"
#include "qbclient/api/orbis/Types_types.h"

#include "qbclient/store/account/BootstrapProfiles.h"

#include "qbclient/core/lifetime/RefCount.h"
#include "qbclient/core/threads/QBThread.h"

#include "platform/Handle.h"
#include "platform/String.h"

#include <atomic>
#include <deque>
#include <mutex>

class CBootstrapControllerLoaderDelegate;

// Replaces the profiles with those of a service answer, in order, with the
// first one active. Each flag is copied only when the answer sets it; flags
// the service has no field for stay false.
void AssignFromOrbis(CBootstrapProfiles& profiles, const quillbox::orbis::BootstrapInfo& info);

// What a request asks; reference-counted, deleted by its last holder.
class CBootstrapLoaderDelegate : public CRefCount<CBootstrapLoaderDelegate> {
public:
    CBootstrapLoaderDelegate(const CString& address, const CString& language)
        : m_address(address), m_language(language)
    {
    }

    const CString& GetAddress() const { return m_address; }
    const CString& GetLanguage() const { return m_language; }
    // Written by the loader thread only; read by others after the done event
    // or under the owner's lock once the request is no longer served.
    CBootstrapProfiles& GetResult() { return m_result; }

    // "none" for 0, "timeout" for 1 and 2, else "code=%x".
    static CString GetErrorText(int status);

private:
    const CString m_address;
    const CString m_language;
    CBootstrapProfiles m_result;
};

// The one operation of a waiting caller, called on the loader thread when
// its request has ended (before the done event is signalled).
class IBootstrapControllerLoaderDelegateCallback {
public:
    virtual void OnLoaderDelegateFinished(CBootstrapControllerLoaderDelegate& request) = 0;

protected:
    ~IBootstrapControllerLoaderDelegateCallback() = default;
};

class CBootstrapControllerLoaderDelegate : public CBootstrapLoaderDelegate {
public:
    enum Status : int { kSucceeded = 0, kCallerGaveUp = 1, kFailed = 2 };

    CBootstrapControllerLoaderDelegate(const CString& address, const CString& language,
                                       IBootstrapControllerLoaderDelegateCallback* callback);
    ~CBootstrapControllerLoaderDelegate() override;

    // The request's end; each reports to the callback (or `owner` without
    // one) and then signals the done event. A request that succeeds after
    // its caller gave up reads as succeeded: its result is still good, and
    // the owner adopts it as it does any request without caller.
    void OnLoadSucceeded(IBootstrapControllerLoaderDelegateCallback& owner);
    void OnLoadFailed(IBootstrapControllerLoaderDelegateCallback& owner);

    // A waiting caller gives up: status 1, and its callback, when the
    // request carries it, is detached. Once it returns that callback is not
    // running and will not be called; never call it from inside a callback.
    void GiveUp(const IBootstrapControllerLoaderDelegateCallback* callback);

    int GetStatus() const { return m_status.load(); }
    HANDLE GetDoneEvent() const { return m_doneEvent.Get(); }

private:
    void Finish(IBootstrapControllerLoaderDelegateCallback& owner);

    winx::CHandle m_doneEvent;
    std::atomic<int> m_status{kSucceeded};
    // Guards the callback pointer and is held while the callback runs.
    std::mutex m_callbackLock;
    IBootstrapControllerLoaderDelegateCallback* m_callback;
};

// The user-store call of one request.
class CBootstrapLoaderUserStoreClientDelegate : public qbsync::CUserStoreClientDelegate {
public:
    // `result` must outlive the run.
    CBootstrapLoaderUserStoreClientDelegate(const CString& language, CBootstrapProfiles& result)
        : m_language(language), m_result(result)
    {
    }
    bool Execute(qbsync::CUserStoreClient& client) override;

private:
    const CString m_language;
    CBootstrapProfiles& m_result;
};

class CBootstrapLoaderThread : public CQBThread {
public:
    static constexpr DWORD kIdleExitMs = 5000;
    static constexpr DWORD kWakeWaitMs = 1000;

    // Requests without callback are reported to `owner`, which outlives
    // the thread.
    explicit CBootstrapLoaderThread(IBootstrapControllerLoaderDelegateCallback& owner);
    ~CBootstrapLoaderThread() override;

    // Queues the request (one reference) and wakes the thread, or starts it
    // when it does not run.
    void AddDelegate(CBootstrapControllerLoaderDelegate* request);
    // Stops the thread and drops the queued requests without serving them.
    void StopAndClear();

    // One list: the override file, else the service at `address`. True when
    // `result` holds the profiles.
    static bool LoadBootstrapInfo(CBootstrapProfiles& result, const CString& address, const CString& language);
    // The profiles of ".bootstrap" in the databases folder; false when the
    // file is missing, too large, not a regular file or no valid list.
    static bool LoadBootstrapOverride(CBootstrapProfiles& result);
    static CString GetOverridePath();

private:
    static DWORD ThreadProc(void* self);
    DWORD Run();

    IBootstrapControllerLoaderDelegateCallback& m_owner;
    std::mutex m_queueLock;
    std::deque<CRefCountPtr<CBootstrapControllerLoaderDelegate>> m_queue;
    // Set under the queue lock when the thread starts; cleared by the thread
    // under the same lock when it decides to end with an empty queue.
    bool m_serving = false;
};
