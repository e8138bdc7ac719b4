#pragma once
// The wait of the blocking on-demand downloads (DownloadNotes,
// DownloadNotesResources, DownloadNote): the calling thread, usually the
// user-interface thread, waits for the download's event in short slices.
// On the user-interface thread the pending idle-time calls run between the
// slices, so that a prompt a download raises (a sign-in) is answered and a
// failure reported by an idle-time call can end the wait.

#include "platform/Sync.h"
#include "platform/Types.h"

#include <atomic>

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

}  // namespace qbsync
