#pragma once
// Waits for the done events of many tasks, at most 64 per system call (the
// limit of one wait), batch after batch in list order. The sync task lists
// and the writer task lists share it; each brings its own log lines.

#include "platform/Sync.h"
#include "platform/Types.h"

#include <functional>
#include <vector>

namespace qbsync {

struct DoneEventWaitHooks {
    // Before each batch's wait, with the batch's size.
    std::function<void(DWORD count)> beforeBatch;
    // After each batch's wait, with its size and the wait's result.
    std::function<void(DWORD count, DWORD result)> afterBatch;
    // Called each time a batch's wait times out; the batch is then waited
    // for again.
    std::function<void()> onTimeout;
};

// True when every batch's wait succeeded; otherwise false with the result
// of the wait that failed in `failure`, and the batches after it are not
// waited for.
bool WaitForDoneEvents(const std::vector<HANDLE>& events, DWORD timeoutMs, const DoneEventWaitHooks& hooks,
                       DWORD& failure);

}  // namespace qbsync
