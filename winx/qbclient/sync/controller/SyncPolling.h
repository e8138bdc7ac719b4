#pragma once
// Sync polling: between runs the client asks the service, at a rate the
// service chooses, whether the account changed, and tells its listeners
// (the sync controller, which starts a run) on the user-interface thread.
//
// CSyncPolling owns the "syncPollingThread" worker. The thread wakes once a
// second, polls (getSyncState on its own thread) when a poll is due and the
// user is around, and backs off on failures: each further failure grows the
// interval by a random factor of 1.6 to 2.4, up to 30 minutes.

#include "qbclient/api/wire/TransportAbort.h"
#include "qbclient/core/lifetime/Singleton.h"
#include "qbclient/store/items/BaseNotificationListener.h"

#include "platform/Handle.h"
#include "platform/String.h"
#include "platform/Types.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CQBBase;
class CSyncPolling;

class ISyncPollingNotificationListener {
public:
    // On the UI thread.
    virtual void OnSyncPollingChangesExist() = 0;

protected:
    ~ISyncPollingNotificationListener() = default;
};

// What the polling asks of layers above it; the defaults poll whenever the
// sync controller (when there is one) may start a run.
class ISyncPollingHooks {
public:
    virtual ~ISyncPollingHooks() = default;
    virtual bool CanStartSync();
    // A window of this process is in the foreground.
    virtual bool IsForeground() { return false; }
    // Seconds since the user's last input.
    virtual DWORD GetUserIdleSeconds() { return 0; }
};

// One poll's outcome; failed when either error value is set.
struct SyncPollResult {
    std::int32_t updateCount = 0;
    DWORD transportError = 0;
    int errorKind = 0;
    bool Failed() const { return transportError != 0 || errorKind != 0; }
};

namespace syncpolling {
inline constexpr DWORD kMaxBackoffMs = 1800000;
// The back-off after a further failure: at least 1000 ms, grown by
// `percent` (60 to 140) per cent, at most 30 minutes.
DWORD GrowBackoff(DWORD backoffMs, unsigned percent);
}  // namespace syncpolling

class CSyncPollingThread {
public:
    explicit CSyncPollingThread(CSyncPolling& owner);
    ~CSyncPollingThread();
    CSyncPollingThread(const CSyncPollingThread&) = delete;
    CSyncPollingThread& operator=(const CSyncPollingThread&) = delete;

    bool Start();
    // Sets the stop flag, cancels a poll in flight, wakes the thread and
    // waits for it (not when called on the thread itself). The cancelled
    // poll ends at once: closing a database never waits out a time-out.
    void Stop();
    bool IsRunning() const { return m_running.load(); }

    bool IsPollingEnabled();
    bool ShouldPollNow();
    void CheckForChanges(SyncPollResult& result);

    // The back-off state (for diagnostics and tests).
    DWORD GetBackoffInterval() const { return m_backoffInterval.load(); }
    bool IsBackoffActive() const { return m_backoffActive.load(); }

private:
    bool Run();
    // The interval of this pass in ms.
    DWORD ChooseInterval();
    void AfterPoll(const SyncPollResult& result, DWORD interval);
    bool WaitTick();
    std::shared_ptr<CTransportAbort> CurrentAbort() const;

    CSyncPolling& m_owner;
    // The abort of the polls until the next Stop; a new one with each Start.
    mutable std::mutex m_abortLock;
    std::shared_ptr<CTransportAbort> m_abort;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_running{false};
    winx::CHandle m_wake;
    DWORD m_lastPollTick = 0;
    DWORD m_lastBaseInterval = 0;
    std::atomic<DWORD> m_backoffInterval{0};
    std::atomic<bool> m_backoffActive{false};
};

class CSyncPolling : public CSingletonT<CSyncPolling>, public IBaseNotificationListener {
public:
    // `database`: the account's note database (null: the database
    // controller's open one).
    explicit CSyncPolling(CQBBase* database = nullptr);
    virtual ~CSyncPolling();
    CSyncPolling(const CSyncPolling&) = delete;
    CSyncPolling& operator=(const CSyncPolling&) = delete;

    void SetHooks(ISyncPollingHooks* hooks) { m_hooks.store(hooks); }
    ISyncPollingHooks& Hooks() const;
    CQBBase* Database() const;

    void OnBaseOpened() override;
    void OnBaseClosing() override;
    // Starts the thread when "syncPeriod" or "bDisableAutoSync" changed and
    // polling is enabled; never stops it.
    void OnOptionsChange(const std::vector<CString>& changedOptions);

    // A service update count: the listeners hear of it on the UI thread
    // when it differs from the one last reported.
    void SetUpdateCount(std::int32_t count);
    std::int32_t GetReportedUpdateCount() const { return m_reportedUpdateCount.load(); }

    void AddListener(ISyncPollingNotificationListener* listener);
    void RemoveListener(ISyncPollingNotificationListener* listener);

    CSyncPollingThread& GetThread() { return m_thread; }

private:
    void ReportOnUiThread(std::int32_t count);

    CQBBase* const m_database;
    std::atomic<ISyncPollingHooks*> m_hooks{nullptr};
    std::atomic<std::int32_t> m_reportedUpdateCount{0};
    std::recursive_mutex m_listenersLock;
    std::vector<ISyncPollingNotificationListener*> m_listeners;
    CSyncPollingThread m_thread;
};
