#include "qbclient/api/clients/UserStoreClient.h"

#include "qbclient/api/values/ServiceExceptionReport.h"

#include "qbclient/sync/base/SyncContext.h"
#include "qbclient/sync/base/SyncLog.h"

#include <atomic>

using namespace quillbox::orbis;

namespace qbsync {

namespace {

constexpr StoreClientIdentity kIdentity{
    ServiceStore::UserStore, {u"CUserStoreClient", u"UserStore"}, "UserStore transport error", false};

// Once accepted or refused it stays so for the whole process.
std::atomic<CUserStoreClient::VersionCheck> g_versionCheck{CUserStoreClient::VersionCheck::NotChecked};

}  // namespace

CUserStoreClient::CUserStoreClient(IUserStoreClientCallback* callback)
    : CStoreClientBase(kIdentity), m_pCallback(callback)
{
}

CUserStoreClient::~CUserStoreClient()
{
    ReleaseClient();
}

template <class Call>
decltype(auto) CUserStoreClient::Timed(const char16_t* wrapper, const char16_t* method, Call&& call)
{
    return TimedCall(wrapper, method, m_pClient ? m_pClient->getOutputProtocol() : nullptr, std::forward<Call>(call));
}

CUserStoreClient::VersionCheck CUserStoreClient::GetVersionCheckState()
{
    return g_versionCheck.load();
}

void CUserStoreClient::CreateUserStoreClient()
{
    ReleaseClient();
    auto endpoint = OpenEndpoint<UserStoreClient>("/orbis/user");
    m_pTransport = std::move(endpoint.transport);
    m_pClient = std::move(endpoint.client);
}

void CUserStoreClient::CheckVersionOnce()
{
    if (g_versionCheck.load() == VersionCheck::Accepted)
        return;
    if (g_versionCheck.load() == VersionCheck::NotChecked) {
        if (checkVersion(SyncContext().GetUserAgent(), kOrbisVersionMajor, kOrbisVersionMinor)) {
            g_versionCheck.store(VersionCheck::Accepted);
            return;
        }
        g_versionCheck.store(VersionCheck::Refused);
    }
    ThrowLocalUserException(0, "local: userStore.checkVersion");
}

void CUserStoreClient::ReleaseClient()
{
    m_pClient.reset();
    m_pTransport.reset();
}

bool CUserStoreClient::Connect(CUserStoreClientDelegate* delegate)
{
    SyncLogDebug(u"CUserStoreClient::Connect: %S\n", GetServiceHost().c_str());
    CBlockProfile runProfile(true);
    runProfile.Start(u"CUserStoreClient::Connect: executed in ", u"\n");
    if (!delegate)
        return false;

    return RunDelegate(*this, m_pCallback, *delegate, InvalidContactsReport::AsTException, [&] {
        CreateUserStoreClient();
        CheckVersionOnce();
    });
}

// ---------------------------------------------------------------------------
// Authentication parameters

void CUserStoreClient::FillClientAuthenticationParameters(AuthenticationParameters& parameters)
{
    CSyncContext& context = SyncContext();
    std::string key = context.GetStoredConsumerKey();
    std::string secret = context.GetStoredConsumerSecret();
    if (!key.empty())
        CSyncContext::TransformConsumerCredential(key);
    if (!secret.empty())
        CSyncContext::TransformConsumerCredential(secret);
    parameters.__set_consumerKey(key);
    parameters.__set_consumerSecret(secret);
    parameters.__set_deviceIdentifier(context.GetDeviceIdentifier());
    parameters.__set_deviceDescription(context.GetDeviceDescription());
    parameters.__set_supportsBusinessOnlyAccounts(true);
}

void CUserStoreClient::MakePasswordAuthenticationParameters(AuthenticationParameters& parameters,
                                                            const std::string& usernameOrEmail,
                                                            const std::string& secret, int kind,
                                                            bool supportsTwoFactor)
{
    FillClientAuthenticationParameters(parameters);
    parameters.__set_usernameOrEmail(usernameOrEmail);
    if (kind == 0)
        parameters.__set_password(secret);
    else if (kind == 1)
        parameters.__set_ssoLoginToken(secret);
    parameters.__set_supportsTwoFactor(supportsTwoFactor);
}

void CUserStoreClient::MakeOpenIdAuthenticationParameters(AuthenticationParameters& parameters,
                                                          const OpenIdCredential& credential)
{
    FillClientAuthenticationParameters(parameters);
    parameters.__set_openIdCredential(credential);
}

std::string CUserStoreClient::GetDeviceIdentifier()
{
    return SyncContext().GetDeviceIdentifier();
}

std::string CUserStoreClient::GetDeviceDescription()
{
    return SyncContext().GetDeviceDescription();
}

// ---------------------------------------------------------------------------
// Call wrappers

bool CUserStoreClient::checkVersion(const std::string& clientName, int16_t orbisVersionMajor,
                                    int16_t orbisVersionMinor)
{
    return Timed(u"checkVersion", u"checkVersion",
                 [&] { return m_pClient->checkVersion(clientName, orbisVersionMajor, orbisVersionMinor); });
}

void CUserStoreClient::authenticateLongSessionV2WithPassword(AuthenticationResult& result,
                                                             const std::string& usernameOrEmail,
                                                             const std::string& password, bool supportsTwoFactor)
{
    Timed(u"authenticateLongSessionV2WithPassword", u"authenticateLongSessionV2", [&] {
        AuthenticationParameters parameters;
        MakePasswordAuthenticationParameters(parameters, usernameOrEmail, password, 0, supportsTwoFactor);
        m_pClient->authenticateLongSessionV2(result, parameters);
    });
}

void CUserStoreClient::authenticateLongSessionV2WithSSOToken(AuthenticationResult& result,
                                                             const std::string& usernameOrEmail,
                                                             const std::string& ssoLoginToken, bool supportsTwoFactor)
{
    Timed(u"authenticateLongSessionV2WithSSOToken", u"authenticateLongSessionV2", [&] {
        AuthenticationParameters parameters;
        MakePasswordAuthenticationParameters(parameters, usernameOrEmail, ssoLoginToken, 1, supportsTwoFactor);
        m_pClient->authenticateLongSessionV2(result, parameters);
    });
}

void CUserStoreClient::authenticateLongSessionV2WithOpenIdCredential(AuthenticationResult& result,
                                                                     const OpenIdCredential& credential, bool)
{
    Timed(u"authenticateLongSessionV2WithOpenIdCredential", u"authenticateLongSessionV2", [&] {
        AuthenticationParameters parameters;
        MakeOpenIdAuthenticationParameters(parameters, credential);
        m_pClient->authenticateLongSessionV2(result, parameters);
    });
}

void CUserStoreClient::authenticateLongSessionV2(AuthenticationResult& result, const std::string& authenticationToken)
{
    Timed(u"authenticateLongSessionV2", u"authenticateLongSessionV2",
          [&] { m_pClient->buildAuthenticationResultByAuthToken(result, authenticationToken); });
}

void CUserStoreClient::buildAuthenticationResultByAuthToken(AuthenticationResult& result,
                                                            const std::string& authenticationToken)
{
    Timed(u"buildAuthenticationResultByAuthToken", u"buildAuthenticationResultByAuthToken",
          [&] { m_pClient->buildAuthenticationResultByAuthToken(result, authenticationToken); });
}

void CUserStoreClient::getLoginInfo(LoginInfo& result, const GetLoginInfoRequest& request)
{
    Timed(u"getLoginInfo", u"getLoginInfo", [&] { m_pClient->getClLoginInfo(result, request); });
}

void CUserStoreClient::getBootstrapInfo(BootstrapInfo& result, const std::string& locale)
{
    Timed(u"getBootstrapInfo", u"getBootstrapInfo", [&] { m_pClient->getCLBootstrapInfo(result, locale); });
}

void CUserStoreClient::getAccountLimits(AccountLimits& result, int32_t serviceLevel)
{
    AccountLimitsRequest request;
    request.__set_serviceLevel(serviceLevel);
    request.__set_clAccount(true);
    Timed(u"getAccountLimits", u"getAccountLimits", [&] { m_pClient->getAccountLimitsV2(result, request); });
}

void CUserStoreClient::completeTwoFactorAuthentication(AuthenticationResult& result,
                                                       const std::string& authenticationToken,
                                                       const std::string& oneTimeCode)
{
    Timed(u"completeTwoFactorAuthentication", u"completeTwoFactorAuthentication", [&] {
        m_pClient->completeTwoFactorAuthentication(result, authenticationToken, oneTimeCode, GetDeviceIdentifier(),
                                                   GetDeviceDescription());
    });
}

void CUserStoreClient::authenticateToBusiness(AuthenticationResult& result, const std::string& authenticationToken)
{
    Timed(u"authenticateToBusiness", u"authenticateToBusiness",
          [&] { m_pClient->authenticateToBusiness(result, authenticationToken); });
}

void CUserStoreClient::createSessionAuthenticationToken(std::string& result, const std::string& authenticationToken)
{
    Timed(u"createSessionAuthenticationToken", u"createSessionAuthenticationToken",
          [&] { m_pClient->createSessionAuthenticationToken(result, authenticationToken); });
}

void CUserStoreClient::getUser(User& result, const std::string& authenticationToken)
{
    Timed(u"getUser", u"getUser", [&] { m_pClient->getUser(result, authenticationToken); });
}

void CUserStoreClient::getPublicUserInfo(PublicUserInfo& result, const std::string& username)
{
    Timed(u"getPublicUserInfo", u"getPublicUserInfo", [&] { m_pClient->getPublicUserInfo(result, username); });
}

void CUserStoreClient::revokeLongSession(const std::string& authenticationToken)
{
    Timed(u"revokeLongSession", u"revokeLongSession", [&] { m_pClient->revokeLongSession(authenticationToken); });
}

}  // namespace qbsync
