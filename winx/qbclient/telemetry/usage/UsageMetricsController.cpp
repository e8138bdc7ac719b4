#include "qbclient/telemetry/usage/UsageMetricsController.h"

#include "platform/Clock.h"
#include "platform/Thread.h"
#include "qbclient/app/base/program/Global.h"
#include "qbclient/core/dates/DateTime.h"
#include "qbclient/core/diagnostics/Logger.h"
#include "qbclient/core/lifetime/Singleton.h"
#include "qbclient/core/threads/OnIdleHandler.h"
#include "qbclient/store/notedb/BaseController.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/values/AttrDictionary.h"
#include "qbclient/sync/base/SyncLog.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kMinutesPerDay = 1440.0;
constexpr DWORD kSlotDateCacheMs = 1000;

bool IsInputMessage(UINT message)
{
    switch (message) {
    case WM_KEYDOWN: case WM_CHAR: case WM_LBUTTONDOWN: case WM_RBUTTONDOWN: case WM_MBUTTONDOWN:
    case WM_MOUSEWHEEL:
        return true;
    default:
        return false;
    }
}

}  // namespace

CUsageMetricsController::CUsageMetricsController()
    : CUsageMetricsController(Global::Instance().GetDatabase(), Global::Instance().UserSessionInterval.Get(), true)
{
}

CUsageMetricsController::CUsageMetricsController(CQBBase* base, UINT intervalMinutes, bool registerListeners)
    : m_base(base),
      m_intervalMinutes(intervalMinutes),
      m_slotLength(intervalMinutes / kMinutesPerDay),
      m_uiThread(GetCurrentThreadId()),
      m_sessions(base)
{
    qbsync::SyncLogDebug(u"CUsageMetricsController::ctor: %08x\n", qb::AddressText(this));
    if (intervalMinutes != 15)
        qb::ProcessLogger().Log(LOG_LEVEL_INFO, u"User session slot is set to %u %s", intervalMinutes,
                                intervalMinutes == 1 ? u"minute" : u"minutes");
    if (registerListeners)
        Register();
}

CUsageMetricsController::~CUsageMetricsController()
{
    Unregister();
    qbsync::SyncLogDebug(u"CUsageMetricsController::dtor: %08x\n", qb::AddressText(this));
}

void CUsageMetricsController::Register()
{
    if (CMessageLoop* loop = CMessageLoop::Current()) {
        loop->AddMessageFilter(this);
        loop->AddIdleHandler(this);
    }
    if (CBaseController* controller = CSingletonT<CBaseController>::Instance()) {
        controller->AddControllerListener(this);
        controller->AddListener(this, u"UsageMetricsController", kInterestMask);
    }
    m_registered = true;
}

void CUsageMetricsController::Unregister()
{
    if (!m_registered)
        return;
    if (CMessageLoop* loop = CMessageLoop::Current()) {
        loop->RemoveMessageFilter(this);
        loop->RemoveIdleHandler(this);
    }
    if (CBaseController* controller = CSingletonT<CBaseController>::Peek()) {
        controller->RemoveControllerListener(this);
        controller->RemoveListener(this);
    }
    m_registered = false;
}

// ---- input and activity ----

void CUsageMetricsController::MarkUserActivity()
{
    std::lock_guard hold(m_stateLock);
    m_activity = true;
}

void CUsageMetricsController::OnActiveFrameChanged(bool active)
{
    m_lastInputTick = GetTickCount();
    if (active)
        MarkUserActivity();
}

void CUsageMetricsController::OnUserInput()
{
    m_lastInputTick = GetTickCount();
    MarkUserActivity();
}

DWORD CUsageMetricsController::GetSecondsSinceLastInput() const
{
    return (GetTickCount() - m_lastInputTick.load()) / 1000;
}

DWORD CUsageMetricsController::GetLastInputTick() const
{
    return m_lastInputTick.load();
}

BOOL CUsageMetricsController::PreTranslateMessage(MSG* message)
{
    if (message && IsInputMessage(message->message))
        m_lastInputTick = GetTickCount();
    return FALSE;
}

void CUsageMetricsController::OnItemsChanged(DWORD commitFlags)
{
    if ((commitFlags & kBookkeepingCommit) == 0)
        MarkUserActivity();
}

// ---- sessions ----

UINT CUsageMetricsController::GetSessionSlot(DWORD tick)
{
    if (!(m_slotLength > 0))
        return 0;
    std::lock_guard hold(m_slotCacheLock);
    if (!m_slotCacheValid || tick - m_slotCacheTick > kSlotDateCacheMs) {
        m_slotCacheDate = GetCurrentUtcDate();
        m_slotCacheTick = tick;
        m_slotCacheValid = true;
    }
    return static_cast<UINT>(std::floor(m_slotCacheDate / m_slotLength));
}

CString CUsageMetricsController::SlotText(UINT slot) const
{
    CString text;
    if (slot == 0 || !(m_slotLength > 0) || !FormatDateText(UtcDateToLocal(slot * m_slotLength), text))
        return u"(none)";
    return text;
}

