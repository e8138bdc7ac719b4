#pragma once
// Work packaged to run later, and the locked list such work waits in.
//
// The same list type serves two queues: the at-exit list (entries put at the
// front, so the newest runs first) and the idle-time queue (entries appended,
// so the oldest runs first). Either way a drain takes entries from the front
// one at a time and runs each outside the list's lock, so a running call may
// queue further calls; those run in the same drain.

#include "platform/Sync.h"

#include <cstddef>
#include <deque>

// One action to perform later. Release gives the list's hold back: the base
// form deletes the object, reference-counted calls drop one reference.
class CDeferredProcCall {
public:
    CDeferredProcCall() = default;
    CDeferredProcCall(const CDeferredProcCall&) = delete;
    CDeferredProcCall& operator=(const CDeferredProcCall&) = delete;
    virtual ~CDeferredProcCall() = default;

    virtual void Execute() = 0;
    virtual void Release() { delete this; }
};

class CDeferredProcCallList;

// Told of every call that goes into and comes out of a list.
class IDeferredProcCallListCallback {
public:
    // Before the call is put in.
    virtual void OnQueued(CDeferredProcCallList* list, CDeferredProcCall* call) = 0;
    // After the call was taken out, before it runs.
    virtual void OnDequeued(CDeferredProcCallList* list, CDeferredProcCall* call) = 0;

protected:
    ~IDeferredProcCallListCallback() = default;
};

class CDeferredProcCallList {
public:
    // `observer` is optional and not owned; `next` links the list to the
    // one that was current before it (only the at-exit lists form a chain).
    explicit CDeferredProcCallList(IDeferredProcCallListCallback* observer = nullptr,
                                   CDeferredProcCallList* next = nullptr);
    // Releases every call still in the list without running it.
    ~CDeferredProcCallList();
    CDeferredProcCallList(const CDeferredProcCallList&) = delete;
    CDeferredProcCallList& operator=(const CDeferredProcCallList&) = delete;

    // Both tell the observer first, then put the call in under the lock. The
    // list takes over the caller's hold on the call. A null call is ignored.
    void InsertFront(CDeferredProcCall* call);
    void Append(CDeferredProcCall* call);

    // Runs calls from the front until the list is empty: each is taken out
    // under the lock, then, outside it, the observer is told, the call runs
    // and is released. A call that throws is still released; the exception
    // goes on to the caller and the rest stays queued.
    void ExecuteAll();

    // Releases every queued call without running it.
    void ReleaseAll();

    size_t GetCount() const;
    CDeferredProcCallList* GetNext() const { return m_next; }
    IDeferredProcCallListCallback* GetObserver() const { return m_observer; }

private:
    CDeferredProcCall* TakeFront();

    std::deque<CDeferredProcCall*> m_entries;  // guarded by m_lock
    IDeferredProcCallListCallback* const m_observer;
    mutable CCriticalSection m_lock;
    CDeferredProcCallList* const m_next;
};
