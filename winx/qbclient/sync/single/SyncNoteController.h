#pragma once
// Instant sync of single notes: notes the note database reports as created
// or updated are sent a few seconds after the last change, and other
// features push one note on demand (SyncNote, or SyncNoteNow which waits).
//
// The delay queue is a max-heap on the due time: nothing is submitted while
// any queued note is still due in the future, then the whole queue goes in
// one pass, latest-due first; the thread then syncs by uid. Every path that
// drops a request tells its delegates (result 2), so a waiter never hangs.

#include "qbclient/store/items/BaseNotificationListener.h"
#include "qbclient/app/base/options/OptionsController.h"
#include "qbclient/core/lifetime/Singleton.h"
#include "qbclient/sync/single/IdleExitThread.h"

#include "platform/Handle.h"
#include "platform/Types.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace qbsyncnote {

inline constexpr int kSyncNoteDone = 1;
inline constexpr int kSyncNoteFailed = 2;

// Observer of instant single-note sync.
class ISyncNoteCallback {
public:
    virtual ~ISyncNoteCallback() = default;
    // True when the note is open for editing and must not be pushed now.
    virtual bool OnSyncNoteCheckNoteBeingEdited(UINT uid) = 0;
    virtual void OnSyncNoteStartProcessingNote(UINT uid) = 0;
    virtual void OnSyncNoteFinishedProcessingNote(UINT uid, int result, int errorDetail) = 0;
};

// The note view's kind: answers whether its note is being edited.
class ISyncNoteEditorCallback : public ISyncNoteCallback {
public:
    void OnSyncNoteStartProcessingNote(UINT) override {}
    void OnSyncNoteFinishedProcessingNote(UINT, int, int) override {}
};

// The kind that only follows the processing.
class ISyncNoteProcessingCallback : public ISyncNoteCallback {
public:
    bool OnSyncNoteCheckNoteBeingEdited(UINT) override { return false; }
};

class ISyncNoteThreadCallback {
public:
    virtual ~ISyncNoteThreadCallback() = default;
    virtual void OnSyncNoteStarted(UINT uid) = 0;
    virtual void OnSyncNoteFinished(UINT uid, int result, int errorDetail) = 0;
    // Called on the thread once per round.
    virtual void SubmitQueuedNotes() = 0;
    virtual bool HasDelayedNotes() = 0;
    virtual UINT GetIdleLimitSeconds() = 0;
};

// Who asked for a note's sync.
class CSyncNoteDelegate {
public:
    virtual ~CSyncNoteDelegate() = default;
    virtual bool WantsSync(UINT /*uid*/) { return true; }
    virtual void OnSyncDone(UINT /*uid*/, int /*result*/) {}
};

class CSyncNoteThread : public qbsync::CIdleExitThread {
public:
    struct SyncNoteRequest {
        UINT uid = 0;
        std::set<std::shared_ptr<CSyncNoteDelegate>> delegates;
    };

    explicit CSyncNoteThread(ISyncNoteThreadCallback& callback);
    ~CSyncNoteThread() override;

    bool AddRequest(UINT uid, std::shared_ptr<CSyncNoteDelegate> delegate);
    // Drops every request not yet being processed; their delegates hear
    // result 2.
    void DropRequests();
    void DropRequest(UINT uid);
    bool HasRequests() const;
    // Runs one request; false when no delegate wanted the sync.
    bool Process(const SyncNoteRequest& request);

protected:
    const LogTexts& GetLogTexts() const override
    {
        static constexpr LogTexts kTexts{u"CSyncNoteThread::Start: \n", u"CSyncNoteThread::Start: can't create thread, error: %s\n",
                                         u"CSyncNoteThread::Run: STARTING tid=%04x\n", u"CSyncNoteThread::Run: exiting thread\n",
                                         u"CSyncNoteThread::Run: FINISHED tid=%04x\n"};
        return kTexts;
    }
    DWORD IdleLimitMs() const override;
    bool HasQueuedWorkLocked() const override;
    void RunQueuedWork() override;
    bool ShouldHoldBack() override;

private:
    ISyncNoteThreadCallback& m_callback;
    std::map<UINT, std::shared_ptr<SyncNoteRequest>> m_requests;  // guarded by m_queueLock
};

class CSyncNoteController : public CSingletonT<CSyncNoteController>,
                            public IBaseNotificationListener,
                            public IOptionsNotificationListener,
                            public ISyncNoteThreadCallback {
public:
    // How long SyncNoteNow waits at most for its note.
    static constexpr DWORD kSyncNoteNowWaitMs = 120000;
    // How long closing the database waits for requests still queued.
    static constexpr DWORD kClosingDrainMs = 5000;

    CSyncNoteController();
    ~CSyncNoteController() override;

    void EnqueueNotes(const std::vector<UINT>& uids);
    bool SyncNote(UINT uid);
    // Waits (bounded) until the note was synced or its request dropped;
    // true when the request was accepted and ran.
    bool SyncNoteNow(UINT uid);
    void AddSyncNoteCallback(ISyncNoteCallback* callback);
    void RemoveSyncNoteCallback(ISyncNoteCallback* callback);
    // Empties the delay queue and the thread's waiting requests.
    void ClearPending();

    bool IsInstantSyncEnabled();
    double GetNotesSyncDelaySeconds();
    size_t GetQueuedCount();
    CSyncNoteThread& GetThread() { return m_thread; }

    // IBaseNotificationListener
    void OnBaseClosing() override;
    void OnNotesCreated(const CUidVector& uids, DWORD commitFlags) override;
    void OnNotesUpdated(const CUidVector& uids, DWORD commitFlags) override;
    void OnNotesDeleted(const CUidVector& uids, DWORD commitFlags) override;
    // IOptionsNotificationListener
    void OnOptionsChange(const COptionChangeSet& keys) override;

    // ISyncNoteThreadCallback
    void OnSyncNoteStarted(UINT uid) override;
    void OnSyncNoteFinished(UINT uid, int result, int errorDetail) override;
    void SubmitQueuedNotes() override;
    bool HasDelayedNotes() override;
    UINT GetIdleLimitSeconds() override;

private:
    struct QueuedNote {
        UINT uid;
        double due;
        bool operator<(const QueuedNote& other) const { return due < other.due; }
    };
    bool SyncNote(UINT uid, std::shared_ptr<CSyncNoteDelegate> delegate);
    bool IsNoteBeingEdited(UINT uid);
    void ForEachObserver(const std::function<void(ISyncNoteCallback&)>& call);

    std::mutex m_delayLock;
    std::vector<QueuedNote> m_delayQueue;  // a heap
    std::mutex m_observerLock;
    std::vector<ISyncNoteCallback*> m_observers;
    CSyncNoteThread m_thread;
};

// Tells a starting full sync whether a single-note sync is in flight.
class CSyncNoteMonitor : public ISyncNoteProcessingCallback {
public:
    // `onBusy` hears true when a single-note sync starts and false when it
    // finished (the sync controller's gate of full runs).
    explicit CSyncNoteMonitor(std::function<void(bool)> onBusy = {});
    ~CSyncNoteMonitor() override;
    void OnSyncNoteStartProcessingNote(UINT uid) override;
    void OnSyncNoteFinishedProcessingNote(UINT uid, int result, int errorDetail) override;
    HANDLE GetEvent() const { return m_event.Get(); }

private:
    winx::CHandle m_event;
    std::function<void(bool)> m_onBusy;
};

}  // namespace qbsyncnote
