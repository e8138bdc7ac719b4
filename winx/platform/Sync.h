#pragma once
// Kernel objects behind HANDLEs, waits, critical sections and interlocked
// operations.
//
// A HANDLE is a key into one process-wide handle table, never a pointer the
// caller may follow. Values are issued in increasing order and not reused, so
// a stale handle fails with ERROR_INVALID_HANDLE instead of reaching another
// object. The table holds a shared reference to each object; CloseHandle
// drops it, and an object lives on while a wait or a running thread still
// uses it.
//
// Other facilities plug their objects in by deriving from winx::CKernelObject
// (anything CloseHandle closes: files, mappings) or winx::CWaitableObject
// (anything WaitForSingleObject/WaitForMultipleObjects waits for: events,
// mutexes, threads) and handing them to winx::CreateHandle.
//
// Waits time out against the real monotonic clock, never the replaceable
// clock of Clock.h: a test that stops time must not make a real wait hang.

#include "platform/Error.h"
#include "platform/Types.h"

#include <pthread.h>

#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

using HANDLE = void*;
using PHANDLE = HANDLE*;
using LPHANDLE = HANDLE*;

inline const HANDLE INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(~std::uintptr_t(0));

// Security descriptors have no meaning here; every creation function takes
// null (anything else is ignored).
struct SECURITY_ATTRIBUTES;
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

inline constexpr DWORD WAIT_OBJECT_0 = 0;
inline constexpr DWORD WAIT_ABANDONED = 0x80;
inline constexpr DWORD WAIT_ABANDONED_0 = 0x80;
inline constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
inline constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;
// ReleaseMutex by a thread that does not own the mutex.
inline constexpr DWORD ERROR_NOT_OWNER = 288;

namespace winx {

// Anything a HANDLE can stand for.
class CKernelObject : public std::enable_shared_from_this<CKernelObject> {
public:
    CKernelObject() = default;
    virtual ~CKernelObject() = default;
    CKernelObject(const CKernelObject&) = delete;
    CKernelObject& operator=(const CKernelObject&) = delete;

protected:
    // Called once, outside the table's lock, when CloseHandle closed the last
    // handle to the object. References held elsewhere may keep the object
    // itself alive longer (a thread still running, a wait in progress).
    virtual void OnLastHandleClosed() {}

private:
    friend class CHandleTable;
    int m_handleCount = 0;  // guarded by the handle table's lock
};

// A new handle to the object (never null nor INVALID_HANDLE_VALUE).
HANDLE CreateHandle(std::shared_ptr<CKernelObject> object);

// The object behind a handle; null when the handle is not open.
std::shared_ptr<CKernelObject> GetHandleObject(HANDLE handle);

// The object behind a handle when it is of type T; null otherwise.
template <class T>
std::shared_ptr<T> GetHandleObjectAs(HANDLE handle)
{
    return std::dynamic_pointer_cast<T>(GetHandleObject(handle));
}

class CWaiter;

// An object that can be waited for. Its state lives under one process-wide
// lock, the state lock, so that a wait for several objects at once sees and
// takes them atomically. A derived class changes its state only while it
// holds the state lock, and then wakes the waiters:
//
//     auto lock = LockState();
//     m_signalled = true;
//     WakeWaiters(lock);
class CWaitableObject : public CKernelObject {
public:
    using StateLock = std::unique_lock<std::mutex>;

    // Whether a wait by the given thread would be satisfied now. Called with
    // the state lock held.
    virtual bool IsSignalledFor(DWORD threadId) const = 0;

    // Takes the object for the given thread after IsSignalledFor said yes
    // (an auto-reset event resets, a mutex becomes owned). Returns true when
    // the object was abandoned (a mutex whose owner ended). Called with the
    // state lock held.
    virtual bool Acquire(DWORD threadId);

    // Objects whose state changes without anyone calling WakeWaiters (state
    // read from the system) are polled while a wait runs.
    virtual bool NeedsPolling() const { return false; }

protected:
    static StateLock LockState();
    // Wakes every thread waiting for this object; they re-check its state.
    void WakeWaiters(const StateLock& lock);

private:
    friend class CWaitOperation;
    std::vector<CWaiter*> m_waiters;  // guarded by the state lock
};

// Abandons the mutexes that the calling thread still owns, so that their
// waiters get WAIT_ABANDONED. Every thread does this by itself on its way
// out; the thread facility calls it earlier, as soon as a start routine
// returns, so that a thread's mutexes are abandoned before its handle is
// signalled.
void AbandonMutexesOfCurrentThread();

}  // namespace winx

// Closes a handle of any kind. FALSE with ERROR_INVALID_HANDLE when it is
// not open. Closing a pseudo handle (GetCurrentThread) does nothing.
BOOL CloseHandle(HANDLE handle);

// Events. A named event is an object between processes; these are not
// supported here yet: a name gives null with ERROR_NOT_SUPPORTED.
HANDLE CreateEventW(LPSECURITY_ATTRIBUTES security, BOOL manualReset, BOOL initialState, LPCWSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

// Mutexes: recursive for their owner. A mutex whose owning thread ends while
// holding it is abandoned: the next wait that takes it gets WAIT_ABANDONED
// (it then owns the mutex). Named mutexes: as for events.
HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES security, BOOL initialOwner, LPCWSTR name);
BOOL ReleaseMutex(HANDLE mutex);

