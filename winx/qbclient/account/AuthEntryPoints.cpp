// The token provider's authentication entry points: each serialises on the
// named mutex and runs its delegates (AuthDelegates.h) on a fresh user-store
// connection on the calling thread.

#include "qbclient/account/AuthDelegates.h"
#include "qbclient/account/AuthTokenProvider.h"

#include "qbclient/sync/base/QBBaseNoteDatabase.h"
#include "qbclient/sync/base/SyncLog.h"

#include "qbclient/store/notedb/QBBase.h"

#include "qbclient/core/dates/DateTime.h"
#include "qbclient/core/encoding/Utf8ToCString.h"

#include <mutex>

using namespace quillbox::orbis;

namespace qbsync {

namespace {

constexpr double kFiveMinutes = 5.0 / 1440.0;

}  // namespace

bool CAuthTokenProvider::RunUserStoreDelegate(CAuthDelegateBase& delegate, bool setsFailedStatus)
{
    CUserStoreClient client;
    if (client.Connect(&delegate))
        return true;
    {
        std::lock_guard<CCriticalSection> guard(m_stateLock);
        m_lastErrorKind = client.GetLastErrorKind();
    }
    if (setsFailedStatus && GetSyncLog())
        GetSyncLog()->SetThreadValue(CSyncLog::kFailedStatus);
    return false;
}

bool CAuthTokenProvider::RunSignInDelegate(CQBBase* database, bool resetOutcome, CAuthDelegateBase& delegate)
{
    Reset(resetOutcome);
    if (!IsBoundDatabase(database, true) || !RunUserStoreDelegate(delegate, true))
        return false;
    if (HasLongSessionToken())
        SaveUser(database);
    return true;
}

bool CAuthTokenProvider::EnsureUserAuthenticated(CQBBase* database)
{
    CAttemptHold hold(*this);
    if (!hold.IsHeld())
        return false;
    if (!NeedsAuthentication())
        return true;
    return Authenticate(database);
}

bool CAuthTokenProvider::EnsureAuthenticated(CQBBase* database)
{
    CAttemptHold first(*this);
    if (!first.IsHeld())
        return false;
    CAttemptHold second(*this);
    if (!second.IsHeld())
        return false;
    if (NeedsAuthentication() && !Authenticate(database))
        return false;
    second.Release();
    {
        std::lock_guard<CCriticalSection> guard(m_stateLock);
        if (!m_businessUser.shardId.empty() && !m_businessUser.username.empty() && !m_businessToken.empty() &&
            GetCurrentUtcDate() <= m_businessTokenExpiration - kFiveMinutes)
            return true;
    }
    return AuthenticateToBusiness(database);
}

bool CAuthTokenProvider::Authenticate(CQBBase* database)
{
    CAttemptHold hold(*this);
    if (!hold.IsHeld())
        return false;
    Reset(true);
    IAuthTokenProviderCallback* callback = GetCallback();
    if (!database || !database->IsOpen() || !callback)
        return false;
    std::string userName;
    bool supportsTwoFactor = false;
    if (!callback->OnAuthTokenProviderAuthenticationUsername(database, userName, supportsTwoFactor))
        return false;
    std::string secret;
    int kind = 0;
    switch (GetLoginStatus(userName)) {
    case kLoginStatusPassword:
        kind = AuthSecretPassword;
        if (!callback->OnAuthTokenProviderAuthenticationPassword(database, userName, secret))
            return false;
        break;
    case kLoginStatusSingleSignOn:
        kind = AuthSecretSingleSignOn;
        if (!callback->OnAuthTokenProviderAuthenticationSSO(database, userName, secret)) {
            SyncLogError(u"[Auth] Unable to authenticate - SSO token is invalid.");
            return false;
        }
        break;
    default:
        SyncLogError(u"[Auth] Unable to authenticate \"%S\"", userName.c_str());
        return false;
    }
    if (!AuthenticateLongSession(database, userName, kind, secret, supportsTwoFactor))
        return false;
    return SecondFactorLoop(database);
}

bool CAuthTokenProvider::SecondFactorLoop(CQBBase* database)
{
    for (;;) {
        std::string pending;
        std::string hint;
        IAuthTokenProviderCallback* callback = nullptr;
        {
            std::lock_guard<CCriticalSection> guard(m_stateLock);
            pending = m_pendingToken;
            hint = m_deliveryHint;
            callback = m_callback;
        }
        if (pending.empty())
            return true;
        std::string code;
        if (!callback || !callback->OnAuthTokenProviderAuthenticationOneTimeCode(database, pending, hint, code))
            return false;
        if (CompleteTwoFactor(database, code))
            return true;
    }
}

bool CAuthTokenProvider::AuthenticateLongSession(CQBBase* database, const std::string& userName, int kind,
                                                 const std::string& secret, bool supportsTwoFactor)
{
    CAttemptHold hold(*this);
    if (!hold.IsHeld())
        return false;
    CRefCountPtr<CAuthTokenProviderAuthenticateDelegate> delegate(
        new CAuthTokenProviderAuthenticateDelegate(*this, database, kind, userName, secret, supportsTwoFactor));
    return RunSignInDelegate(database, false, *delegate);
}

bool CAuthTokenProvider::CompleteTwoFactor(CQBBase* database, const std::string& oneTimeCode)
{
    const std::string pending = GetPendingSecondFactorToken();
    if (pending.empty())
        return false;
    CAttemptHold hold(*this);
    if (!hold.IsHeld())
        return false;
    CRefCountPtr<CAuthTokenProviderComplete2FADelegate> delegate(
        new CAuthTokenProviderComplete2FADelegate(*this, database, pending, oneTimeCode));
    if (!RunUserStoreDelegate(*delegate, false)) {
        if (delegate->outcome == TwoFactorPendingTokenExpired) {
            std::lock_guard<CCriticalSection> guard(m_stateLock);
            m_pendingToken.clear();
            m_deliveryHint.clear();
        }
        return false;
    }
    if (HasLongSessionToken())
        SaveUser(database);
    return true;
}

bool CAuthTokenProvider::AuthenticateWithGoogle(CQBBase* database, const std::string& oauth2Token,
                                                bool supportsTwoFactor)
{
    CAttemptHold hold(*this);
    if (!hold.IsHeld())
        return false;
    CRefCountPtr<CAuthTokenProviderGoogleOAuth2Delegate> delegate(
        new CAuthTokenProviderGoogleOAuth2Delegate(*this, database, oauth2Token, supportsTwoFactor));
    if (RunSignInDelegate(database, true, *delegate))
        return true;
    return AfterGoogleFailure(database, oauth2Token, supportsTwoFactor, delegate->accountName);
}

bool CAuthTokenProvider::AfterGoogleFailure(CQBBase* database, const std::string& oauth2Token,
                                            bool supportsTwoFactor, const std::string& accountName)
{
    IAuthTokenProviderCallback* callback = GetCallback();
    switch (GetAuthOutcome()) {
    case AuthOutcomeOpenIdNotAssociated: {
        CString userName = Utf8ToCString(accountName.c_str());
        CString password;
        if (!callback || !callback->OnAuthTokenProviderOpenIdCredentials(database, userName, password))
            return false;
        if (!AuthenticateLongSession(database, userName.ToUtf8(), AuthSecretPassword, password.ToUtf8(),
                                     supportsTwoFactor))
            return false;
        if (!SecondFactorLoop(database))
            return false;
        OpenIdCredential credential;
        credential.__set_tokenPayload(oauth2Token);
        credential.__set_serviceProvider(0);
        CRefCountPtr<CAssociateOpenIDWithUserDelegate> associate(
            new CAssociateOpenIDWithUserDelegate(*this, credential));
        CUtilityStoreClient client;
        CQBBaseNoteDatabase adapter(*database);
        const bool associated = client.Connect(&adapter, associate.Get(), std::string());
        SetOpenIdAssociated(associated);
        if (!associated)
            SyncLogError(u"Failed to associate user \"%s\" with OpenId", userName.GetString());
        if (IAuthTokenProviderCallback* current = GetCallback())
            current->OnAuthTokenProviderOpenIdAssociated(database, associated);
        if (HasLongSessionToken())
            SaveUser(database);
        return associated;
    }
    case AuthOutcomeOpenIdNoAccount:
        SetOpenIdCreationConfirmed(callback && callback->OnAuthTokenProviderConfirmOpenIdUserCreation(
                                                    database, Utf8ToCString(accountName.c_str())));
        return false;
    case AuthOutcomeSingleSignOnRequired: {
        std::lock_guard<CCriticalSection> guard(m_stateLock);
        m_user.__set_username(accountName);
        return true;
    }
    default:
        return false;
    }
}

bool CAuthTokenProvider::AuthenticateWithWeChat(CQBBase* database, const std::string& authToken)
{
    CAttemptHold hold(*this);
    if (!hold.IsHeld())
        return false;
    CRefCountPtr<CAuthTokenProviderWeChatAuthDelegate> delegate(
        new CAuthTokenProviderWeChatAuthDelegate(*this, database, authToken));
    return RunSignInDelegate(database, true, *delegate);
}

bool CAuthTokenProvider::AuthenticateToBusiness(CQBBase* database)
{
    const std::string token = GetAccountAuthToken();
    if (token.empty())
        return false;
    CAttemptHold hold(*this);
    if (!hold.IsHeld())
        return false;
    CRefCountPtr<CAuthTokenProviderAuthenticateToBusinessDelegate> delegate(
        new CAuthTokenProviderAuthenticateToBusinessDelegate(*this, database, token));
    if (!RunUserStoreDelegate(*delegate, true))
        return false;
    IAuthTokenProviderCallback* callback = GetCallback();
    if (delegate->result == CAuthTokenProviderAuthenticateToBusinessDelegate::MembershipTerminated) {
        if (callback)
            callback->OnAuthTokenProviderBusinessRemoved(database);
        return false;
    }
    if (IsBusinessSecurityLoginRequired()) {
        std::string businessToken = GetBusinessAuthToken();
        if (!callback || !callback->OnAuthTokenProviderBusinessSecurityLogin(database, businessToken))
            return false;
        std::lock_guard<CCriticalSection> guard(m_stateLock);
        m_businessToken = businessToken;
    }
    if (HasLongSessionToken())
        SaveUser(database);
    return true;
}

bool CAuthTokenProvider::RevokeAuthentication(CQBBase* database)
{
    const std::string token = GetAccountAuthToken();
    if (token.empty())
        return false;
    CAttemptHold hold(*this);
    if (!hold.IsHeld())
        return false;
    CRefCountPtr<CAuthTokenProviderRevokeDelegate> delegate(
        new CAuthTokenProviderRevokeDelegate(*this, database, token));
    if (!RunUserStoreDelegate(*delegate, true))
        return false;
    std::lock_guard<CCriticalSection> guard(m_stateLock);
    m_longSessionToken.clear();
    m_businessToken.clear();
    return true;
}

bool CAuthTokenProvider::CreateSessionToken(CQBBase* database, const std::string& longSessionToken,
                                            std::string& sessionToken)
{
    sessionToken.clear();
    CAttemptHold hold(*this);
    if (!hold.IsHeld())
        return false;
    if (!IsBoundDatabase(database, true))
        return false;
    CRefCountPtr<CAuthTokenProviderSessionAuthenticateDelegate> delegate(
        new CAuthTokenProviderSessionAuthenticateDelegate(*this, database, longSessionToken));
    if (!RunUserStoreDelegate(*delegate, true))
        return false;
    sessionToken = delegate->sessionToken;
    return !sessionToken.empty();
}

}  // namespace qbsync
