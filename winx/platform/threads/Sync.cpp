#include "platform/Sync.h"

#include "platform/Thread.h"
#include "platform/threads/WaitPump.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace winx {

// ---------------------------------------------------------------------------
// The handle table

class CHandleTable {
public:
    static CHandleTable& Instance()
    {
        // Never destroyed: threads that outlive main and thread-exit hooks
        // may still close handles while static objects are torn down.
        static CHandleTable& table = *new CHandleTable;
        return table;
    }

    HANDLE Insert(std::shared_ptr<CKernelObject> object)
    {
        std::lock_guard lock(m_lock);
        const std::uintptr_t value = m_next;
        m_next += 4;
        ++object->m_handleCount;
        m_objects.emplace(value, std::move(object));
        return reinterpret_cast<HANDLE>(value);
    }

    std::shared_ptr<CKernelObject> Find(HANDLE handle)
    {
        std::lock_guard lock(m_lock);
        const auto found = m_objects.find(reinterpret_cast<std::uintptr_t>(handle));
        return found == m_objects.end() ? nullptr : found->second;
    }

    bool Close(HANDLE handle)
    {
        std::shared_ptr<CKernelObject> object;
        bool last = false;
        {
            std::lock_guard lock(m_lock);
            const auto found = m_objects.find(reinterpret_cast<std::uintptr_t>(handle));
            if (found == m_objects.end())
                return false;
            object = std::move(found->second);
            m_objects.erase(found);
            last = --object->m_handleCount == 0;
        }
        if (last)
            object->OnLastHandleClosed();
        return true;
    }

private:
    CHandleTable() = default;

    std::mutex m_lock;
    std::unordered_map<std::uintptr_t, std::shared_ptr<CKernelObject>> m_objects;
    // Handle values grow and are never reused; they stay clear of null,
    // INVALID_HANDLE_VALUE and the pseudo handles near it.
    std::uintptr_t m_next = 0x1000;
};

HANDLE CreateHandle(std::shared_ptr<CKernelObject> object)
{
    return CHandleTable::Instance().Insert(std::move(object));
}

std::shared_ptr<CKernelObject> GetHandleObject(HANDLE handle)
{
    return CHandleTable::Instance().Find(handle);
}

// ---------------------------------------------------------------------------
// Waitable objects and waits

class CWaiter {
public:
    std::condition_variable wake;
    // The waiting thread's pump, which it runs instead of sleeping.
    std::shared_ptr<IWaitPump> pump;
};

bool CWaitableObject::Acquire(DWORD /*threadId*/)
{
    return false;
}

CWaitableObject::StateLock CWaitableObject::LockState()
{
    static std::mutex& stateMutex = *new std::mutex;  // never destroyed, as the handle table
    return StateLock(stateMutex);
}

void CWaitableObject::WakeWaiters(const StateLock& /*lock*/)
{
    for (CWaiter* waiter : m_waiters) {
        waiter->wake.notify_all();
        if (waiter->pump)
            waiter->pump->Wake();
    }
}

// One call of WaitForMultipleObjects: the objects, and this thread's waiter
// registered on them while it sleeps.
class CWaitOperation {
public:
    explicit CWaitOperation(std::vector<std::shared_ptr<CWaitableObject>> objects)
        : m_objects(std::move(objects))
    {
        m_waiter.pump = ThreadWaitPump();
    }

