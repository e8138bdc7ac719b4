#include "qbclient/sync/single/IdleExitThread.h"

#include "qbclient/app/base/program/Global.h"
#include "qbclient/core/diagnostics/Logger.h"
#include "qbclient/store/notedb/BaseController.h"
#include "qbclient/store/sql/SQLiteConnectionRef.h"

#include "platform/Error.h"

#include <optional>

namespace qbsync {

CIdleExitThread::CIdleExitThread(const char16_t* name) : m_drainedEvent(CreateEventW(nullptr, TRUE, TRUE, nullptr))
{
    SetName(name);
}

CIdleExitThread::~CIdleExitThread()
{
    StopWorker();
}

bool CIdleExitThread::IsTerminating()
{
    return WaitForSingleObject(Global::Instance().GetTerminating().GetEvent(), 0) == WAIT_OBJECT_0;
}

bool CIdleExitThread::EnsureRunning()
{
    std::lock_guard<std::mutex> guard(m_startLock);
    if (IsRunning() && (!m_ending.load() || IsCurrentThread())) {
        Wake();
        return true;
    }
    return StartLocked();
}

bool CIdleExitThread::StartLocked()
{
    qb::ProcessLogger().LogDebug(GetLogTexts().start);
    if (IsRunning() && !IsCurrentThread())
        Stop();  // the ending thread is waited for
    m_ending.store(false);
    TouchActivity();
    if (!Start()) {
        qb::ProcessLogger().LogDebug(GetLogTexts().startFailed, winx::GetSystemErrorMessage(GetLastError()).GetString());
        return false;
    }
    return true;
}

bool CIdleExitThread::WaitUntilDrained(DWORD milliseconds)
{
    return WaitForSingleObject(m_drainedEvent.Get(), milliseconds) == WAIT_OBJECT_0;
}

void CIdleExitThread::StopWorker()
{
    std::lock_guard<std::mutex> guard(m_startLock);
    if (IsRunning())
        Stop();
}

DWORD CIdleExitThread::Run()
{
    qb::ProcessLogger().LogDebug(GetLogTexts().starting, GetCurrentThreadId());
    TouchActivity();
    // This thread's own connection to the note database for the whole run.
    std::optional<CSQLiteConnectionRef> connection;
    if (CQBBase* base = CBaseController::GetOpenNoteDatabase())
        connection.emplace(base);
    while (!IsStopRequested() && !IsTerminating() && CanContinue()) {
        if (ShouldHoldBack()) {
            WaitForStopEvent(kWaitMs);
            continue;
        }
        RunQueuedWork();
        {
            std::lock_guard<std::mutex> guard(m_queueLock);
            if (!HasQueuedWorkLocked())
                SetEvent(m_drainedEvent.Get());
            const bool idle = GetTickCount() - m_lastWorkTick.load() > IdleLimitMs();
            if (idle && !HasQueuedWorkLocked()) {
                if (MayEndWhenIdle()) {
                    m_ending.store(true);
                    qb::ProcessLogger().LogDebug(GetLogTexts().exiting);
                    break;
                }
                TouchActivity();
            }
        }
        if (IsStopRequested() || IsTerminating() || !CanContinue())
            break;
        WaitForStopEvent(kWaitMs);
    }
    m_ending.store(true);
    qb::ProcessLogger().LogDebug(GetLogTexts().finished, GetCurrentThreadId());
    return 0;
}

}  // namespace qbsync
