#include "platform/Thread.h"

#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <optional>
#include <string>
#include <unordered_map>

namespace winx {
namespace {

thread_local const DWORD t_threadId = static_cast<DWORD>(gettid());
thread_local CString t_threadName;

// Each started thread gets a stack of its own for signal handlers, so that a
// crash handler still runs when the thread's own stack has overflowed.
class CAlternateSignalStack {
public:
    CAlternateSignalStack()
    {
        void* memory = ::mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED)
            return;
        stack_t stack{};
        stack.ss_sp = memory;
        stack.ss_size = kSize;
        if (::sigaltstack(&stack, nullptr) == 0)
            m_memory = memory;
        else
            ::munmap(memory, kSize);
    }
    ~CAlternateSignalStack()
    {
        if (!m_memory)
            return;
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        ::sigaltstack(&off, nullptr);
        ::munmap(m_memory, kSize);
    }
    CAlternateSignalStack(const CAlternateSignalStack&) = delete;
    CAlternateSignalStack& operator=(const CAlternateSignalStack&) = delete;

private:
    static constexpr size_t kSize = 64 * 1024;
    void* m_memory = nullptr;
};

// What every thread handle tells, whoever started the thread.
class CThreadHandleObject : public CWaitableObject {
public:
    virtual DWORD ThreadId() const = 0;
    virtual DWORD ExitCode() const = 0;
    // Lowers the suspend count; returns the previous one.
    virtual DWORD Resume() = 0;
};

// A thread started by CreateThread.
class CStartedThread final : public CThreadHandleObject {
public:
    CStartedThread(LPTHREAD_START_ROUTINE start, LPVOID parameter, bool suspended)
        : m_start(start), m_parameter(parameter), m_suspendCount(suspended ? 1 : 0)
    {
    }

    // The entry of the new thread; `holder` is a heap-held reference to the
    // object, handed over by CreateThread.
    static void* Entry(void* holder) noexcept;

    // Until the new thread has told its id.
    void WaitForThreadId()
    {
        StateLock lock = LockState();
        m_gate.wait(lock, [this] { return m_threadId.load() != 0; });
    }

    DWORD ThreadId() const override { return m_threadId.load(); }

    DWORD ExitCode() const override
    {
        StateLock lock = LockState();
        return m_ended ? m_exitCode : STILL_ACTIVE;
    }

    DWORD Resume() override
    {
        StateLock lock = LockState();
        const DWORD previous = m_suspendCount;
        if (previous > 0 && --m_suspendCount == 0)
            m_gate.notify_all();
        return previous;
    }

    bool IsSignalledFor(DWORD) const override { return m_ended; }

protected:
    void OnLastHandleClosed() override
    {
        // Nobody can resume the thread any more: let it end without running.
        StateLock lock = LockState();
        if (m_suspendCount > 0) {
            m_cancelled = true;
            m_gate.notify_all();
        }
    }

private:
    void Run();

    const LPTHREAD_START_ROUTINE m_start;
    const LPVOID m_parameter;
    std::atomic<DWORD> m_threadId{0};  // set once by the new thread
    // Guarded by the state lock.
    std::condition_variable m_gate;
    DWORD m_suspendCount;
    bool m_cancelled = false;
    bool m_ended = false;
    DWORD m_exitCode = STILL_ACTIVE;
};

// Started threads by id, for OpenThread.
class CStartedThreads {
public:
    static CStartedThreads& Instance()
    {
        static CStartedThreads& threads = *new CStartedThreads;  // outlives every thread
        return threads;
    }

    void Add(DWORD threadId, const std::shared_ptr<CStartedThread>& thread)
    {
        std::lock_guard lock(m_lock);
        m_threads[threadId] = thread;
    }

    void Remove(DWORD threadId)
    {
        std::lock_guard lock(m_lock);
        m_threads.erase(threadId);
    }

