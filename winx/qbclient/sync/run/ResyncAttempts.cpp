#include "qbclient/sync/run/ResyncAttempts.h"

#include "qbclient/sync/base/SyncContext.h"
#include "qbclient/sync/base/SyncException.h"
#include "qbclient/sync/base/SyncLog.h"

#include "platform/Clock.h"

namespace qbsync {

namespace {
constexpr int kSyncStatusError = 10;
}

bool RunResyncAttempts(const char16_t* limitLine, const std::function<bool()>& attempt)
{
    bool result = true;
    for (unsigned attempts = 0;; ++attempts) {
        if (SyncContext().IsStopRequested())
            return result;
        if (attempts >= kMaxResyncAttempts) {
            SyncLogReport(kSyncStatusError, u"%s", limitLine);
            return false;
        }
        if (!result)
            return false;
        bool retry = false;
        try {
            return attempt();
        } catch (const CSyncException& failure) {
            retry = failure.GetCode() == SYNC_EXCEPTION_RETRY;
            if (failure.GetCode() != SYNC_EXCEPTION_STOPPED && !retry)
                result = false;
        }
        if (!retry)
            return result;
        for (unsigned pause = 0; pause < kResyncPauses && !SyncContext().IsStopRequested(); ++pause)
            Sleep(kResyncPauseMs);
    }
}

}  // namespace qbsync
