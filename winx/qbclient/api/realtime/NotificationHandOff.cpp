#include "qbclient/api/realtime/NotificationHandOff.h"

#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/sql/SQLiteConnectionRef.h"

#include "qbclient/core/threads/CriticalSectionLock.h"

#include "platform/Clock.h"

namespace qbmessaging {

CNotificationHandOff::CNotificationHandOff(INotificationHandler& handler, CQBBase& base)
    : m_handler(handler), m_base(base)
{
}

CNotificationHandOff::~CNotificationHandOff()
{
    m_worker.Stop();
}

void CNotificationHandOff::OnNotification(const quillbox::orbis::RealTimeNotification& notification)
{
    auto copy = std::make_shared<const quillbox::orbis::RealTimeNotification>(notification);
    {
        CCriticalSectionLock lock(m_lock);
        m_queue.push_back(std::move(copy));
    }
    if (m_worker.IsRunning())
        m_worker.Wake();
    else
        StartWorker();
}

bool CNotificationHandOff::StartWorker()
{
    if (m_worker.IsRunning())
        m_worker.Stop();
    m_worker.SetName(u"messageNotificationsThread");
    return m_worker.Start(&CNotificationHandOff::WorkerProc, this);
}

size_t CNotificationHandOff::GetQueuedCount() const
{
    CCriticalSectionLock lock(m_lock);
    return m_queue.size();
}

DWORD CNotificationHandOff::WorkerProc(void* self)
{
    return static_cast<CNotificationHandOff*>(self)->Run();
}

std::shared_ptr<const quillbox::orbis::RealTimeNotification> CNotificationHandOff::TakeFirst()
{
    CCriticalSectionLock lock(m_lock);
    if (m_queue.empty())
        return nullptr;
    auto first = std::move(m_queue.front());
    m_queue.pop_front();
    return first;
}

DWORD CNotificationHandOff::Run()
{
    m_lastActivity = GetTickCount();
    // The database stays usable for the handler while the worker runs.
    const CSQLiteConnectionRef connection(m_base);
    while (!m_worker.IsStopRequested() && m_base.IsOpen()) {
        while (const auto notification = TakeFirst()) {
            m_handler.HandleNotification(*notification);
            m_lastActivity = GetTickCount();
        }
        if (GetTickCount() - m_lastActivity > kIdleEndMs || m_worker.IsStopRequested() || !m_base.IsOpen())
            break;
        m_worker.WaitForStopEvent(kWakeWaitMs);
    }
    return 0;
}

}  // namespace qbmessaging
