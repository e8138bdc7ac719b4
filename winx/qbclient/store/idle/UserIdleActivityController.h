#pragma once
// CUserIdleActivityThread: the "userIdleActivityThread" that, while a note
// database is open, wakes every 15 seconds and, when the user has been idle
// for 5 seconds or more, runs its activities in the order they were added.
// It holds one database connection for its whole life.
//
// CUserIdleActivityController: the program-wide owner of the thread, with
// the idle PIN lock and the content purge as its activities; the thread runs
// from the database-opened notification to the database-closing one.

#include "qbclient/store/idle/UserIdleActivity.h"
#include "qbclient/store/items/BaseNotificationListener.h"

#include "qbclient/core/lifetime/Singleton.h"

#include "platform/Types.h"

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

class CUserIdleActivityThread {
public:
    // Between cycles.
    static constexpr DWORD kWakeIntervalMs = 15000;
    // Idle seconds before a cycle runs its activities.
    static constexpr DWORD kCycleIdleSeconds = 5;
    // How long Stop waits for the thread before it logs and goes on; the
    // thread is then waited for at the next Start or at destruction.
    static constexpr DWORD kStopTimeoutMs = 30000;

    CUserIdleActivityThread() = default;
    virtual ~CUserIdleActivityThread();
    CUserIdleActivityThread(const CUserIdleActivityThread&) = delete;
    CUserIdleActivityThread& operator=(const CUserIdleActivityThread&) = delete;

    // Any thread: one reference is kept.
    void AddActivity(CUserIdleActivity* activity);
    // Starts the thread, or wakes the one still running.
    bool Start();
    // Tells the thread to stop and waits for it (not when called on it);
    // false when no thread runs.
    bool Stop();
    bool IsRunning() const;

private:
    void Run();
    void RunActivities();
    // The wake event: auto-reset, set by Start (re-use) and Stop.
    void Wake();
    void WaitForWake(DWORD ms);

    std::vector<CRefCountPtr<CUserIdleActivity>> m_activities;
    mutable std::mutex m_listLock;
    std::atomic<bool> m_stopThread{false};
    std::mutex m_wakeLock;
    std::condition_variable m_wake;
    bool m_woken = false;  // under m_wakeLock: an auto-reset event
    std::thread m_thread;
    std::shared_future<void> m_finished;
};

class CUserIdleActivityController : public CSingletonT<CUserIdleActivityController>,
                                    public IBaseNotificationListener {
public:
    CUserIdleActivityController();
    virtual ~CUserIdleActivityController();
    CUserIdleActivityController(const CUserIdleActivityController&) = delete;
    CUserIdleActivityController& operator=(const CUserIdleActivityController&) = delete;

    void OnBaseOpened() override;
    void OnBaseClosing() override;

    CUserIdleActivityThread& GetThread() { return m_thread; }

private:
    CUserIdleActivityThread m_thread;
};