    DWORD Run(bool waitAll, DWORD milliseconds)
    {
        using Clock = std::chrono::steady_clock;
        const DWORD threadId = GetCurrentThreadId();
        const bool endless = milliseconds == INFINITE;
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(endless ? 0 : milliseconds);
        const bool polling = std::any_of(m_objects.begin(), m_objects.end(),
                                         [](const auto& object) { return object->NeedsPolling(); });

        CWaitableObject::StateLock lock = CWaitableObject::LockState();
        for (;;) {
            if (const std::optional<DWORD> result = waitAll ? TakeAll(threadId) : TakeAny(threadId)) {
                Unregister();
                return *result;
            }
            const Clock::time_point now = Clock::now();
            if (!endless && now >= deadline) {
                Unregister();
                return WAIT_TIMEOUT;
            }
            Register();
            if (m_waiter.pump) {
                // A thread that serves a screen runs its events meanwhile.
                std::optional<Clock::time_point> until;
                if (!endless)
                    until = deadline;
                if (polling) {
                    const Clock::time_point poll = now + std::chrono::milliseconds(10);
                    until = until ? std::min(*until, poll) : poll;
                }
                lock.unlock();
                m_waiter.pump->Pump(until);
                lock.lock();
            } else if (polling) {
                const Clock::time_point poll = now + std::chrono::milliseconds(10);
                m_waiter.wake.wait_until(lock, endless ? poll : std::min(poll, deadline));
            } else if (endless) {
                m_waiter.wake.wait(lock);
            } else {
                m_waiter.wake.wait_until(lock, deadline);
            }
        }
    }

private:
    std::optional<DWORD> TakeAny(DWORD threadId)
    {
        for (size_t i = 0; i < m_objects.size(); ++i) {
            if (m_objects[i]->IsSignalledFor(threadId)) {
                const bool abandoned = m_objects[i]->Acquire(threadId);
                return static_cast<DWORD>((abandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + i);
            }
        }
        return std::nullopt;
    }

    std::optional<DWORD> TakeAll(DWORD threadId)
    {
        for (const auto& object : m_objects) {
            if (!object->IsSignalledFor(threadId))
                return std::nullopt;
        }
        std::optional<size_t> firstAbandoned;
        for (size_t i = 0; i < m_objects.size(); ++i) {
            if (m_objects[i]->Acquire(threadId) && !firstAbandoned)
                firstAbandoned = i;
        }
        return firstAbandoned ? static_cast<DWORD>(WAIT_ABANDONED_0 + *firstAbandoned) : WAIT_OBJECT_0;
    }

    void Register()
    {
        if (m_registered)
            return;
        for (const auto& object : m_objects)
            object->m_waiters.push_back(&m_waiter);
        m_registered = true;
    }

    void Unregister()
    {
        if (!m_registered)
            return;
        for (const auto& object : m_objects)
            std::erase(object->m_waiters, &m_waiter);
        m_registered = false;
    }

    std::vector<std::shared_ptr<CWaitableObject>> m_objects;
    CWaiter m_waiter;
    bool m_registered = false;
};

// ---------------------------------------------------------------------------
// Events

namespace {

class CEventObject final : public CWaitableObject {
public:
    CEventObject(bool manualReset, bool signalled) : m_manualReset(manualReset), m_signalled(signalled) {}

    bool IsSignalledFor(DWORD) const override { return m_signalled; }

    bool Acquire(DWORD) override
    {
        if (!m_manualReset)
            m_signalled = false;
        return false;
    }

    void Set()
    {
        StateLock lock = LockState();
        m_signalled = true;
        WakeWaiters(lock);
    }

    void Reset()
    {
        StateLock lock = LockState();
        m_signalled = false;
    }

private:
    const bool m_manualReset;
    bool m_signalled;  // guarded by the state lock
};

// ---------------------------------------------------------------------------
// Mutexes

class CMutexObject;

// The mutexes a thread owns, so that they can be abandoned when it ends.
// Only the owning thread touches its list.
class COwnedMutexes {
public:
    ~COwnedMutexes() { AbandonAll(); }

    void Add(const std::shared_ptr<CMutexObject>& mutex) { m_mutexes.push_back(mutex); }

    void Remove(const CMutexObject* mutex)
    {
        std::erase_if(m_mutexes, [mutex](const std::weak_ptr<CMutexObject>& owned) {
            const auto locked = owned.lock();
            return !locked || locked.get() == mutex;
        });
    }

    void AbandonAll();

private:
    std::vector<std::weak_ptr<CMutexObject>> m_mutexes;
};

thread_local COwnedMutexes t_ownedMutexes;

class CMutexObject final : public CWaitableObject {
public:
    bool IsSignalledFor(DWORD threadId) const override { return m_count == 0 || m_owner == threadId; }

    bool Acquire(DWORD threadId) override
    {
        if (m_count == 0) {
            m_owner = threadId;
            t_ownedMutexes.Add(std::static_pointer_cast<CMutexObject>(shared_from_this()));
        }
        ++m_count;
        const bool abandoned = m_abandoned;
        m_abandoned = false;
        return abandoned;
    }

    bool Release(DWORD threadId)
    {
        StateLock lock = LockState();
        if (m_count == 0 || m_owner != threadId)
            return false;
        if (--m_count == 0) {
            m_owner = 0;
            t_ownedMutexes.Remove(this);
            WakeWaiters(lock);
        }
        return true;
    }

