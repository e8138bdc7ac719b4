#pragma once
// Counts the user's sessions of use: time is cut into slots of
// "UserSessionInterval" minutes, and a slot in which the user acted (with
// input no older than 30 seconds) counts once. The count waits in the note
// database until the sync engine takes it; every counted slot is also kept
// in the database's usage table. The time of the last keyboard or mouse
// input is kept for features that ask whether the user is at the computer.

#include "platform/Types.h"
#include "platform/Window.h"
#include "qbclient/store/bulk/UsageSessions.h"
#include "qbclient/store/items/BaseNotificationListener.h"

#include <atomic>
#include <mutex>
#include <set>
#include <vector>

class CQBBase;

class IUsageMetricsNotification {
public:
    // A new session was counted.
    virtual void OnUsageMetricsSession() = 0;

protected:
    ~IUsageMetricsNotification() = default;
};

class CUsageMetricsController final : public IBaseNotificationListener,
                                      public IBaseControllerNotificationListener,
                                      public CMessageFilter,
                                      public CIdleHandler {
public:
    static constexpr DWORD kIdleLimitMs = 30000;
    // Commits of the program's own bookkeeping: no user activity.
    static constexpr DWORD kBookkeepingCommit = 0x8000;
    static constexpr DWORD kInterestMask = 8067;

    // The singleton's form: the application's note database and option,
    // registered with the database controller and the thread's loop.
    CUsageMetricsController();
    // `intervalMinutes` 0 numbers no slots. With `registerListeners` it adds
    // itself to the database controller and the current message loop.
    CUsageMetricsController(CQBBase* base, UINT intervalMinutes, bool registerListeners);
    ~CUsageMetricsController();
    CUsageMetricsController(const CUsageMetricsController&) = delete;
    CUsageMetricsController& operator=(const CUsageMetricsController&) = delete;

    void MarkUserActivity();
    // The user's input: the application frame became active or the user
    // typed or clicked.
    void OnActiveFrameChanged(bool active);
    void OnUserInput();
    DWORD GetSecondsSinceLastInput() const;
    DWORD GetLastInputTick() const;

    // Counts current activity, then hands over the count and restarts it.
    UINT TakeSessionCount();

    void AddUsageMetricsListener(IUsageMetricsNotification* listener);
    void RemoveUsageMetricsListener(IUsageMetricsNotification* listener);

    // The slot of the current time (0 when the slot length is 0).
    UINT GetSessionSlot(DWORD tick);
    // The idle pass: counts a new slot when the user acted in it.
    void ReportSessionWorker();
    // Delivers the new-session notification on this thread.
    void NotifySession();

    // IBaseNotificationListener
    void OnBaseOpened() override;
    void OnBaseClosing() override;
    // Item changes are user activity unless the program's bookkeeping made them.
#define QB_USAGE_ITEM_HANDLERS(Kind)                                                                         \
    void On##Kind##Created(const CUidVector&, DWORD commitFlags) override { OnItemsChanged(commitFlags); } \
    void On##Kind##Updated(const CUidVector&, DWORD commitFlags) override { OnItemsChanged(commitFlags); } \
    void On##Kind##Deleted(const CUidVector&, DWORD commitFlags) override { OnItemsChanged(commitFlags); }
    QB_USAGE_ITEM_HANDLERS(Notebooks)
    QB_USAGE_ITEM_HANDLERS(Tags)
    QB_USAGE_ITEM_HANDLERS(Queries)
    QB_USAGE_ITEM_HANDLERS(SavedSearches)
    QB_USAGE_ITEM_HANDLERS(Notes)
    QB_USAGE_ITEM_HANDLERS(Resources)
#undef QB_USAGE_ITEM_HANDLERS
    // IBaseControllerNotificationListener: the database opened.
    void OnBaseControllerBaseOpened() override;
    // CMessageFilter
    BOOL PreTranslateMessage(MSG* message) override;
    // CIdleHandler
    BOOL OnIdle() override;

    UINT GetSessionCount();
    UINT GetLastSession();

private:
    void OnItemsChanged(DWORD commitFlags);
    CString SlotText(UINT slot) const;
    void PrepareSessionTable();
    void Register();
    void Unregister();


    CQBBase* m_base;
    UINT m_intervalMinutes;
    double m_slotLength;  // days
    bool m_registered = false;
    DWORD m_uiThread;

    std::mutex m_stateLock;
    UINT m_sessionCount = 0;
    UINT m_lastSession = 0;
    std::atomic<DWORD> m_lastInputTick{0};
    bool m_activity = false;

    CUsageSessionStore m_sessions;

    std::mutex m_slotCacheLock;
    DWORD m_slotCacheTick = 0;
    double m_slotCacheDate = 0;
    bool m_slotCacheValid = false;

    std::recursive_mutex m_listenersLock;
    std::vector<IUsageMetricsNotification*> m_listeners;
    std::set<IUsageMetricsNotification*> m_removedDuringDelivery;
    int m_deliveryDepth = 0;
};
