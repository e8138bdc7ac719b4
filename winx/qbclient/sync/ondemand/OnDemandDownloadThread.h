#pragma once
// The worker shape shared by the two on-demand downloads (the note bodies
// of CSyncDaemon and the resource data of CDownloadNoteResourcesController):
// a thread that takes requested uids from a PriorityRequestQueue and starts
// at most four downloads at a time as sync tasks on the sync thread pool.
//
// - A uid downloading now is not queued again; a uid whose download failed
//   in the last 15 s is ignored at priorities below 2 (2 = needed now).
// - The thread starts with the first request and ends by itself after
//   15 s without a request taken and with an empty queue; the next request
//   starts it again. It ends too on a stop and at the application's end.
// - Each download holds one of four units; a request waits for a unit in
//   100 ms slices. A request that starts nothing gives its unit back at
//   once; a started download gives it back when its task ends (on the pool
//   thread, through FinishLoadingTask).
//
// Times are read through the platform clock, so tests replace it.

#include "qbclient/sync/ondemand/PriorityRequestQueue.h"

#include "qbclient/core/lifetime/RefCount.h"
#include "qbclient/core/threads/QBThread.h"
#include "qbclient/store/items/ListenerList.h"
#include "qbclient/sync/base/SyncTask.h"

#include "platform/String.h"
#include "platform/Types.h"

#include <atomic>
#include <mutex>
#include <semaphore>
#include <unordered_map>

namespace qbsync {

// The debug lines of a worker; the "%u" ones may be null (not logged).
struct OnDemandThreadLines {
    const char16_t* threadName;
    const char16_t* start;
    const char16_t* startFailed;  // %s: the system's text of the error
    const char16_t* runStarting;  // %04x: the thread id
    const char16_t* runFinished;
    const char16_t* exiting;
    const char16_t* beingLoaded;     // RequestNote of a uid downloading now
    const char16_t* failedRecently;  // RequestNote below priority 2 after a failure
    const char16_t* waitingForSlot;  // after each 100 ms slice without a unit
    const char16_t* acquiredSlot;
};

class COnDemandDownloadThread {
public:
    static constexpr DWORD kFailureMemoryMs = 15000;
    static constexpr DWORD kIdleExitMs = 15000;
    static constexpr DWORD kWakeWaitMs = 1000;
    static constexpr DWORD kSlotSliceMs = 100;
    static constexpr std::ptrdiff_t kMaxDownloads = 4;
    // The priority of what is needed now (an open note, a blocking download).
    static constexpr int kPriorityNow = 2;

    explicit COnDemandDownloadThread(const OnDemandThreadLines& lines);
    virtual ~COnDemandDownloadThread();
    COnDemandDownloadThread(const COnDemandDownloadThread&) = delete;
    COnDemandDownloadThread& operator=(const COnDemandDownloadThread&) = delete;

    // Any thread: queues the uid (see the rules above) and wakes or starts
    // the worker.
    void RequestNote(UINT uid, int priority);
    // Stops a running worker (after the request it is starting) and waits
    // for it; false when none ran. Running downloads go on and report.
    bool Stop();
    void ClearRequests() { m_queue.Clear(); }
    void ClearFailures();

    bool IsRunning() const { return m_running.load(); }
    bool IsLoading(UINT uid) const;
    bool IsRequested(UINT uid) const { return m_queue.Contains(uid); }
    bool IsUnavailable(UINT uid) const;
    size_t GetLoadingCount() const;

protected:
    // On the worker, with a unit held: starts the download of the uid;
    // false when none started (the unit is then given back).
    virtual bool SubmitRequest(UINT uid, int priority) = 0;

    // Enters the task as the uid's running download (one reference); false
    // when the uid downloads already.
    bool AddLoadingTask(UINT uid, CSyncTask* task);
    // The end of a download, on the pool thread: removes the task's entry,
    // gives its unit back, and records the failure of a failed task (or
    // clears an earlier one). The uid, 0 when the task was not entered.
    UINT FinishLoadingTask(CSyncTask& task);
    // The uid whose running download the task is; 0 when none.
    UINT FindLoadingUid(const CSyncTask& task) const;

    const OnDemandThreadLines& Lines() const { return m_lines; }

private:
    static DWORD ThreadProc(void* self);
    DWORD Run();
    bool Start();
    // Waits for a download unit; false when a stop or the application's
    // end came first.
    bool AcquireSlot(UINT uid);
    bool ShouldLeave() const;
    bool FailedRecently(UINT uid) const;

    const OnDemandThreadLines& m_lines;
    CQBThread m_thread;  // its stop event doubles as the wake event
    std::atomic<DWORD> m_lastActivityTick{0};
    std::counting_semaphore<kMaxDownloads> m_downloadSlots{kMaxDownloads};
    PriorityRequestQueue m_queue;
    // Taken by RequestNote and by the worker's decision to end, so that a
    // request never lands in the queue of a worker that is leaving.
    std::mutex m_lifecycleLock;
    std::atomic<bool> m_running{false};

    mutable std::mutex m_loadingLock;
    std::unordered_map<UINT, CRefCountPtr<CSyncTask>> m_loadingTasks;
    mutable std::mutex m_unavailableLock;
    std::unordered_map<UINT, DWORD> m_unavailableNotes;  // uid -> tick of the last failure
};

// Whether one of the callbacks still wants the uid downloaded: asked in
// list order, under the list's lock, until one says yes.
template <class Callback>
bool AnyCallbackWants(CListenerList<Callback>& callbacks, UINT uid)
{
    bool wanted = false;
    callbacks.Deliver([&] { return callbacks.Snapshot(); },
                      [&](Callback& callback) {
                          if (!wanted)
                              wanted = callback.IsNoteWanted(uid);
                      });
    return wanted;
}

}  // namespace qbsync
