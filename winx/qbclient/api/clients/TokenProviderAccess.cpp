#include "qbclient/api/clients/TokenProviderAccess.h"

#include "qbclient/sync/base/AuthTokenProvider.h"

namespace qbsync {

std::string AccountAuthToken()
{
    const auto provider = GetAuthTokenProvider();
    return provider ? provider->GetAccountAuthToken() : std::string();
}

std::string BusinessAuthToken()
{
    const auto provider = GetAuthTokenProvider();
    return provider ? provider->GetBusinessAuthToken() : std::string();
}

quillbox::orbis::User AccountUser()
{
    quillbox::orbis::User user;
    if (const auto provider = GetAuthTokenProvider())
        provider->GetAccountUser(user);
    return user;
}

quillbox::orbis::User BusinessUser()
{
    quillbox::orbis::User user;
    if (const auto provider = GetAuthTokenProvider())
        provider->GetBusinessUser(user);
    return user;
}

int LastAuthErrorKind()
{
    const auto provider = GetAuthTokenProvider();
    return provider ? provider->GetLastAuthErrorKind() : 0;
}

CString AccountDescription()
{
    const auto provider = GetAuthTokenProvider();
    return provider ? provider->GetAccountDescription() : CString();
}

bool EnsureAuthenticated(INoteDatabase* database)
{
    const auto provider = GetAuthTokenProvider();
    return provider && provider->EnsureAuthenticated(database);
}

bool EnsureBusinessAuthenticated(INoteDatabase* database)
{
    const auto provider = GetAuthTokenProvider();
    return provider && provider->EnsureBusinessAuthenticated(database);
}

bool AuthenticateToSharedNotebook(INoteDatabase* database, UINT notebookUid,
                                  quillbox::orbis::AuthenticationResult& result, CNoteStoreClient* client)
{
    const auto provider = GetAuthTokenProvider();
    return provider && provider->AuthenticateToSharedNotebook(database, notebookUid, result, client);
}

}  // namespace qbsync
