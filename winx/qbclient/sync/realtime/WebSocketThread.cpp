#include "qbclient/sync/realtime/WebSocketThread.h"

#include "qbclient/sync/base/SyncContext.h"
#include "qbclient/sync/base/SyncLog.h"

#include "qbclient/api/values/SyncState.h"

#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/sql/SQLiteConnectionRef.h"
#include "qbclient/store/sql/SQLiteStatement.h"

#include "qbclient/core/dates/DateTime.h"

#include "platform/Clock.h"
#include "platform/Network.h"
#include "platform/Thread.h"

#include <algorithm>
#include <array>

namespace qbsync {

class CWebSocketThread::CConnectionCallback : public IWebSocketConnectionCallback {
public:
    explicit CConnectionCallback(CQBThread& thread) : m_thread(thread) {}

    void OnWebSocketConnectionStarted() override
    {
        SyncLogDebug(
            u"CWebSocketThread::RunWebSocketConnection::CWebSocketConnectionCallback::OnWebSocketConnectionStarted:\n");
    }
    void OnWebSocketConnectionStopped() override
    {
        SyncLogDebug(
            u"CWebSocketThread::RunWebSocketConnection::CWebSocketConnectionCallback::OnWebSocketConnectionStopped:\n");
    }
    void IsStopRequested(bool& stop) override
    {
        m_thread.WaitForStopEvent(50);
        stop = m_thread.IsStopRequested();
    }

private:
    CQBThread& m_thread;
};

DWORD CWebSocketThread::BackOffSeconds(unsigned attempts, DWORD durationMs)
{
    static constexpr std::array<DWORD, 5> kWaits = {15, 30, 60, 300, 600};
    if (durationMs >= 15000)
        return 15;
    return kWaits[std::min<unsigned>(attempts / 10, 4)];
}

CWebSocketThread::CWebSocketThread(CQBBase& base, CSyncContext& context, qbmessaging::INotificationHandler& handler,
                                   std::function<bool()> switches)
    : m_base(base), m_context(context), m_handler(handler), m_switches(std::move(switches))
{
    m_thread.SetName(u"webSocketThread");
}

CWebSocketThread::~CWebSocketThread()
{
    m_thread.Stop();
}

bool CWebSocketThread::Start()
{
    SyncLogDebug(u"CWebSocketThread::Start: \n");
    if (m_thread.IsRunning())
        m_thread.Stop();
    if (m_thread.Start(&CWebSocketThread::ThreadProc, this))
        return true;
    SyncLogError(u"CWebSocketThread::Start: can't create thread, error: %s\n", u"thread creation failed");
    return false;
}

DWORD CWebSocketThread::ThreadProc(void* self)
{
    return static_cast<CWebSocketThread*>(self)->Run();
}

bool CWebSocketThread::MayRun()
{
    if (!m_base.IsOpen() || !m_switches || !m_switches())
        return false;
    CSyncState state;
    if (!LoadSyncState(&m_base, state, kAccountSyncState) || !state.__isset.userMaxMessageEventId ||
        state.userMaxMessageEventId == 0)
        return false;
    double sent = 0;
    {
        CSQLiteConnectionRef connection(m_base);
        CSQLiteStatement newest(connection, u"SELECT sent_date FROM message_attr ORDER BY sent_date DESC LIMIT 1");
        if (!newest.StepRow())
            return false;
        sent = sqlite3_column_double(newest.Get(), 0);
    }
    return sent != 0 && sent >= GetCurrentUtcDate() - kMaxMessageAgeDays;
}

bool CWebSocketThread::WaitSeconds(DWORD seconds)
{
    for (DWORD i = 0; i < seconds; ++i) {
        if (m_thread.IsStopRequested())
            return false;
        m_thread.WaitForStopEvent(1000);
    }
    return !m_thread.IsStopRequested();
}

DWORD CWebSocketThread::Run()
{
    SyncLogDebug(u"CWebSocketThread::Run: STARTING tid=%04x\n", static_cast<unsigned>(GetCurrentThreadId()));
    if (!m_base.IsOpen())
        return 0;
    const CSQLiteConnectionRef hold(m_base);
    m_attempts = 0;
    if (MayRun()) {
        CConnectionCallback callback(m_thread);
        while (!m_thread.IsStopRequested()) {
            DWORD duration = 0;
            const WebSocketEndpoint endpoint = CWebSocketConnection::MessagingEndpoint(m_base, m_context);
            if (InternetGetConnectedState(nullptr, 0) && ProbeWebSocketHost(endpoint)) {
                ++m_attempts;
                const DWORD start = GetTickCount();
                {
                    CWebSocketConnection connection(m_base, m_context, callback, m_handler);
                    connection.Run(0);
                }
                duration = GetTickCount() - start;
            }
            if (!WaitSeconds(BackOffSeconds(m_attempts, duration)))
                break;
        }
    }
    SyncLogDebug(u"CWebSocketThread::Run: FINISHED tid=%04x\n", static_cast<unsigned>(GetCurrentThreadId()));
    return 0;
}

}  // namespace qbsync