    std::shared_ptr<CStartedThread> Find(DWORD threadId)
    {
        std::lock_guard lock(m_lock);
        const auto found = m_threads.find(threadId);
        return found == m_threads.end() ? nullptr : found->second.lock();
    }

private:
    std::mutex m_lock;
    std::unordered_map<DWORD, std::weak_ptr<CStartedThread>> m_threads;
};

void* CStartedThread::Entry(void* holder) noexcept
{
    std::shared_ptr<CStartedThread> self;
    {
        std::unique_ptr<std::shared_ptr<CStartedThread>> owned(static_cast<std::shared_ptr<CStartedThread>*>(holder));
        self = std::move(*owned);
    }
    CStartedThreads::Instance().Add(GetCurrentThreadId(), self);
    const CAlternateSignalStack signalStack;
    self->Run();
    CStartedThreads::Instance().Remove(GetCurrentThreadId());
    return nullptr;
}

void CStartedThread::Run()
{
    bool cancelled = false;
    {
        StateLock lock = LockState();
        m_threadId = GetCurrentThreadId();
        m_gate.notify_all();
        m_gate.wait(lock, [this] { return m_suspendCount == 0 || m_cancelled; });
        cancelled = m_cancelled;
    }
    const DWORD exitCode = cancelled ? 0 : m_start(m_parameter);
    // Whoever sees the handle signalled must also see the thread's mutexes
    // abandoned.
    AbandonMutexesOfCurrentThread();
    StateLock lock = LockState();
    m_exitCode = exitCode;
    m_ended = true;
    WakeWaiters(lock);
}

// A thread of this process that CreateThread did not start (the main
// thread, a std::thread): its state is read from the system.
class CSystemThread final : public CThreadHandleObject {
public:
    explicit CSystemThread(DWORD threadId) : m_threadId(threadId) {}

    static bool Exists(DWORD threadId)
    {
        const std::string path = "/proc/self/task/" + std::to_string(threadId);
        return access(path.c_str(), F_OK) == 0;
    }

    DWORD ThreadId() const override { return m_threadId; }
    // The real exit code is not kept by the system; 0 once it has ended.
    DWORD ExitCode() const override { return Exists(m_threadId) ? STILL_ACTIVE : 0; }
    DWORD Resume() override { return 0; }
    bool IsSignalledFor(DWORD) const override { return !Exists(m_threadId); }
    bool NeedsPolling() const override { return true; }

private:
    const DWORD m_threadId;
};

std::shared_ptr<CThreadHandleObject> ThreadObject(HANDLE thread)
{
    auto object = GetHandleObjectAs<CThreadHandleObject>(thread);
    if (!object)
        SetLastError(ERROR_INVALID_HANDLE);
    return object;
}

// The id of the thread a handle stands for; 0 (with the last error set) when
// it is not a thread handle or its thread has ended.
DWORD RunningThreadId(HANDLE thread)
{
    if (thread == GetCurrentThread())
        return GetCurrentThreadId();
    const auto object = ThreadObject(thread);
    if (!object)
        return 0;
    if (object->ExitCode() != STILL_ACTIVE) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return object->ThreadId();
}

std::optional<int> NiceForPriority(int priority)
{
    switch (priority) {
    case THREAD_PRIORITY_IDLE: return 19;
    case THREAD_PRIORITY_LOWEST: return 10;
    case THREAD_PRIORITY_BELOW_NORMAL: return 5;
    case THREAD_PRIORITY_NORMAL: return 0;
    case THREAD_PRIORITY_ABOVE_NORMAL: return -5;
    case THREAD_PRIORITY_HIGHEST: return -10;
    case THREAD_PRIORITY_TIME_CRITICAL: return -20;
    default: return std::nullopt;
    }
}

int PriorityForNice(int nice)
{
    if (nice >= 15)
        return THREAD_PRIORITY_IDLE;
    if (nice >= 8)
        return THREAD_PRIORITY_LOWEST;
    if (nice >= 3)
        return THREAD_PRIORITY_BELOW_NORMAL;
    if (nice > -3)
        return THREAD_PRIORITY_NORMAL;
    if (nice > -8)
        return THREAD_PRIORITY_ABOVE_NORMAL;
    if (nice > -15)
        return THREAD_PRIORITY_HIGHEST;
    return THREAD_PRIORITY_TIME_CRITICAL;
}

}  // namespace

void SetCurrentThreadName(const CString& name)
{
    t_threadName = name;
    pthread_setname_np(pthread_self(), SystemThreadName(name).c_str());
}

