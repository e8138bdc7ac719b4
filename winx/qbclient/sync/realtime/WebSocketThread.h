#pragma once
// The thread "webSocketThread" that keeps the messaging push channel open
// while the user has messaging: it decides whether the channel may run,
// opens one connection after another and backs off between them. Short or
// failed connections wait 15, 30, 60, 300 and then 600 s (per ten
// attempts); a connection that lived 15 s or more is retried after 15 s.

#include "qbclient/sync/realtime/PushChannelController.h"
#include "qbclient/sync/realtime/WebSocketConnection.h"

#include "qbclient/core/threads/QBThread.h"

#include <atomic>
#include <functional>

class CQBBase;

namespace qbsync {

class CSyncContext;

class CWebSocketThread : public IPushChannelThread {
public:
    // Seconds to wait after a connection that lasted `durationMs`, with
    // `attempts` connections made so far.
    static DWORD BackOffSeconds(unsigned attempts, DWORD durationMs);
    // How long a chat may have been silent before the channel stops
    // reconnecting, in days.
    static constexpr double kMaxMessageAgeDays = 30.0;

    // `switches` answers whether the options let the channel run (the
    // messaging switch and the second switch beside it). None is owned.
    CWebSocketThread(CQBBase& base, CSyncContext& context, qbmessaging::INotificationHandler& handler,
                     std::function<bool()> switches);
    ~CWebSocketThread();
    CWebSocketThread(const CWebSocketThread&) = delete;
    CWebSocketThread& operator=(const CWebSocketThread&) = delete;

    // Stops a running thread first.
    bool Start() override;
    void Stop() override { m_thread.Stop(); }
    bool IsRunning() const override { return m_thread.IsRunning(); }

    // Connections attempted by the current run.
    unsigned GetAttempts() const { return m_attempts.load(); }
    // True while the channel's conditions hold (database open, switches
    // on, messaging state stored, a chat message within 30 days).
    bool MayRun();

private:
    class CConnectionCallback;
    static DWORD ThreadProc(void* self);
    DWORD Run();
    // Waits `seconds` in one-second steps; false when a stop was asked.
    bool WaitSeconds(DWORD seconds);

    CQBBase& m_base;
    CSyncContext& m_context;
    qbmessaging::INotificationHandler& m_handler;
    std::function<bool()> m_switches;
    std::atomic<unsigned> m_attempts{0};
    CQBThread m_thread;
};

}  // namespace qbsync
