#pragma once
// The hand-off of real-time notifications from the WebSocket channel to the
// messaging notification handler. The channel reads a notification on the
// network library's service thread and hands a copy to OnNotification,
// which never waits for the handler; the worker "messageNotificationsThread"
// passes the notifications on one at a time, oldest first.
//
// The worker starts with the first notification, holds a connection of the
// note database while it runs, and ends by itself after 15 s without a
// notification, when the note database closes, or when it is stopped; the
// next notification starts a new one. What is still queued when the
// database has closed stays queued. An exception of the handler ends the
// worker (the thread base logs it); the next notification restarts it.

#include "qbclient/core/threads/QBThread.h"

#include "qbclient/api/orbis/Types_types.h"

#include "platform/Sync.h"
#include "platform/Types.h"

#include <atomic>
#include <deque>
#include <memory>

class CQBBase;

namespace qbmessaging {

// What the messaging subsystem gives the channel: the handler of every
// notification, called on the hand-off's worker.
class INotificationHandler {
public:
    virtual void HandleNotification(const quillbox::orbis::RealTimeNotification& notification) = 0;

protected:
    ~INotificationHandler() = default;
};

class CNotificationHandOff {
public:
    static constexpr DWORD kIdleEndMs = 15000;
    static constexpr DWORD kWakeWaitMs = 1000;

    // Neither is owned; both must outlive the hand-off.
    CNotificationHandOff(INotificationHandler& handler, CQBBase& base);
    // Stops the worker; queued notifications are dropped.
    ~CNotificationHandOff();
    CNotificationHandOff(const CNotificationHandOff&) = delete;
    CNotificationHandOff& operator=(const CNotificationHandOff&) = delete;

    // Queues a deep copy and wakes the worker, or starts it when it does
    // not run. From any thread; never blocks on the handler.
    void OnNotification(const quillbox::orbis::RealTimeNotification& notification);
    // Ends a running worker (waiting for it unless called on it) and starts
    // a new one; true when the new thread runs.
    bool StartWorker();

    bool IsWorkerRunning() const { return m_worker.IsRunning(); }
    size_t GetQueuedCount() const;

private:
    static DWORD WorkerProc(void* self);
    DWORD Run();
    std::shared_ptr<const quillbox::orbis::RealTimeNotification> TakeFirst();

    INotificationHandler& m_handler;
    CQBBase& m_base;
    mutable CCriticalSection m_lock;
    std::deque<std::shared_ptr<const quillbox::orbis::RealTimeNotification>> m_queue;
    std::atomic<DWORD> m_lastActivity{0};
    CQBThread m_worker;
};

}  // namespace qbmessaging
