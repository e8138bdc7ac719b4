#include "qbclient/account/AuthDelegates.h"

#include "qbclient/api/values/ServiceExceptionReport.h"

#include "qbclient/sync/base/SyncContext.h"
#include "qbclient/sync/base/SyncLog.h"

#include "qbclient/store/items/Tran.h"
#include "qbclient/store/notedb/QBBase.h"

#include "qbclient/core/dates/DateTime.h"
#include "qbclient/core/encoding/Utf8ToCString.h"

#include <cstdarg>

using namespace quillbox::orbis;

namespace qbsync {

namespace {

constexpr int kBadDataFormat = 2;
constexpr int kPermissionDenied = 3;
constexpr int kInternalError = 4;
constexpr int kDataRequired = 5;
constexpr int kInvalidAuth = 8;
constexpr int kAuthExpired = 9;
constexpr int kLenTooShort = 13;
constexpr int kBusinessSecurityLoginRequired = 20;

struct OutcomeRule {
    int code;
    const char* parameter;  // null: any parameter
    int outcome;
};

int FindOutcome(const OutcomeRule* rules, size_t count, const OrbisUserException& failure, int otherwise)
{
    for (size_t i = 0; i < count; ++i) {
        if (rules[i].code == failure.errorCode && (!rules[i].parameter || failure.parameter == rules[i].parameter))
            return rules[i].outcome;
    }
    return otherwise;
}

void SetThreadStatus(int status)
{
    if (CSyncLog* log = GetSyncLog())
        log->SetThreadValue(status);
}

void LogEmailLastVerified(const User& user)
{
    if (!user.attributes.__isset.emailAddressLastConfirmed || user.attributes.emailAddressLastConfirmed == 0)
        return;
    const double date = user.attributes.emailAddressLastConfirmed / 86400000.0 + 719163.0;
    CString text;
    FormatDateText(date, text);
    const int blank = text.Find(u' ');
    const CString day = blank < 0 ? text : text.Left(blank);
    const CString time = blank < 0 ? CString() : text.Mid(blank + 1);
    SyncLogInfo(u"* email last verified %s %s", day.GetString(), time.GetString());
}

}  // namespace

void SyncLogInfoWithFailedStatus(const char16_t* format, ...)
{
    CSyncLog* log = GetSyncLog();
    if (!log)
        return;
    va_list args;
    va_start(args, format);
    log->SetThreadValueAndLog(CSyncLog::kFailedStatus, SYNC_LOG_INFO, format, args);
    va_end(args);
}

// ---------------------------------------------------------------------------
// What the delegates share

CString CAuthDelegateBase::DatabaseUserName() const
{
    CString name;
    if (m_database && m_database->IsOpen())
        m_database->GetSyncUserName(name);
    return name;
}

void CAuthDelegateBase::StoreUserWhenBound(const User& user)
{
    if (m_provider.IsBoundDatabase(m_database, false))
        m_provider.StoreUserRecord(m_database, user);
}

void CAuthDelegateBase::PostLoginBusinessStep(CUserStoreClient& client, CAuthTokenProvider::SignInResults& results,
                                              const char16_t* securityLoginLine)
{
    if (results.longSessionToken.empty())
        return;
    if (!results.user.__isset.id || !results.user.__isset.username)
        client.getUser(results.user, results.longSessionToken);
    if (!results.user.__isset.businessUserInfo)
        return;
    try {
        AuthenticationResult business;
        client.authenticateToBusiness(business, results.longSessionToken);
        results.businessUser = business.user;
        results.businessToken = business.authenticationToken;
        results.businessTokenExpiration = CAuthTokenProvider::GetTokenExpirationTime(business);
        SyncContext().m_businessAuthenticated.store(true);
        if (m_provider.IsBusinessSecurityLoginRequired())
            m_provider.SetBusinessSecurityLoginState(BusinessSecurityLoginSucceeded);
    } catch (const OrbisUserException& failure) {
        if (failure.errorCode != kBusinessSecurityLoginRequired)
            throw;
        results.securityLoginRequired = true;
        m_provider.ResetBusinessSecurityLoginState();
        SyncLogInfoWithFailedStatus(u"%s", securityLoginLine);
    }
}

void CAuthDelegateBase::TakeSignInResult(const AuthenticationResult& result, CAuthTokenProvider::SignInResults& results,
                                         bool storeToken)
{
    results.user = result.user;
    if (result.__isset.urls)
        m_provider.SaveUserUrls(m_database, result.urls);
    if (result.__isset.secondFactorRequired && result.secondFactorRequired) {
        results.pendingToken = result.authenticationToken;
        results.deliveryHint = result.secondFactorDeliveryHint;
        results.longSessionToken.clear();
        SyncLogInfoWithFailedStatus(u"* second authentication factor required");
        return;
    }
    results.longSessionToken = result.authenticationToken;
    results.pendingToken.clear();
    results.deliveryHint.clear();
    if (storeToken)
        m_provider.StoreAuthToken(m_database, results.longSessionToken);
}

// ---------------------------------------------------------------------------
// Sign-in by password or single sign-on

CAuthTokenProviderAuthenticateDelegate::CAuthTokenProviderAuthenticateDelegate(CAuthTokenProvider& provider,
                                                                               CQBBase* database, int kind,
                                                                               std::string userName,
                                                                               std::string secret,
                                                                               bool supportsTwoFactor)
    : CAuthDelegateBase(provider, database),
      m_kind(kind),
      m_userName(std::move(userName)),
      m_secret(std::move(secret)),
      m_supportsTwoFactor(supportsTwoFactor)
{
}

int CAuthTokenProviderAuthenticateDelegate::OutcomeOf(const OrbisUserException& failure)
{
    static constexpr OutcomeRule kRules[] = {
        {kBadDataFormat, "deviceDescription", AuthOutcomeFailed},
        {kBadDataFormat, "deviceIdentifier", AuthOutcomeFailed},
        {kBadDataFormat, "authenticationToken", AuthOutcomeCredentialsRefused},
        {kPermissionDenied, "User.active", AuthOutcomeAccountInactive},
        {kPermissionDenied, "User.tooManyFailuresTryAgainLater", AuthOutcomeTooManyFailures},
        {kPermissionDenied, "User.tooManyMessageAttemptsTryAgainLater", AuthOutcomeTooManyMessageAttempts},
        {kPermissionDenied, "businessUserStatus", AuthOutcomeBusinessUserStatus},
        {kPermissionDenied, "Business.status", AuthOutcomeBusinessInactive},
        {kPermissionDenied, "authenticationToken", AuthOutcomeCredentialsRefused},
        {kInternalError, nullptr, AuthOutcomeCredentialsRefused},
        {kDataRequired, nullptr, AuthOutcomeFailed},
        {kInvalidAuth, "username", AuthOutcomeUserNotRecognised},
        {kInvalidAuth, "ssoUserInvalid", AuthOutcomeUserNotRecognised},
        {kInvalidAuth, "businessRequired", AuthOutcomeUserNotRecognised},
        {kInvalidAuth, "password", AuthOutcomeWrongPassword},
        {kInvalidAuth, "clientOutdated", AuthOutcomeClientOutdated},
        {kAuthExpired, "password", AuthOutcomePasswordExpired},
        {kAuthExpired, "authenticationToken", AuthOutcomeTokenExpired},
        {kBusinessSecurityLoginRequired, "ssoLoginRequired", AuthOutcomeCredentialsRefused},
    };
    return FindOutcome(kRules, std::size(kRules), failure, AuthOutcomeFailed);
}

void CAuthTokenProviderAuthenticateDelegate::SignIn(CUserStoreClient& client,
                                                    CAuthTokenProvider::SignInResults& results)
{
    // The provider holds no token here (the operation has just reset it):
    // a token stored by an earlier sign-in of this account is used again
    // when the database also knows the account's endpoints.
    const bool haveStoredToken = m_provider.LoadStoredAuthToken(m_database, results.longSessionToken);
    const bool refresh = haveStoredToken && m_database &&
                         !m_database->GetText(m_database->GetBaseItemUid(),
                                              m_database->Aid(AttrDict::ACCOUNT_USERSTOREURL))
                              .IsEmpty();
    if (refresh) {
        SyncLogInfo(u"[Auth] Updating user \"%s\"", DatabaseUserName().GetString());
        client.getUser(results.user, results.longSessionToken);
        LogEmailLastVerified(results.user);
        return;
    }
    results.longSessionToken.clear();
    SyncLogInfo(u"[Auth] Authenticating user \"%S\"", m_userName.c_str());
    if (m_userName.empty())
        ThrowLocalUserException(kDataRequired, "username");
    if (m_secret.empty())
        ThrowLocalUserException(kDataRequired, m_kind == AuthSecretSingleSignOn ? "SSO token" : "password");
    if (m_provider.HasFailedCredentials(m_userName, m_secret))
        ThrowLocalUserException(kInternalError, "failedCredentials (authTokenProvider)");
    AuthenticationResult result;
    try {
        if (m_kind == AuthSecretSingleSignOn)
            client.authenticateLongSessionV2WithSSOToken(result, m_userName, m_secret, m_supportsTwoFactor);
        else
            client.authenticateLongSessionV2WithPassword(result, m_userName, m_secret, m_supportsTwoFactor);
    } catch (const OrbisUserException&) {
        m_provider.RecordFailedCredentials(m_userName, m_secret);
        throw;
    } catch (const OrbisNotFoundException&) {
        m_provider.RecordFailedCredentials(m_userName, m_secret);
        throw;
    }
    TakeSignInResult(result, results, true);
}

bool CAuthTokenProviderAuthenticateDelegate::Execute(CUserStoreClient& client)
{
    SyncLogDebug(u"CAuthTokenProviderAuthenticateDelegate::Execute: \n");
    outcome = AuthOutcomeFailed;
    SetThreadStatus(2);
    CAuthTokenProvider::SignInResults results;
    try {
        SignIn(client, results);
        StoreUserWhenBound(results.user);
        PostLoginBusinessStep(client, results, u"* business security login required");
    } catch (const OrbisUserException& failure) {
        if (failure.errorCode == kBusinessSecurityLoginRequired)
            m_provider.ResetBusinessSecurityLoginState();
        if (failure.errorCode == kPermissionDenied && failure.parameter == "Business.status")
            SyncLogInfoWithFailedStatus(u"* business is inactive");
        outcome = OutcomeOf(failure);
        m_provider.SetAuthOutcome(outcome);
        throw;
    }
    outcome = AuthOutcomeSucceeded;
    m_provider.AdoptSignIn(m_database, results, CAuthTokenProvider::Adopt::All, outcome);
    return true;
}

// ---------------------------------------------------------------------------
// Second factor

CAuthTokenProviderComplete2FADelegate::CAuthTokenProviderComplete2FADelegate(CAuthTokenProvider& provider,
                                                                             CQBBase* database,
                                                                             std::string pendingToken,
                                                                             std::string oneTimeCode)
    : CAuthDelegateBase(provider, database),
      m_pendingToken(std::move(pendingToken)),
      m_oneTimeCode(std::move(oneTimeCode))
{
}

int CAuthTokenProviderComplete2FADelegate::OutcomeOf(const OrbisUserException& failure)
{
    static constexpr OutcomeRule kRules[] = {
        {kPermissionDenied, "User.tooManyFailuresTryAgainLater", TwoFactorTooManyFailures},
        {kDataRequired, "oneTimeCode", TwoFactorWrongCode},
        {kInvalidAuth, "oneTimeCode", TwoFactorWrongCode},
        {kAuthExpired, "authenticationToken", TwoFactorPendingTokenExpired},
        {kLenTooShort, "oneTimeCode", TwoFactorCodeTooShort},
    };
    return FindOutcome(kRules, std::size(kRules), failure, TwoFactorFailed);
}

bool CAuthTokenProviderComplete2FADelegate::Execute(CUserStoreClient& client)
{
    SyncLogDebug(u"CAuthTokenProviderComplete2FADelegate::Execute: \n");
    SetThreadStatus(2);
    SyncLogInfo(u"[Auth] Completing two factor authentication");
    outcome = TwoFactorFailed;
    CAuthTokenProvider::SignInResults results;
    try {
        if (m_oneTimeCode.empty())
            ThrowLocalUserException(kLenTooShort, "oneTimeCode");
        AuthenticationResult result;
        client.completeTwoFactorAuthentication(result, m_pendingToken, m_oneTimeCode);
        results.user = result.user;
        results.longSessionToken = result.authenticationToken;
        m_provider.StoreAuthToken(m_database, results.longSessionToken);
        PostLoginBusinessStep(client, results, u"* business security login required (2FA)");
        StoreUserWhenBound(results.user);
    } catch (const OrbisUserException& failure) {
        outcome = OutcomeOf(failure);
        m_provider.SetTwoFactorOutcome(outcome);
        throw;
    }
    outcome = TwoFactorSucceeded;
    m_provider.AdoptSignIn(m_database, results, CAuthTokenProvider::Adopt::KeepPendingSecondFactor, outcome);
    return true;
}

// ---------------------------------------------------------------------------
// Google (OpenID)

CAuthTokenProviderGoogleOAuth2Delegate::CAuthTokenProviderGoogleOAuth2Delegate(CAuthTokenProvider& provider,
                                                                               CQBBase* database,
                                                                               const std::string& oauth2Token,
                                                                               bool supportsTwoFactor)
    : CAuthDelegateBase(provider, database), m_supportsTwoFactor(supportsTwoFactor)
{
    m_credential.__set_tokenPayload(oauth2Token);
    m_credential.__set_serviceProvider(0);
}

int CAuthTokenProviderGoogleOAuth2Delegate::OutcomeOf(const OrbisUserException& failure, std::string& accountName)
{
    static constexpr OutcomeRule kRules[] = {
        {kPermissionDenied, "User.active", AuthOutcomeAccountInactive},
        {kPermissionDenied, "User.tooManyFailuresTryAgainLater", AuthOutcomeTooManyFailures},
        {kPermissionDenied, "User.tooManyMessageAttemptsTryAgainLater", AuthOutcomeTooManyMessageAttempts},
        {kInternalError, nullptr, AuthOutcomeCredentialsRefused},
        {kDataRequired, "m_oauth2Token", AuthOutcomeOAuth2TokenMissing},
        {22, nullptr, AuthOutcomeOpenIdTaken},
        {23, nullptr, AuthOutcomeOpenIdTokenRejected},
        {24, nullptr, AuthOutcomeOpenIdNotAssociated},
        {25, nullptr, AuthOutcomeOpenIdNoAccount},
        {28, nullptr, AuthOutcomeSingleSignOnRequired},
        {29, nullptr, AuthOutcomeOpenIdError29},
    };
    const int outcome = FindOutcome(kRules, std::size(kRules), failure, AuthOutcomeFailed);
    if (outcome == AuthOutcomeOpenIdNotAssociated || outcome == AuthOutcomeOpenIdNoAccount ||
        outcome == AuthOutcomeSingleSignOnRequired)
        accountName = failure.parameter;
    return outcome;
}

bool CAuthTokenProviderGoogleOAuth2Delegate::Execute(CUserStoreClient& client)
{
    SyncLogDebug(u"CAuthTokenProviderGoogleOAuth2Delegate::Execute: \n");
    outcome = AuthOutcomeFailed;
    SetThreadStatus(2);
    SyncLogInfo(u"[Auth] Authenticating user with Google OpenID...");
    CAuthTokenProvider::SignInResults results;
    try {
        AuthenticationResult result;
        client.authenticateLongSessionV2WithOpenIdCredential(result, m_credential, m_supportsTwoFactor);
        TakeSignInResult(result, results, true);
        StoreUserWhenBound(results.user);
        PostLoginBusinessStep(client, results, u"* business security login required (ATG)");
    } catch (const OrbisUserException& failure) {
        outcome = OutcomeOf(failure, accountName);
        m_provider.SetAuthOutcome(outcome);
        throw;
    }
    outcome = AuthOutcomeSucceeded;
    m_provider.AdoptSignIn(m_database, results, CAuthTokenProvider::Adopt::All, outcome);
    return true;
}

// ---------------------------------------------------------------------------
// WeChat

CAuthTokenProviderWeChatAuthDelegate::CAuthTokenProviderWeChatAuthDelegate(CAuthTokenProvider& provider,
                                                                           CQBBase* database, std::string authToken)
    : CAuthDelegateBase(provider, database), m_authToken(std::move(authToken))
{
}

bool CAuthTokenProviderWeChatAuthDelegate::Execute(CUserStoreClient& client)
{
    SyncLogDebug(u"CAuthTokenProviderWeChatAuthDelegate::Execute: \n");
    SetThreadStatus(2);
    SyncLogInfo(u"[Auth] Authenticating user with Auth Token...");
    CAuthTokenProvider::SignInResults results;
    try {
        AuthenticationResult result;
        client.buildAuthenticationResultByAuthToken(result, m_authToken);
        results.user = result.user;
        if (result.__isset.urls)
            m_provider.SaveUserUrls(m_database, result.urls);
        StoreUserWhenBound(results.user);
        results.longSessionToken = m_authToken;
        PostLoginBusinessStep(client, results, u"* business security login required (ATG)");
    } catch (const OrbisUserException&) {
        m_provider.SetAuthOutcome(AuthOutcomeCredentialsRefused);
        throw;
    }
    m_provider.AdoptSignIn(m_database, results, CAuthTokenProvider::Adopt::All, AuthOutcomeSucceeded);
    return true;
}

// ---------------------------------------------------------------------------
// Business

bool CAuthTokenProviderAuthenticateToBusinessDelegate::Execute(CUserStoreClient& client)
{
    SyncLogDebug(u"CAuthTokenProviderAuthenticateToBusinessDelegate::Execute: \n");
    result = Failed;
    CString businessName;
    if (m_database && m_database->IsOpen())
        businessName = m_database->GetText(m_database->GetBaseItemUid(), m_database->Aid(AttrDict::BUSINESS_NAME));
    SyncLogInfo(u"[Auth] Authenticating to business %s", businessName.GetString());
    CAuthTokenProvider::SignInResults results;
    AuthenticationResult business;
    try {
        client.authenticateToBusiness(business, m_longSessionToken);
        results.businessUser = business.user;
        results.businessToken = business.authenticationToken;
        results.businessTokenExpiration = CAuthTokenProvider::GetTokenExpirationTime(business);
        SyncContext().m_businessAuthenticated.store(true);
        if (m_provider.IsBusinessSecurityLoginRequired())
            m_provider.SetBusinessSecurityLoginState(BusinessSecurityLoginSucceeded);
    } catch (const OrbisUserException& failure) {
        if (failure.errorCode == kPermissionDenied && failure.parameter == "Business") {
            SyncLogInfoWithFailedStatus(u"* business membership has been terminated");
            result = MembershipTerminated;
            return true;
        }
        if (failure.errorCode != kBusinessSecurityLoginRequired)
            throw;
        results.securityLoginRequired = true;
        m_provider.ResetBusinessSecurityLoginState();
        SyncLogInfoWithFailedStatus(u"* business security login required (ATB)");
        // The business data the provider holds stay as they are.
        m_provider.GetBusinessUser(results.businessUser);
        results.businessToken = m_provider.GetBusinessAuthToken();
        results.businessTokenExpiration = m_provider.GetBusinessTokenExpiration();
    }
    result = Done;
    if (m_database && m_database->IsOpen() && business.__isset.urls) {
        CTran tran(m_database, u"WriteBusinessUrls");
        if (m_provider.WriteBusinessUrls(m_database, tran, business.urls) && !tran.Commit())
            SyncLogError(u"[Auth] Failed to save business URLs");
    }
    m_provider.AdoptSignIn(m_database, results, CAuthTokenProvider::Adopt::BusinessOnly, AuthOutcomeSucceeded);
    return true;
}

// ---------------------------------------------------------------------------
// Revocation and the session token

bool CAuthTokenProviderRevokeDelegate::Execute(CUserStoreClient& client)
{
    SyncLogDebug(u"CAuthTokenProviderRevokeDelegate::Execute: \n");
    SyncLogInfo(u"[Auth] Revoking authentication token");
    try {
        client.revokeLongSession(m_longSessionToken);
    } catch (const OrbisUserException& failure) {
        client.HandleOrbisUserException(failure);
    } catch (const OrbisSystemException& failure) {
        client.HandleOrbisSystemException(failure);
    } catch (const OrbisNotFoundException& failure) {
        client.HandleOrbisNotFoundException(failure);
    } catch (const apache::thrift::transport::TTransportException& failure) {
        client.HandleTTransportException(failure);
    } catch (const apache::thrift::protocol::TProtocolException& failure) {
        client.HandleTProtocolException(failure);
    } catch (const apache::thrift::TException& failure) {
        client.HandleTException(failure);
    }
    std::string stored;
    if (m_provider.LoadStoredAuthToken(m_database, stored) && stored == m_longSessionToken)
        m_provider.StoreAuthToken(m_database, std::string());
    m_provider.Reset(true);
    return true;
}

bool CAuthTokenProviderSessionAuthenticateDelegate::Execute(CUserStoreClient& client)
{
    SyncLogDebug(u"CAuthTokenProviderSessionAuthenticateDelegate::Execute: \n");
    SyncLogInfo(u"[Auth] Creating session authentication token for user \"%s\"", DatabaseUserName().GetString());
    client.createSessionAuthenticationToken(sessionToken, m_longSessionToken);
    return true;
}

// ---------------------------------------------------------------------------
// OpenID association

CAssociateOpenIDWithUserDelegate::CAssociateOpenIDWithUserDelegate(CAuthTokenProvider& provider,
                                                                   OpenIdCredential credential)
    : m_provider(provider), m_credential(std::move(credential))
{
}

bool CAssociateOpenIDWithUserDelegate::Execute(CUtilityStoreClient& client)
{
    SyncLogDebug(u"CAssociateOpenIDWithUserDelegate::Execute: \n");
    SyncLogInfo(u"[Auth] Associating user with OpenId ");
    try {
        client.associateOpenIDWithUser(m_credential);
    } catch (const OrbisUserException& failure) {
        if (failure.errorCode != 26)
            throw;
        refusedParameter = failure.parameter;
        m_provider.SetAuthOutcome(AuthOutcomeOpenIdAlreadyAssociated);
        return false;
    }
    return true;
}

}  // namespace qbsync
