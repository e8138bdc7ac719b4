#include "qbclient/core/threads/QBThread.h"

#include "qbclient/core/diagnostics/Logger.h"
#include "qbclient/core/threads/QBThreadCallback.h"
#include "qbclient/core/threads/ThreadName.h"

#include <cxxabi.h>

#include <exception>
#include <memory>

namespace {

constexpr const char16_t* kDefaultThreadName = u"CQBThread";

bool IsStillActive(HANDLE thread)
{
    DWORD exitCode = 0;
    return thread && GetExitCodeThread(thread, &exitCode) && exitCode == STILL_ACTIVE;
}

void LogEscapedException(DWORD threadId, const CString& name, const char* what)
{
    qb::ProcessLogger().Error(u"CQBThread: thread [0x%x] %s ended by an unhandled exception: %hs\n", threadId,
                              name.GetString(), what);
}

}  // namespace

CThread::~CThread()
{
    CloseThreadHandle();
}

void CThread::Terminate(DWORD exitCode)
{
    const HANDLE thread = GetHandle();
    if (!thread)
        return;
    if (!TerminateThread(thread, exitCode)) {
        qb::ProcessLogger().Warning(u"CThread::Terminate: thread [0x%x] cannot be terminated, left running\n",
                                    GetThreadId());
        return;
    }
    CloseThreadHandle();
}

void CThread::CloseThreadHandle()
{
    const HANDLE old = m_hThread.exchange(nullptr, std::memory_order_acq_rel);
    if (old && m_threadId.load(std::memory_order_acquire) != 0) {
        m_threadId.store(0, std::memory_order_release);
        CloseHandle(old);
    }
}

CQBThread::CQBThread(bool manualResetStopEvent)
    : m_hStopEvent(CreateEventW(nullptr, manualResetStopEvent ? TRUE : FALSE, FALSE, nullptr))
{
}

CQBThread::~CQBThread()
{
    // A derived worker is already gone here, so no virtual RequestStop: the
    // base's own flag and event tell the thread to stop.
    const HANDLE thread = GetHandle();
    if (IsStillActive(thread) && !IsCurrentThread()) {
        SignalStop();
        if (WaitForSingleObject(thread, kDestructorStopWaitMs) == WAIT_TIMEOUT)
            qb::ProcessLogger().Warning(u"CQBThread::~CQBThread: thread [0x%x] %s did not stop within %u ms, "
                                        u"left running\n",
                                        GetThreadId(), m_name.GetString(), kDestructorStopWaitMs);
    }
    CloseThreadHandle();
}

void CQBThread::SignalStop()
{
    m_stopRequested.store(true, std::memory_order_release);
    Wake();
}

void CQBThread::Wake()
{
    if (m_hStopEvent.IsValid())
        SetEvent(m_hStopEvent.Get());
}

bool CQBThread::WaitForStopEvent(DWORD milliseconds)
{
    if (m_hStopEvent.IsValid())
        WaitForSingleObject(m_hStopEvent.Get(), milliseconds);
    return IsStopRequested();
}

bool CQBThread::Start(QBThreadFunction function, void* argument)
{
    m_function = function;
    m_argument = argument;
    m_stopRequested.store(false, std::memory_order_release);
    if (m_name.IsEmpty())
        m_name = kDefaultThreadName;
    CloseThreadHandle();

    // The thread's own reference exists before the thread does, so an owner
    // that lets go right after Start cannot delete the object under it.
    AddThreadReference();
    DWORD threadId = 0;
    const HANDLE thread = CreateThread(nullptr, 0, &CQBThread::Trampoline, this, CREATE_SUSPENDED, &threadId);
    if (!thread) {
        ReleaseThreadReference();
        return false;
    }
    m_threadId.store(threadId, std::memory_order_release);
    m_hThread.store(thread, std::memory_order_release);
    if (ResumeThread(thread) == static_cast<DWORD>(-1)) {
        // A thread that never ran leaves its reference to us.
        CloseThreadHandle();
        ReleaseThreadReference();
        return false;
    }
    return true;
}

bool CQBThread::Stop()
{
    const HANDLE thread = GetHandle();
    if (!IsStillActive(thread))
        return false;
    SignalStop();
    RequestStop();
    // On the worker itself there is nothing to wait for, and the handle
    // stays: the owner's later Stop or destructor still waits for the
    // thread's real end before the object goes.
    if (IsCurrentThread())
        return true;
    WaitForSingleObject(thread, INFINITE);
    CloseThreadHandle();
    return true;
}

bool CQBThread::IsRunning() const
{
    return IsStillActive(GetHandle());
}

bool CQBThread::IsCurrentThread() const
{
    const DWORD threadId = GetThreadId();
    return threadId != 0 && threadId == GetCurrentThreadId();
}

DWORD CQBThread::Trampoline(void* self)
{
    return static_cast<CQBThread*>(self)->RunGuarded();
}

DWORD CQBThread::RunGuarded()
{
    const DWORD threadId = GetCurrentThreadId();
    std::shared_ptr<IQBThreadCallback> observer = GetQBThreadCallback();
    DWORD exitCode = kFailedExitCode;
    try {
        if (!m_name.IsEmpty())
            SetThreadNameW(m_name, kCurrentThreadId);
        if (observer)
            observer->OnQBThreadStarting(threadId, m_name);
        exitCode = m_function(m_argument);
    } catch (abi::__forced_unwind&) {
        throw;  // a thread being cancelled must unwind
    } catch (const std::exception& error) {
        LogEscapedException(threadId, m_name, error.what());
    } catch (...) {
        LogEscapedException(threadId, m_name, "not a std::exception");
    }

    try {
        if (observer)
            observer->OnQBThreadEnding(threadId, m_name);
    } catch (abi::__forced_unwind&) {
        throw;
    } catch (const std::exception& error) {
        LogEscapedException(threadId, m_name, error.what());
    } catch (...) {
        LogEscapedException(threadId, m_name, "not a std::exception");
    }
    observer.reset();

    // The last use of the object: dropping the reference may delete it.
    ReleaseThreadReference();
    return exitCode;
}
