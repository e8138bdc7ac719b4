#pragma once
// The account's tokens and user records as the service connections need
// them. The account layer owns them (the token provider) and registers its
// implementation at start-up; until then there is none, no account is
// authenticated and every token is empty.
//
// Every read is a copy taken under the provider's own lock; reading neither
// refreshes nor checks a token. The authentication operations may call the
// service themselves (on their own connections) and serialise their
// attempts across threads.

#include "qbclient/core/net/AuthTokenSource.h"

#include "platform/String.h"
#include "platform/Types.h"

#include <memory>
#include <string>

namespace quillbox::orbis {
class AuthenticationResult;
class User;
}  // namespace quillbox::orbis

namespace qbsync {

class CNoteStoreClient;
class INoteDatabase;

class IAuthTokenProvider : public IAuthTokenSource {
public:
    // The account's stored (long-session) token.
    virtual std::string GetAccountAuthToken() const = 0;
    // The token of the account's business; empty when there is none.
    virtual std::string GetBusinessAuthToken() const = 0;
    // Copies of the account's and the business's user records.
    virtual void GetAccountUser(quillbox::orbis::User& user) const = 0;
    virtual void GetBusinessUser(quillbox::orbis::User& user) const = 0;
    // The SyncErrorKind of the last failed authentication (13 when the
    // password expired); 0 when none.
    virtual int GetLastAuthErrorKind() const = 0;
    // The text that names the account in log lines (never a secret).
    virtual CString GetAccountDescription() const = 0;

    // True when the account holds a user and a token, else authenticates
    // with the stored credentials.
    virtual bool EnsureAuthenticated(INoteDatabase* database) = 0;
    // Ensures the account, then the business authentication.
    virtual bool EnsureBusinessAuthenticated(INoteDatabase* database) = 0;
    // Authenticates to a linked notebook of another account, through
    // `client` (already on the notebook's shard) or, when null, through a
    // connection of its own; fills `result`.
    virtual bool AuthenticateToSharedNotebook(INoteDatabase* database, UINT notebookUid,
                                              quillbox::orbis::AuthenticationResult& result,
                                              CNoteStoreClient* client) = 0;
};

// Registers the process's provider (null removes it), also as the core's
// token source. Thread-safe; a reader keeps the provider it got alive while
// it uses it.
void SetAuthTokenProvider(std::shared_ptr<IAuthTokenProvider> provider);
std::shared_ptr<IAuthTokenProvider> GetAuthTokenProvider();

}  // namespace qbsync