    // The owning thread is ending while it holds the mutex.
    void Abandon(DWORD threadId)
    {
        StateLock lock = LockState();
        if (m_count == 0 || m_owner != threadId)
            return;
        m_owner = 0;
        m_count = 0;
        m_abandoned = true;
        WakeWaiters(lock);
    }

private:
    // All guarded by the state lock.
    DWORD m_owner = 0;
    DWORD m_count = 0;
    bool m_abandoned = false;
};

void COwnedMutexes::AbandonAll()
{
    const DWORD threadId = GetCurrentThreadId();
    std::vector<std::weak_ptr<CMutexObject>> owned;
    owned.swap(m_mutexes);
    for (const auto& weak : owned) {
        if (const auto mutex = weak.lock())
            mutex->Abandon(threadId);
    }
}

bool RefuseNamedObject(LPCWSTR name)
{
    // Named objects are shared between processes; that is the business of
    // the inter-process facility, which does not offer them yet.
    if (name == nullptr)
        return false;
    SetLastError(ERROR_NOT_SUPPORTED);
    return true;
}

}  // namespace

void AbandonMutexesOfCurrentThread()
{
    t_ownedMutexes.AbandonAll();
}

}  // namespace winx

using winx::CWaitableObject;

BOOL CloseHandle(HANDLE handle)
{
    if (handle == GetCurrentThread())
        return TRUE;
    if (!winx::CHandleTable::Instance().Close(handle)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES /*security*/, BOOL manualReset, BOOL initialState, LPCWSTR name)
{
    if (winx::RefuseNamedObject(name))
        return nullptr;
    return winx::CreateHandle(std::make_shared<winx::CEventObject>(manualReset != FALSE, initialState != FALSE));
}

BOOL SetEvent(HANDLE event)
{
    const auto object = winx::GetHandleObjectAs<winx::CEventObject>(event);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    object->Set();
    return TRUE;
}

BOOL ResetEvent(HANDLE event)
{
    const auto object = winx::GetHandleObjectAs<winx::CEventObject>(event);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    object->Reset();
    return TRUE;
}

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES /*security*/, BOOL initialOwner, LPCWSTR name)
{
    if (winx::RefuseNamedObject(name))
        return nullptr;
    auto mutex = std::make_shared<winx::CMutexObject>();
    if (initialOwner) {
        // No other thread can see the mutex yet, so taking it cannot block.
        winx::CWaitOperation({mutex}).Run(false, 0);
    }
    return winx::CreateHandle(std::move(mutex));
}

BOOL ReleaseMutex(HANDLE mutex)
{
    const auto object = winx::GetHandleObjectAs<winx::CMutexObject>(mutex);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!object->Release(GetCurrentThreadId())) {
        SetLastError(ERROR_NOT_OWNER);
        return FALSE;
    }
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds)
{
    return WaitForMultipleObjects(1, &handle, FALSE, milliseconds);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds)
{
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || handles == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    std::vector<std::shared_ptr<CWaitableObject>> objects;
    objects.reserve(count);
    std::unordered_set<const CWaitableObject*> seen;
    for (DWORD i = 0; i < count; ++i) {
        auto object = winx::GetHandleObjectAs<CWaitableObject>(handles[i]);
        if (!object) {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
        // Taking all of them at once has no meaning when one is there twice.
        if (waitAll && !seen.insert(object.get()).second) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return WAIT_FAILED;
        }
        objects.push_back(std::move(object));
    }
    return winx::CWaitOperation(std::move(objects)).Run(waitAll != FALSE, milliseconds);
}

DWORD WaitForSingleObjectEx(HANDLE handle, DWORD milliseconds, BOOL /*alertable*/)
{
    return WaitForSingleObject(handle, milliseconds);
}

DWORD WaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                               BOOL /*alertable*/)
{
    return WaitForMultipleObjects(count, handles, waitAll, milliseconds);
}

// ---------------------------------------------------------------------------
// Critical sections

void InitializeCriticalSection(LPCRITICAL_SECTION section)
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&section->mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

void DeleteCriticalSection(LPCRITICAL_SECTION section)
{
    pthread_mutex_destroy(&section->mutex);
}

void EnterCriticalSection(LPCRITICAL_SECTION section)
{
    pthread_mutex_lock(&section->mutex);
}

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section)
{
    return pthread_mutex_trylock(&section->mutex) == 0 ? TRUE : FALSE;
}

void LeaveCriticalSection(LPCRITICAL_SECTION section)
{
    pthread_mutex_unlock(&section->mutex);
}
