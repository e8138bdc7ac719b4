#pragma once
// The wait of the blocking on-demand downloads (DownloadNotes,
// DownloadNotesResources, DownloadNote): the calling thread, usually the
// user-interface thread, waits for the download's event in short slices.
// On the user-interface thread the pending idle-time calls run between the
// slices, so that a prompt a download raises (a sign-in) is answered and a
// failure reported by an idle-time call can end the wait.

#include "platform/Sync.h"
#include "platform/Types.h"

#include "qbclient/sync/ondemand/DownloadProgress.h"

#include "platform/Handle.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace qbsync {

enum class BlockingWaitResult {
    Signalled,
    Cancelled,  // the cancel flag was set
    Ended,      // the application is shutting down
};

// The caller runs on the program's main (user-interface) thread.
bool IsUserInterfaceThread();

// Waits for `event` in slices of `sliceMs`; `cancelled` (may be null) is
// tested after each slice.
BlockingWaitResult WaitAnsweringIdleCalls(HANDLE event, DWORD sliceMs, const std::atomic<bool>* cancelled);

// The state of one blocking download of notes: the notes still awaited
// (wanted while not cancelled), the done event, and the progress window,
// shown for its lifetime. Any thread may tell it how a note ended.
class CPendingNotesWait {
public:
    explicit CPendingNotesWait(std::vector<UINT> notes);
    ~CPendingNotesWait();
    CPendingNotesWait(const CPendingNotesWait&) = delete;
    CPendingNotesWait& operator=(const CPendingNotesWait&) = delete;

    // Pending and not cancelled.
    bool IsWanted(UINT uid);
    bool IsPending(UINT uid);
    // The note arrived; the last one ends the wait with success.
    void NoteDone(UINT uid);
    // Ends the wait without success.
    void Fail() { SetEvent(m_doneEvent.Get()); }

    BlockingWaitResult Wait(DWORD sliceMs) { return WaitAnsweringIdleCalls(m_doneEvent.Get(), sliceMs, &m_cancelled); }
    bool Succeeded();
    bool IsCancelled() const { return m_cancelled.load(); }

private:
    std::mutex m_lock;
    std::vector<UINT> m_pendingNotes;
    const UINT m_total;
    bool m_succeeded = false;
    std::atomic<bool> m_cancelled{false};
    winx::CHandle m_doneEvent;
    std::unique_ptr<IDownloadProgress> m_progress;
};

}  // namespace qbsync