BOOL CUsageMetricsController::OnIdle()
{
    ReportSessionWorker();
    return TRUE;
}

void CUsageMetricsController::ReportSessionWorker()
{
    UINT count = 0;
    UINT slot = 0;
    {
        std::lock_guard hold(m_stateLock);
        const bool acted = std::exchange(m_activity, false);
        if (!acted)
            return;
        const DWORD now = GetTickCount();
        const DWORD last = m_lastInputTick.load();
        // Unsigned: the difference survives the tick count's wrap.
        if (last != 0 && now - last > kIdleLimitMs)
            return;
        slot = GetSessionSlot(now);
        if (slot == m_lastSession)
            return;
        count = ++m_sessionCount;
        m_lastSession = slot;
    }
    qb::ProcessLogger().Log(LOG_LEVEL_INFO, u"[UsageMetrics] Registered session count: %u, last session: %s", count,
                            SlotText(slot).GetString());
    qbsync::SyncLogDebug(u"CUsageMetricsController::ReportSessionWorker: sessionCount=%u\n", count);
    if (GetCurrentThreadId() == m_uiThread) {
        NotifySession();
    } else {
        QueueOnIdle(
            [] {
                if (CUsageMetricsController* controller = CSingletonT<CUsageMetricsController>::Instance())
                    controller->NotifySession();
            },
            u"DeliverUsageMetricsSessionNotificationDPC");
    }
    (void)m_sessions.RegisterSession(slot);
}

UINT CUsageMetricsController::TakeSessionCount()
{
    ReportSessionWorker();
    std::lock_guard hold(m_stateLock);
    return std::exchange(m_sessionCount, 0);
}

UINT CUsageMetricsController::GetSessionCount()
{
    std::lock_guard hold(m_stateLock);
    return m_sessionCount;
}

UINT CUsageMetricsController::GetLastSession()
{
    std::lock_guard hold(m_stateLock);
    return m_lastSession;
}

// ---- listeners ----

void CUsageMetricsController::AddUsageMetricsListener(IUsageMetricsNotification* listener)
{
    std::lock_guard hold(m_listenersLock);
    if (std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
        m_listeners.push_back(listener);
    m_removedDuringDelivery.erase(listener);
}

void CUsageMetricsController::RemoveUsageMetricsListener(IUsageMetricsNotification* listener)
{
    std::lock_guard hold(m_listenersLock);
    std::erase(m_listeners, listener);
    if (m_deliveryDepth > 0)
        m_removedDuringDelivery.insert(listener);
}

void CUsageMetricsController::NotifySession()
{
    std::lock_guard hold(m_listenersLock);
    ++m_deliveryDepth;
    const auto listeners = m_listeners;
    for (IUsageMetricsNotification* listener : listeners)
        if (!m_removedDuringDelivery.count(listener))
            listener->OnUsageMetricsSession();
    if (--m_deliveryDepth == 0)
        m_removedDuringDelivery.clear();
}

// ---- the database ----

void CUsageMetricsController::OnBaseOpened()
{
    UINT count = 0;
    UINT last = 0;
    {
        std::lock_guard hold(m_stateLock);
        const UINT item = m_base->GetBaseItemUid();
        m_sessionCount = count = m_base->GetUIntAttrOrDefault(item, m_base->Aid(AttrDict::USAGEMETRICS_SESSIONCOUNT), 0);
        m_lastSession = last = m_base->GetUIntAttrOrDefault(item, m_base->Aid(AttrDict::USAGEMETRICS_LASTSESSION), 0);
    }
    qb::ProcessLogger().Log(LOG_LEVEL_INFO, u"[UsageMetrics] Loaded session count: %u, last session: %s", count,
                            SlotText(last).GetString());
    OnUserInput();
}

void CUsageMetricsController::OnBaseClosing()
{
    UINT count = 0;
    UINT last = 0;
    {
        std::lock_guard hold(m_stateLock);
        count = m_sessionCount;
        last = m_lastSession;
        const UINT item = m_base->GetBaseItemUid();
        (void)m_base->SetUInt(item, m_base->Aid(AttrDict::USAGEMETRICS_SESSIONCOUNT), count);
        (void)m_base->SetUInt(item, m_base->Aid(AttrDict::USAGEMETRICS_LASTSESSION), last);
    }
    qb::ProcessLogger().Log(LOG_LEVEL_INFO, u"[UsageMetrics] Saved session count: %u, last session: %s", count,
                            SlotText(last).GetString());
    std::lock_guard hold(m_stateLock);
    m_sessionCount = 0;
    m_lastSession = 0;
    m_sessions.Reset();
}

void CUsageMetricsController::OnBaseControllerBaseOpened()
{
    PrepareSessionTable();
}

void CUsageMetricsController::PrepareSessionTable()
{
    if (m_base && m_base->IsOpen())
        m_sessions.Open();
}
