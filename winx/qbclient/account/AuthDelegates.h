#pragma once
// The token provider's authentication delegates: each makes one sign-in
// call (or a few) on a user-store connection, turns the service's refusals
// into the provider's outcome codes and, on success, hands its results to
// the provider. They run on the thread of the provider operation that made
// them, through a fresh CUserStoreClient's Connect.

#include "qbclient/account/AuthTokenProvider.h"

#include "qbclient/api/clients/UserStoreClient.h"
#include "qbclient/api/clients/UtilityStoreClient.h"

#include <string>

namespace qbsync {

// What the delegates share: the provider, the database, and the
// post-login business step.
class CAuthDelegateBase : public CUserStoreClientDelegate {
public:
    CAuthDelegateBase(CAuthTokenProvider& provider, CQBBase* database) : m_provider(provider), m_database(database)
    {
    }

protected:
    // With a long-session token: the user when its id or name is missing,
    // then, for a business member, the business authentication. A demand
    // for a business security login is noted and the sign-in goes on.
    void PostLoginBusinessStep(CUserStoreClient& client, CAuthTokenProvider::SignInResults& results,
                               const char16_t* securityLoginLine);
    // The user and URLs of a sign-in result, then the second factor or the
    // stored token.
    void TakeSignInResult(const quillbox::orbis::AuthenticationResult& result,
                          CAuthTokenProvider::SignInResults& results, bool storeToken);
    void StoreUserWhenBound(const quillbox::orbis::User& user);
    CString DatabaseUserName() const;

    CAuthTokenProvider& m_provider;
    CQBBase* const m_database;
};

// A delegate that works with the account's long-session token.
class CAuthTokenDelegateBase : public CAuthDelegateBase {
public:
    CAuthTokenDelegateBase(CAuthTokenProvider& provider, CQBBase* database, std::string longSessionToken)
        : CAuthDelegateBase(provider, database), m_longSessionToken(std::move(longSessionToken))
    {
    }

protected:
    const std::string m_longSessionToken;
};

class CAuthTokenProviderAuthenticateDelegate : public CAuthDelegateBase {
public:
    CAuthTokenProviderAuthenticateDelegate(CAuthTokenProvider& provider, CQBBase* database, int kind,
                                           std::string userName, std::string secret, bool supportsTwoFactor);
    bool Execute(CUserStoreClient& client) override;

    // The outcome of a refusal of a sign-in by password or single sign-on.
    static int OutcomeOf(const quillbox::orbis::OrbisUserException& failure);

    int outcome = AuthOutcomeFailed;

private:
    void SignIn(CUserStoreClient& client, CAuthTokenProvider::SignInResults& results);

    const int m_kind;
    const std::string m_userName;
    const std::string m_secret;
    const bool m_supportsTwoFactor;
};

class CAuthTokenProviderComplete2FADelegate : public CAuthDelegateBase {
public:
    CAuthTokenProviderComplete2FADelegate(CAuthTokenProvider& provider, CQBBase* database, std::string pendingToken,
                                          std::string oneTimeCode);
    bool Execute(CUserStoreClient& client) override;
    static int OutcomeOf(const quillbox::orbis::OrbisUserException& failure);

    int outcome = TwoFactorFailed;

private:
    const std::string m_pendingToken;
    const std::string m_oneTimeCode;
};

class CAuthTokenProviderGoogleOAuth2Delegate : public CAuthDelegateBase {
public:
    CAuthTokenProviderGoogleOAuth2Delegate(CAuthTokenProvider& provider, CQBBase* database,
                                           const std::string& oauth2Token, bool supportsTwoFactor);
    bool Execute(CUserStoreClient& client) override;
    // The outcome; the refusals that name an account put it in `accountName`.
    static int OutcomeOf(const quillbox::orbis::OrbisUserException& failure, std::string& accountName);

    const quillbox::orbis::OpenIdCredential& Credential() const { return m_credential; }
    std::string accountName;
    int outcome = AuthOutcomeFailed;

private:
    quillbox::orbis::OpenIdCredential m_credential;
    const bool m_supportsTwoFactor;
};

class CAuthTokenProviderWeChatAuthDelegate : public CAuthDelegateBase {
public:
    CAuthTokenProviderWeChatAuthDelegate(CAuthTokenProvider& provider, CQBBase* database, std::string authToken);
    bool Execute(CUserStoreClient& client) override;

private:
    const std::string m_authToken;
};

class CAuthTokenProviderAuthenticateToBusinessDelegate : public CAuthTokenDelegateBase {
public:
    enum Result { Failed = 1, Done = 2, MembershipTerminated = 9 };

    using CAuthTokenDelegateBase::CAuthTokenDelegateBase;
    bool Execute(CUserStoreClient& client) override;

    int result = Failed;
};

class CAuthTokenProviderRevokeDelegate : public CAuthTokenDelegateBase {
public:
    using CAuthTokenDelegateBase::CAuthTokenDelegateBase;
    bool Execute(CUserStoreClient& client) override;
};

class CAuthTokenProviderSessionAuthenticateDelegate : public CAuthTokenDelegateBase {
public:
    using CAuthTokenDelegateBase::CAuthTokenDelegateBase;
    bool Execute(CUserStoreClient& client) override;

    std::string sessionToken;
};

// Associates an OpenID identity with the signed-in account (utility store,
// with the connection's token).
class CAssociateOpenIDWithUserDelegate : public CUtilityStoreClientDelegate {
public:
    CAssociateOpenIDWithUserDelegate(CAuthTokenProvider& provider, quillbox::orbis::OpenIdCredential credential);
    bool Execute(CUtilityStoreClient& client) override;

    std::string refusedParameter;

private:
    CAuthTokenProvider& m_provider;
    const quillbox::orbis::OpenIdCredential m_credential;
};

// An information line that also marks the calling thread's job as failed
// (sync status 10).
void SyncLogInfoWithFailedStatus(const char16_t* format, ...);

}  // namespace qbsync
