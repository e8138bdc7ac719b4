#pragma once
// The co-editing resource upload: with real-time editing on (the option
// "bEnableRealTimeEditing" the editors read when they are made), a resource the
// user adds to a note must reach the service at once, so that the other
// editors of the note can fetch it, not with the next sync run. The HTML
// and markdown editors commit their resource changes with commit flags 7
// and then call CRteController::RequestResourceToUploadInfo for each added
// resource (and for the new one of a replacement, whose FLAGS they set to
// 1 afterwards).
//
// The worker "RteContollerThread" uploads the requests one at a time:
// the utility service's addResourceToNote on the note's shard (the
// business shard for a business note, the linked notebook's for a note of
// one, else the account's own), then the service's GUID of the resource is
// stored on the local item and its FLAGS set back to 0. Nothing is retried;
// a failure leaves GUID and FLAGS as they were, for the next sync run.
//
// The worker leaves after 5000 ms without work, measured from the first
// time it found its queue empty (that moment is kept for good, also across
// restarts), and when the note database closes.

#include "qbclient/api/clients/UtilityStoreClient.h"
#include "qbclient/core/lifetime/Singleton.h"
#include "qbclient/core/threads/QBThread.h"
#include "qbclient/store/items/BaseNotificationListener.h"
#include "qbclient/sync/base/QBBaseNoteDatabase.h"

#include "platform/Handle.h"
#include "platform/Types.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <utility>

class CQBBase;

class CRteControllerThread;

// One upload on the utility store connection of the worker.
class CAddResourceToNoteDelegate : public qbsync::CUtilityStoreClientDelegate {
public:
    CAddResourceToNoteDelegate(UINT note, UINT resource, CQBBase& base, CRteControllerThread* owner);
    ~CAddResourceToNoteDelegate() override;

    // Moves to the note's shard and uploads; false when a shard cannot be
    // reached or the resource cannot be built.
    bool Execute(qbsync::CUtilityStoreClient& client) override;
    bool UploadResource();

private:
    const UINT m_note;
    const UINT m_resource;
    CQBBase& m_base;
    qbsync::CQBBaseNoteDatabase m_database;
    CRteControllerThread* const m_owner;
    qbsync::CUtilityStoreClient* m_client = nullptr;  // while Execute runs
};

class CRteControllerThread {
public:
    static constexpr DWORD kIdleExitMs = 5000;
    static constexpr DWORD kWakeWaitMs = 1000;

    CRteControllerThread();
    virtual ~CRteControllerThread();
    CRteControllerThread(const CRteControllerThread&) = delete;
    CRteControllerThread& operator=(const CRteControllerThread&) = delete;

    // Queues the request (unless the resource is queued already) and wakes
    // or starts the worker. False when no thread could be made; the request
    // then waits for the next Start.
    bool Start(UINT note, UINT resource);
    // Ends a running worker after its current request; false when none ran.
    bool Stop();
    void ClearRequests();

    bool IsRunning() const { return m_thread.IsRunning(); }
    size_t GetQueuedCount() const;

    // The worker's loop; its exit code, 0.
    DWORD Run();
    void ProcessRequest(UINT note, UINT resource);

private:
    static DWORD ThreadProc(void* self);
    // False when a request for the resource is queued already.
    bool EnqueueRequest(UINT note, UINT resource);
    bool ShouldEnd() const;

    std::atomic<DWORD> m_idleSinceTick{0};
    CQBThread m_thread;
    std::atomic<bool> m_bStopThread{false};
    winx::CHandle m_wakeEvent;
    std::deque<std::pair<UINT, UINT>> m_requests;  // (note uid, resource uid)
    mutable std::mutex m_queueLock;
    std::mutex m_startLock;  // Start and Stop from several threads
};

class CRteController : public CSingletonT<CRteController>, public IBaseNotificationListener {
public:
    // Registers as the database listener "RteController" for its closing.
    CRteController();
    virtual ~CRteController();

    // Any thread: uploads the note's new resource while the database is
    // open; otherwise the request is dropped (its log line only).
    void RequestResourceToUploadInfo(UINT note, UINT resource);
    // Drops the queued requests and stops the worker.
    void OnBaseClosing() override;

    CRteControllerThread& GetThread() { return m_thread; }

private:
    CRteControllerThread m_thread;
};