CString GetCurrentThreadName()
{
    return t_threadName;
}

std::string SystemThreadName(const CString& name)
{
    constexpr size_t kMaxBytes = 15;
    std::string utf8 = name.ToUtf8();
    utf8.resize(std::min(utf8.find('\0'), utf8.size()));
    if (utf8.size() <= kMaxBytes)
        return utf8;
    size_t cut = kMaxBytes;
    while (cut > 0 && (static_cast<unsigned char>(utf8[cut]) & 0xC0) == 0x80)
        --cut;  // never split a character
    utf8.resize(cut);
    return utf8;
}

}  // namespace winx

HANDLE CreateThread(LPSECURITY_ATTRIBUTES /*security*/, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                    LPVOID parameter, DWORD creationFlags, DWORD* threadId)
{
    if (start == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto thread = std::make_shared<winx::CStartedThread>(start, parameter, (creationFlags & CREATE_SUSPENDED) != 0);

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    if (stackSize != 0) {
        const SIZE_T page = static_cast<SIZE_T>(sysconf(_SC_PAGESIZE));
        const SIZE_T size = std::max<SIZE_T>(stackSize, PTHREAD_STACK_MIN);
        pthread_attr_setstacksize(&attributes, (size + page - 1) / page * page);
    }
    auto holder = std::make_unique<std::shared_ptr<winx::CStartedThread>>(thread);
    pthread_t id;
    const int error = pthread_create(&id, &attributes, &winx::CStartedThread::Entry, holder.get());
    pthread_attr_destroy(&attributes);
    if (error != 0) {
        SetLastError(winx::Win32ErrorFromErrno(error));
        return nullptr;
    }
    holder.release();  // the new thread owns it now

    thread->WaitForThreadId();
    if (threadId != nullptr)
        *threadId = thread->ThreadId();
    return winx::CreateHandle(std::move(thread));
}

DWORD ResumeThread(HANDLE thread)
{
    if (thread == GetCurrentThread())
        return 0;
    const auto object = winx::ThreadObject(thread);
    return object ? object->Resume() : static_cast<DWORD>(-1);
}

BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode)
{
    if (exitCode == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (thread == GetCurrentThread()) {
        *exitCode = STILL_ACTIVE;
        return TRUE;
    }
    const auto object = winx::ThreadObject(thread);
    if (!object)
        return FALSE;
    *exitCode = object->ExitCode();
    return TRUE;
}

BOOL TerminateThread(HANDLE /*thread*/, DWORD /*exitCode*/)
{
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
}

HANDLE OpenThread(DWORD /*desiredAccess*/, BOOL /*inheritHandle*/, DWORD threadId)
{
    if (threadId != 0) {
        if (auto started = winx::CStartedThreads::Instance().Find(threadId))
            return winx::CreateHandle(std::move(started));
        if (winx::CSystemThread::Exists(threadId))
            return winx::CreateHandle(std::make_shared<winx::CSystemThread>(threadId));
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
}

HANDLE GetCurrentThread()
{
    return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-2));
}

DWORD GetCurrentThreadId()
{
    return winx::t_threadId;
}

DWORD GetCurrentProcessId()
{
    return static_cast<DWORD>(getpid());
}

BOOL SetThreadPriority(HANDLE thread, int priority)
{
    const std::optional<int> nice = winx::NiceForPriority(priority);
    if (!nice) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const DWORD threadId = winx::RunningThreadId(thread);
    if (threadId == 0)
        return FALSE;
    // A refused raise leaves the thread where it was: tolerated.
    setpriority(PRIO_PROCESS, static_cast<id_t>(threadId), *nice);
    return TRUE;
}

int GetThreadPriority(HANDLE thread)
{
    const DWORD threadId = winx::RunningThreadId(thread);
    if (threadId == 0)
        return THREAD_PRIORITY_ERROR_RETURN;
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(threadId));
    if (nice == -1 && errno != 0) {
        winx::SetLastErrorFromErrno();
        return THREAD_PRIORITY_ERROR_RETURN;
    }
    return winx::PriorityForNice(nice);
}
