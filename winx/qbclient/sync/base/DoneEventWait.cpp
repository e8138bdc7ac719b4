#include "qbclient/sync/base/DoneEventWait.h"

#include <algorithm>

namespace qbsync {

bool WaitForDoneEvents(const std::vector<HANDLE>& events, DWORD timeoutMs, const DoneEventWaitHooks& hooks,
                       DWORD& failure)
{
    for (size_t first = 0; first < events.size(); first += MAXIMUM_WAIT_OBJECTS) {
        const DWORD count = static_cast<DWORD>(std::min<size_t>(MAXIMUM_WAIT_OBJECTS, events.size() - first));
        if (hooks.beforeBatch)
            hooks.beforeBatch(count);
        DWORD result = WaitForMultipleObjects(count, events.data() + first, TRUE, timeoutMs);
        while (result == WAIT_TIMEOUT && timeoutMs != INFINITE) {
            if (hooks.onTimeout)
                hooks.onTimeout();
            result = WaitForMultipleObjects(count, events.data() + first, TRUE, timeoutMs);
        }
        if (hooks.afterBatch)
            hooks.afterBatch(count, result);
        // A wait for all reports success as any index within the batch.
        if (result >= WAIT_OBJECT_0 + count) {
            failure = result;
            return false;
        }
    }
    return true;
}

}  // namespace qbsync
