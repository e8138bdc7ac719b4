#include "qbclient/api/UserStoreClient.h"

#include "qbclient/api/ReplyCheckProtocol.h"
#include "qbclient/api/ServiceExceptionReport.h"
#include "qbclient/api/SyncErrorRecording.h"
#include "qbclient/api/TimedCall.h"
#include "qbclient/api/TransportPool.h"

#include "qbclient/sync/base/SyncContext.h"
#include "qbclient/sync/base/SyncErrorKind.h"
#include "qbclient/sync/base/SyncErrorList.h"
#include "qbclient/sync/base/SyncLog.h"

#include <atomic>

using apache::thrift::TException;
using apache::thrift::protocol::TProtocolException;
using apache::thrift::transport::TTransportException;
using apache::thrift::transport::TWinINetHttpClient;
using namespace quillbox::orbis;

namespace qbsync {

namespace {

constexpr TimedCallNames kNames{u"CUserStoreClient", u"UserStore"};

// Once accepted or refused it stays so for the whole process.
std::atomic<CUserStoreClient::VersionCheck> g_versionCheck{CUserStoreClient::VersionCheck::NotChecked};

class CRunEndNotice {
public:
    CRunEndNotice(IUserStoreClientCallback* callback, CUserStoreClient& client, CUserStoreClientDelegate& delegate)
        : m_callback(callback), m_client(client), m_delegate(delegate)
    {
    }
    ~CRunEndNotice()
    {
        if (m_callback)
            m_callback->OnRunEnd(m_client, m_delegate);
    }
    CRunEndNotice(const CRunEndNotice&) = delete;
    CRunEndNotice& operator=(const CRunEndNotice&) = delete;

private:
    IUserStoreClientCallback* m_callback;
    CUserStoreClient& m_client;
    CUserStoreClientDelegate& m_delegate;
};

}  // namespace

CUserStoreClient::CUserStoreClient(IUserStoreClientCallback* callback) : m_pCallback(callback) {}

CUserStoreClient::~CUserStoreClient()
{
    ReleaseClient();
}

template <class Call>
decltype(auto) CUserStoreClient::Timed(const char16_t* wrapper, const char16_t* method, Call&& call)
{
    const std::shared_ptr<apache::thrift::protocol::TProtocol> protocol =
        m_pClient ? m_pClient->getOutputProtocol() : nullptr;
    return TimedServiceCall(m_profile, kNames, wrapper, method, protocol, std::forward<Call>(call));
}

CUserStoreClient::VersionCheck CUserStoreClient::GetVersionCheckState()
{
    return g_versionCheck.load();
}

std::string CUserStoreClient::GetServiceHost() const
{
    return m_strHost.empty() ? SyncContext().GetHost() : m_strHost;
}

void CUserStoreClient::CreateUserStoreClient()
{
    ReleaseClient();
    CSyncContext& context = SyncContext();
    const std::string host = GetServiceHost();
    const std::string path = "/orbis/user";
    auto transport = TransportProvider().Get(host, path, context.GetPort());
    auto client = std::make_shared<UserStoreClient>(CreateOrbisClientProtocol(transport));
    transport->shortTimeouts_ = m_bShortTimeouts;
    if (!transport->isOpen()) {
        if (context.IsVerboseLogging())
            SyncLogInfo(u"Connecting to %S%S", host.c_str(), path.c_str());
        transport->open();
    }
    m_pTransport = std::move(transport);
    m_pClient = std::move(client);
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
    const std::string host = GetServiceHost();
    SyncLogDebug(u"CUserStoreClient::Connect: %S\n", host.c_str());
    CBlockProfile runProfile(true);
    runProfile.Start(u"CUserStoreClient::Connect: executed in ", u"\n");
    if (!delegate)
        return false;

    m_dwLastTransportError = 0;
    m_nLastErrorKind = syncNoError;
    m_profile.Init();
    if (m_pCallback)
        m_pCallback->OnRunBegin(*this, *delegate);
    CRunEndNotice runEnd(m_pCallback, *this, *delegate);

    bool result = false;
    try {
        CreateUserStoreClient();
        CheckVersionOnce();
        result = delegate->Execute(*this);
    } catch (const OrbisUserException& failure) {
        HandleOrbisUserException(failure);
        result = false;
    } catch (const OrbisSystemException& failure) {
        HandleOrbisSystemException(failure);
        result = false;
    } catch (const OrbisNotFoundException& failure) {
        HandleOrbisNotFoundException(failure);
        result = false;
    } catch (const TProtocolException& failure) {
        HandleTProtocolException(failure);
        result = false;
    } catch (const TTransportException& failure) {
        HandleTTransportException(failure);
        result = false;
    } catch (const TException& failure) {
        HandleTException(failure);
        result = false;
    }

    if (m_pTransport) {
        if (m_pTransport->lastError_ != 0)
            SyncErrorList().Add("UserStore transport error", TWinINetHttpClient::ErrorText(m_pTransport->lastError_));
        m_nBytesSent += std::exchange(m_pTransport->bytesSent_, 0);
        m_nBytesReceived += std::exchange(m_pTransport->bytesReceived_, 0);
    }
    ReleaseClient();
    delegate->Complete(result);
    return result;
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
// Exception loggers

void CUserStoreClient::HandleOrbisUserException(const OrbisUserException& failure)
{
    m_nLastErrorKind = ReportOrbisUserException(ServiceStore::UserStore, failure, GetServiceHost());
}

void CUserStoreClient::HandleOrbisSystemException(const OrbisSystemException& failure)
{
    m_nLastErrorKind = ReportOrbisSystemException(ServiceStore::UserStore, failure);
}

void CUserStoreClient::HandleOrbisNotFoundException(const OrbisNotFoundException& failure)
{
    m_nLastErrorKind = ReportOrbisNotFoundException(ServiceStore::UserStore, failure);
}

void CUserStoreClient::HandleTProtocolException(const TProtocolException& failure)
{
    m_nLastErrorKind = ReportTProtocolException(ServiceStore::UserStore, failure);
}

void CUserStoreClient::HandleTTransportException(const TTransportException& failure)
{
    if (m_pTransport)
        m_dwLastTransportError = m_pTransport->lastError_;
    m_nLastErrorKind = ReportTTransportException(ServiceStore::UserStore, failure);
}

void CUserStoreClient::HandleTException(const TException& failure)
{
    m_nLastErrorKind = ReportTException(ServiceStore::UserStore, failure);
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
