#pragma once
// CNoteViewersController: who else is viewing a note right now, for the
// note lists. It caches the service's lock and viewer status per note,
// learns from the lists which notes they draw, and from its idle handler
// hands batches to its worker (CNoteViewersThread); the answers come back on
// the user-interface thread (UpdateNotesLockStatus), which tells the lists
// which notes changed. It works only while the application is active and
// the user used it within the last 5 minutes.

#include "qbclient/core/lifetime/Singleton.h"
#include "qbclient/store/items/BaseNotificationListener.h"
#include "qbclient/store/values/UidVector.h"
#include "qbclient/sync/locking/NoteLockState.h"
#include "qbclient/sync/locking/NoteViewersThread.h"

#include "platform/Types.h"
#include "platform/Window.h"

#include <atomic>
#include <map>
#include <mutex>
#include <vector>

namespace qbnotelocking {

class INoteViewersNotificationListener {
public:
    virtual ~INoteViewersNotificationListener() = default;
    virtual void OnNoteViewersChanged(const CUidVector& notes) = 0;
    // Keeps only the notes the listener shows now; on the worker thread, so
    // from data the listener can read there.
    virtual void FilterNotesOfInterest(CUidVector& notes) = 0;
};

class CNoteViewersController : public CSingletonT<CNoteViewersController>,
                               public IBaseNotificationListener,
                               public CIdleHandler {
public:
    static constexpr DWORD kActiveUserMs = 300000;
    static constexpr DWORD kRefreshMs = 2000;
    static constexpr DWORD kSendMs = 50;
    static constexpr DWORD kRepeatMs = 60000;
    static constexpr DWORD kKeepUnreadMs = 15000;

    CNoteViewersController();
    virtual ~CNoteViewersController();

    bool GetNoteViewers(UINT noteUid, std::vector<int32_t>& viewers);
    void AddListener(INoteViewersNotificationListener* listener);
    void RemoveListener(INoteViewersNotificationListener* listener);
    void GetNotesOfInterest(CUidVector& notes);
    void UpdateNotesLockStatus(const std::map<UINT, NoteLockState>& states, double expiry);
    bool PrepareRequest(CUidVector& notes);
    void SendPendingNotes();
    void RefreshAllCachedNotes();

    // The application's frame became active or inactive.
    void OnActiveFrameChanged(void* frame, bool active);
    CNoteViewersThread& GetWorker() { return m_worker; }

    // CIdleHandler
    BOOL OnIdle() override;
    // IBaseNotificationListener
    void OnBaseClosing() override;
    void OnNotesDeleted(const CUidVector& uids, DWORD commitFlags) override;

private:
    struct CacheEntry {
        NoteLockState state;
        DWORD tick = 0;
    };

    DWORD m_lastSendTick = 0;
    DWORD m_lastRefreshTick = 0;
    std::atomic<bool> m_active{false};
    CNoteViewersThread m_worker;
    CUidVector m_pending;
    CUidVector m_lastRequested;
    double m_answerExpiry = 0;
    DWORD m_lastRequestTick = 0;
    bool m_requestedOnce = false;
    std::mutex m_cacheLock;
    std::map<UINT, CacheEntry> m_cache;
    std::mutex m_listenersLock;
    std::vector<INoteViewersNotificationListener*> m_listeners;
    CMessageLoop* m_loop = nullptr;
};

}  // namespace qbnotelocking