// Waits. A time-out of 0 only tests; INFINITE waits without end. Results:
// WAIT_OBJECT_0 + i (object i was signalled and taken; with waitAll, all),
// WAIT_ABANDONED_0 + i (object i was an abandoned mutex, now owned),
// WAIT_TIMEOUT, or WAIT_FAILED with the last error set (an invalid or
// non-waitable handle, more than MAXIMUM_WAIT_OBJECTS handles, the same
// object twice in a wait for all).
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);
// No asynchronous procedure calls are ever queued here, so an alertable wait
// is an ordinary wait.
DWORD WaitForSingleObjectEx(HANDLE handle, DWORD milliseconds, BOOL alertable);
DWORD WaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds, BOOL alertable);

// Critical sections: recursive, within the process. The struct is set up by
// InitializeCriticalSection and torn down by DeleteCriticalSection; it must
// not be copied or moved in between.
struct CRITICAL_SECTION {
    pthread_mutex_t mutex;
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;

void InitializeCriticalSection(LPCRITICAL_SECTION section);
void DeleteCriticalSection(LPCRITICAL_SECTION section);
void EnterCriticalSection(LPCRITICAL_SECTION section);
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section);
void LeaveCriticalSection(LPCRITICAL_SECTION section);

// A critical section that sets itself up and tears itself down. It is also
// a standard Lockable, so std::lock_guard and std::unique_lock take it.
class CCriticalSection {
public:
    CCriticalSection() { InitializeCriticalSection(&m_section); }
    ~CCriticalSection() { DeleteCriticalSection(&m_section); }
    CCriticalSection(const CCriticalSection&) = delete;
    CCriticalSection& operator=(const CCriticalSection&) = delete;

    void Enter() { EnterCriticalSection(&m_section); }
    bool TryEnter() { return TryEnterCriticalSection(&m_section) != FALSE; }
    void Leave() { LeaveCriticalSection(&m_section); }

    void lock() { Enter(); }
    bool try_lock() { return TryEnter(); }
    void unlock() { Leave(); }

    LPCRITICAL_SECTION Get() { return &m_section; }

private:
    CRITICAL_SECTION m_section;
};

// Holds a critical section for the lifetime of the scope.
class CCriticalSectionScope {
public:
    explicit CCriticalSectionScope(CCriticalSection& section) : m_section(section) { m_section.Enter(); }
    ~CCriticalSectionScope() { m_section.Leave(); }
    CCriticalSectionScope(const CCriticalSectionScope&) = delete;
    CCriticalSectionScope& operator=(const CCriticalSectionScope&) = delete;

private:
    CCriticalSection& m_section;
};

// Interlocked operations: sequentially consistent, each returns what its
// Windows namesake returns (Increment, Decrement and Add the new value; the
// Exchange forms the old value).
inline LONG InterlockedIncrement(volatile LONG* target) { return __atomic_add_fetch(target, 1, __ATOMIC_SEQ_CST); }
inline LONG InterlockedDecrement(volatile LONG* target) { return __atomic_sub_fetch(target, 1, __ATOMIC_SEQ_CST); }
inline LONG InterlockedAdd(volatile LONG* target, LONG value) { return __atomic_add_fetch(target, value, __ATOMIC_SEQ_CST); }
inline LONG InterlockedExchangeAdd(volatile LONG* target, LONG value) { return __atomic_fetch_add(target, value, __ATOMIC_SEQ_CST); }
inline LONG InterlockedExchange(volatile LONG* target, LONG value) { return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST); }
inline LONG InterlockedCompareExchange(volatile LONG* target, LONG exchange, LONG comparand)
{
    __atomic_compare_exchange_n(target, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand;
}
inline LONG InterlockedOr(volatile LONG* target, LONG value) { return __atomic_fetch_or(target, value, __ATOMIC_SEQ_CST); }
inline LONG InterlockedAnd(volatile LONG* target, LONG value) { return __atomic_fetch_and(target, value, __ATOMIC_SEQ_CST); }

inline LONGLONG InterlockedIncrement64(volatile LONGLONG* target) { return __atomic_add_fetch(target, 1, __ATOMIC_SEQ_CST); }
inline LONGLONG InterlockedDecrement64(volatile LONGLONG* target) { return __atomic_sub_fetch(target, 1, __ATOMIC_SEQ_CST); }
inline LONGLONG InterlockedAdd64(volatile LONGLONG* target, LONGLONG value) { return __atomic_add_fetch(target, value, __ATOMIC_SEQ_CST); }
inline LONGLONG InterlockedExchangeAdd64(volatile LONGLONG* target, LONGLONG value) { return __atomic_fetch_add(target, value, __ATOMIC_SEQ_CST); }
inline LONGLONG InterlockedExchange64(volatile LONGLONG* target, LONGLONG value) { return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST); }
inline LONGLONG InterlockedCompareExchange64(volatile LONGLONG* target, LONGLONG exchange, LONGLONG comparand)
{
    __atomic_compare_exchange_n(target, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand;
}

template <class T>
inline T* InterlockedExchangePointer(T* volatile* target, std::type_identity_t<T*> value)
{
    return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
template <class T>
inline T* InterlockedCompareExchangePointer(T* volatile* target, std::type_identity_t<T*> exchange,
                                             std::type_identity_t<T*> comparand)
{
    __atomic_compare_exchange_n(target, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand;
}
