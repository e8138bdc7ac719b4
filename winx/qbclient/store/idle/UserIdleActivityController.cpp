#include "qbclient/store/idle/UserIdleActivityController.h"

#include "qbclient/store/notedb/BaseController.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/sql/DBException.h"
#include "qbclient/store/sql/SQLiteConnectionRef.h"

#include "qbclient/app/base/program/Global.h"

#include "qbclient/core/diagnostics/Logger.h"
#include "qbclient/core/threads/ThreadName.h"

#include "platform/Error.h"
#include "platform/Thread.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

// ---- the thread ----

CUserIdleActivityThread::~CUserIdleActivityThread()
{
    Stop();
    if (m_thread.joinable()) {
        if (m_thread.get_id() == std::this_thread::get_id())
            m_thread.detach();
        else
            m_thread.join();
    }
}

void CUserIdleActivityThread::AddActivity(CUserIdleActivity* activity)
{
    if (!activity)
        return;
    std::lock_guard<std::mutex> lock(m_listLock);
    m_activities.emplace_back(activity);
}

bool CUserIdleActivityThread::IsRunning() const
{
    return m_finished.valid() && m_finished.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
}

bool CUserIdleActivityThread::Start()
{
    if (IsRunning() && !m_stopThread.load()) {
        QB_LOG_DEBUG(u"CUserIdleActivityThread::Start: reusing running thread\n");
        Wake();
        return true;
    }
    if (m_thread.joinable())
        m_thread.join();  // a thread that Stop gave up waiting for
    m_stopThread.store(false);
    {
        std::lock_guard<std::mutex> lock(m_wakeLock);
        m_woken = false;
    }
    auto finished = std::make_shared<std::promise<void>>();
    m_finished = finished->get_future().share();
    try {
        m_thread = std::thread([this, finished] {
            Run();
            finished->set_value();
        });
    } catch (const std::system_error& failure) {
        m_finished = {};
        qb::ProcessLogger().Error(u"CUserIdleActivityThread::Start: can't create thread, error: %s\n",
                                  winx::GetSystemErrorMessage(static_cast<DWORD>(failure.code().value())).GetString());
        return false;
    }
    return true;
}

bool CUserIdleActivityThread::Stop()
{
    if (!IsRunning())
        return false;
    QB_LOG_DEBUG(u"CUserIdleActivityThread::Stop: m_bStopThread=%d\n", m_stopThread.load() ? 1 : 0);
    m_stopThread.store(true);
    Wake();
    if (m_thread.get_id() == std::this_thread::get_id())
        return true;
    if (m_finished.wait_for(std::chrono::milliseconds(kStopTimeoutMs)) != std::future_status::ready) {
        qb::ProcessLogger().Error(u"CUserIdleActivityThread::Stop: the thread did not end within %u ms",
                                  kStopTimeoutMs);
        return true;
    }
    m_thread.join();
    return true;
}

void CUserIdleActivityThread::Wake()
{
    {
        std::lock_guard<std::mutex> lock(m_wakeLock);
        m_woken = true;
    }
    m_wake.notify_all();
}

void CUserIdleActivityThread::WaitForWake(DWORD ms)
{
    std::unique_lock<std::mutex> lock(m_wakeLock);
    m_wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_woken; });
    m_woken = false;
}

void CUserIdleActivityThread::RunActivities()
{
    for (size_t n = 0;; ++n) {
        CRefCountPtr<CUserIdleActivity> activity;
        {
            std::lock_guard<std::mutex> lock(m_listLock);
            if (n >= m_activities.size())
                return;
            activity = m_activities[n];
        }
        // A database error ends this activity's pass, not the thread: the
        // pass's transaction and lock hold go with its scopes.
        try {
            activity->Execute();
        } catch (const CDBException& failure) {
            qb::ProcessLogger().Error(u"CUserIdleActivityThread::Run: database error: %s",
                                      failure.GetMessage().GetString());
        }
    }
}

void CUserIdleActivityThread::Run()
{
    const DWORD threadId = GetCurrentThreadId();
    SetThreadName("userIdleActivityThread", threadId);
    QB_LOG_DEBUG(u"CUserIdleActivityThread::Run: STARTING tid=%04x\n", threadId);
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
    {
        std::optional<CSQLiteConnectionRef> connection;
        try {
            CBaseController* controller = CBaseController::Instance();
            if (CBase* database = controller ? controller->GetDatabase() : nullptr)
                connection.emplace(database);
        } catch (const CDBException& failure) {
            qb::ProcessLogger().Error(u"CUserIdleActivityThread::Run: no database connection: %s",
                                      failure.GetMessage().GetString());
            m_stopThread.store(true);
        }
        CAppTerminating& terminating = Global::Instance().GetTerminating();
        while (!m_stopThread.load() && !terminating.IsSet()) {
            if (IsUserIdleFor(kCycleIdleSeconds))
                RunActivities();
            if (m_stopThread.load() || terminating.IsSet())
                break;
            WaitForWake(kWakeIntervalMs);
        }
    }
    QB_LOG_DEBUG(u"CUserIdleActivityThread::Run: FINISHED tid=%04x\n", threadId);
}

// ---- the controller ----

CUserIdleActivityController::CUserIdleActivityController()
{
    QB_LOG_DEBUG(u"CUserIdleActivityController::ctor: %08x", qb::AddressText(this));
    if (CBaseController* controller = CBaseController::Instance())
        controller->AddListener(this, u"UserIdleActivityController", BASE_INTEREST_OPENED | BASE_INTEREST_CLOSING);
    m_thread.AddActivity(new CUserIdleActivityPINLock);
    m_thread.AddActivity(new CUserIdleActivityPurgeNoteContent);
}

CUserIdleActivityController::~CUserIdleActivityController()
{
    QB_LOG_DEBUG(u"CUserIdleActivityController::dtor: %08x", qb::AddressText(this));
    if (CBaseController* controller = CBaseController::Peek())
        controller->RemoveListener(this);
}

void CUserIdleActivityController::OnBaseOpened()
{
    m_thread.Start();
}

void CUserIdleActivityController::OnBaseClosing()
{
    m_thread.Stop();
}
