#pragma once
// The creation of a session token on the sync thread pool, and the
// completion callback that hands its result back to the token provider.
//
// The callback captures the long-session token as it stood when the task
// was created; the provider refuses the result when its token has changed
// or gone since (a sign-out or another sign-in meanwhile). The task calls
// it once at the end of every run, also of a cancelled one, and sets its
// done event only after the callback has returned.

#include "qbclient/sync/base/SyncTask.h"

#include <functional>
#include <string>

namespace qbsync {

using SessionAuthTokenCallback = std::function<void(bool, std::string)>;

// The completion callback of one task (captures `longSessionToken`).
SessionAuthTokenCallback MakeSessionAuthTokenCallback(std::string longSessionToken);

class CCreateSessionAuthTokenTask : public CSyncTask {
public:
    CCreateSessionAuthTokenTask(CQBBase* base, void* context, SessionAuthTokenCallback completion);

    DWORD Run() override;

private:
    SessionAuthTokenCallback m_completion;
};

}  // namespace qbsync
