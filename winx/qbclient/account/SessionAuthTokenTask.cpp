#include "qbclient/account/SessionAuthTokenTask.h"

#include "qbclient/account/AuthTokenProvider.h"

#include "qbclient/store/notedb/QBBase.h"

namespace qbsync {

SessionAuthTokenCallback MakeSessionAuthTokenCallback(std::string longSessionToken)
{
    return [captured = std::move(longSessionToken)](bool succeeded, std::string sessionToken) {
        const std::string session = std::move(sessionToken);
        if (CAuthTokenProvider* provider = CAuthTokenProvider::Instance())
            provider->OnSessionAuthTokenCreated(succeeded, session, captured);
    };
}

CCreateSessionAuthTokenTask::CCreateSessionAuthTokenTask(CQBBase* base, void* context,
                                                         SessionAuthTokenCallback completion)
    : CSyncTask(base, context, u"CCreateSessionAuthTokenTask"), m_completion(std::move(completion))
{
}

DWORD CCreateSessionAuthTokenTask::Run()
{
    bool succeeded = false;
    std::string sessionToken;
    {
        CSyncTaskRun run(*this, u"CCreateSessionAuthTokenTask");
        CAuthTokenProvider* provider = CAuthTokenProvider::Instance();
        CQBBase* base = GetBase();
        std::string longSessionToken;
        if (provider && !CSyncTaskRun::IsStopRequested() && base && base->IsOpen() &&
            provider->LoadStoredAuthToken(base, longSessionToken))
            succeeded = provider->CreateSessionToken(base, longSessionToken, sessionToken);
        if (m_completion)
            m_completion(succeeded, std::move(sessionToken));
        run.Finish(succeeded);
    }
    return 0;
}

}  // namespace qbsync
