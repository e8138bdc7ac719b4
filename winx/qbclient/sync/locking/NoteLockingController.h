#pragma once
// CNoteLockingController: the process-wide keeper of edit locks on shared
// notes. One entry per note holds the last lock state the service gave, the
// delegates of the note views interested in it and a few times; the idle
// handler of the user-interface thread decides when a lock is renewed,
// polled and released, and the worker (CNoteLockingThread) makes the calls.
//
// Lock order: a lock client's lock, then this controller's lock, then the
// worker's queue lock.

#include "qbclient/core/lifetime/Singleton.h"
#include "qbclient/store/items/BaseNotificationListener.h"
#include "qbclient/sync/locking/NoteLockState.h"
#include "qbclient/sync/locking/NoteLockingThread.h"

#include "platform/Types.h"
#include "platform/Window.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace qbnotelocking {

class INoteLockingClientDelegate {
public:
    virtual ~INoteLockingClientDelegate() = default;
    virtual bool IsStatusUpdateNeeded(UINT noteUid) = 0;
    virtual bool IsAcquireLockNeeded(UINT noteUid) = 0;
    virtual void OnStatusReceived(UINT noteUid, const NoteLockState& state) = 0;
};

// The delegate that wants nothing (a release without a client).
class CNoteLockingClientDelegate : public INoteLockingClientDelegate {
public:
    bool IsStatusUpdateNeeded(UINT) override { return false; }
    bool IsAcquireLockNeeded(UINT) override { return false; }
    void OnStatusReceived(UINT, const NoteLockState&) override {}
};

using NoteLockingDelegatePtr = std::shared_ptr<INoteLockingClientDelegate>;

struct NoteLockEntry {
    UINT uid = 0;
    NoteLockState state;
    bool statusKnown = false;
    bool lockHeld = false;
    double statusTime = 0;
    double lastActivityTime = 0;
    std::map<const INoteLockingClientDelegate*, NoteLockingDelegatePtr> delegates;

    // The highest use count of the entry's delegates: 2 or more means some
    // client besides the entry still holds one.
    long MaxDelegateUseCount() const;
    bool HasLiveDelegate() const { return MaxDelegateUseCount() >= 2; }
};

class CNoteLockingController : public CSingletonT<CNoteLockingController>,
                               public IBaseNotificationListener,
                               public CIdleHandler {
public:
    static constexpr DWORD kPassIntervalMs = 1000;
    static constexpr DWORD kActiveUserMs = 300000;
    static constexpr double kRenewAheadSeconds = 5;
    static constexpr double kFreshSeconds = 15;
    static constexpr double kReleaseAfterSeconds = 5 * 60;
    static constexpr double kForgetAfterSeconds = 60;
    // How long closing waits for the releases still to be sent.
    static constexpr DWORD kReleaseDrainMs = 2000;

    CNoteLockingController();
    virtual ~CNoteLockingController();

    bool AcquireNoteLock(UINT noteUid, NoteLockingDelegatePtr delegate);
    bool GetNoteLockStatus(UINT noteUid, NoteLockingDelegatePtr delegate);
    bool ReleaseNoteLock(UINT noteUid, NoteLockingDelegatePtr delegate);
    bool ReleaseNoteLock(UINT noteUid);
    bool IsNoteLocked(UINT noteUid);
    bool IsNoteLockedByMe(UINT noteUid);
    bool IsNoteLockable(UINT noteUid);
    bool IsNotebookShared(UINT notebookUid);
    void ReleaseLocksAndClean();
    int32_t GetMyUserId() const { return m_myUserId.load(); }

    // For the worker.
    UINT GetPendingRequestKinds(UINT noteUid);
    bool AskAcquireLockNeeded(UINT noteUid);
    bool AskStatusUpdateNeeded(UINT noteUid);
    bool ApplyExclusiveStatus(UINT noteUid, const NoteLockState& state);
    bool ApplyStatus(UINT noteUid, const NoteLockState& state);

    // The worker (tests wait for it).
    CNoteLockingThread& GetWorker() { return m_worker; }
    // A copy of the note's entry; false when there is none.
    bool GetEntry(UINT noteUid, NoteLockEntry& entry);

    // CIdleHandler
    BOOL OnIdle() override;
    // IBaseNotificationListener
    void OnBaseOpened() override;
    void OnBaseClosing() override;
    void OnNotesUpdated(const CUidVector& uids, DWORD commitFlags) override;
    void OnNotesDeleted(const CUidVector& uids, DWORD commitFlags) override;

private:
    void QueueAcquireRequest(UINT noteUid);
    bool QueueStatusRequest(UINT noteUid);
    void QueueReleaseRequest(UINT noteUid);
    bool StoreStatus(UINT noteUid, const NoteLockState& state);
    void DropOwnPresenceElsewhere(UINT noteUid);
    void NotifyStatus(UINT noteUid);
    std::vector<NoteLockingDelegatePtr> CollectDelegates(UINT noteUid);
    NoteLockEntry& GetOrCreateEntry(UINT noteUid);
    void EraseEntry(UINT noteUid);
    bool IsClosing() const;
    void ReadMyUserId();
    bool PassDue(DWORD& stamp);

    void RenewOrPollCurrentNote();
    void ReleaseInactiveLocks();
    void ForgetUnusedEntries();

    CNoteLockingThread m_worker;
    DWORD m_renewTick = 0;
    DWORD m_releaseTick = 0;
    DWORD m_cleanTick = 0;
    std::atomic<int32_t> m_myUserId{0};
    std::recursive_mutex m_lock;
    UINT m_currentNoteUid = 0;
    std::map<UINT, NoteLockEntry> m_entries;
    CMessageLoop* m_loop = nullptr;
};

}  // namespace qbnotelocking
