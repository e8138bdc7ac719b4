#pragma once
// The connection attempts of a download task: a connection that failed
// with a time-out or a reset is tried again after a second, at most twice;
// any other failure, or a stop request, ends the task's download.

#include "qbclient/sync/base/SyncContext.h"
#include "qbclient/sync/base/SyncLog.h"

#include "platform/Http.h"
#include "platform/Thread.h"
#include "platform/Types.h"

namespace qbsync {

inline constexpr unsigned kMaxDownloadRetries = 2;
inline constexpr DWORD kDownloadRetryPauseMs = 1000;

// `attempt(DWORD& transportError)` makes one connection and gives true when
// it connected and its work completed; `takeBack()` recovers the work a
// failed attempt left before the next one. `what` names the work in the
// retry line ("notes", "resources").
template <class Attempt, class TakeBack>
bool RunDownloadAttempts(const char16_t* task, const char16_t* what, Attempt&& attempt, TakeBack&& takeBack)
{
    for (unsigned retries = 0;;) {
        if (SyncContext().IsStopRequested())
            return false;
        DWORD error = 0;
        if (attempt(error))
            return true;
        if ((error != ERROR_INTERNET_TIMEOUT && error != ERROR_INTERNET_CONNECTION_RESET) ||
            retries >= kMaxDownloadRetries)
            return false;
        ++retries;
        SyncLogInfo(u"[%s] Retrying connection, attempt %u of %u (%s)", task, retries, kMaxDownloadRetries, what);
        takeBack();
        Sleep(kDownloadRetryPauseMs);
    }
}

}  // namespace qbsync
