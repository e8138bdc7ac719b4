#pragma once
// CUserStoreClient: the connection of the user store calls (sign-in, long
// sessions, two-factor completion, user and account data). Its endpoint has
// no shard: the service host (or a host of its own), the service port and
// "/orbis/user". It never authenticates: the calls that need a token take
// it as an argument.
//
// Before the first delegate of the process runs, it asks the service
// whether this client's protocol version is accepted (checkVersion), once
// per process: a refusal stops every later user store run of the process;
// a failure of the question itself lets the next run ask again.

#include "qbclient/api/ServiceCallDelegate.h"
#include "qbclient/api/ServiceTransport.h"
#include "qbclient/api/orbis/UserStore.h"

#include "qbclient/sync/base/BlockProfile.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qbsync {

class CUserStoreClient;

class CUserStoreClientDelegate : public CServiceCallDelegateT<CUserStoreClient, CUserStoreClientDelegate> {};

class IUserStoreClientCallback : public IServiceRunCallbackT<CUserStoreClient, CUserStoreClientDelegate> {};

class CUserStoreClient {
public:
    // The protocol version this client speaks.
    static constexpr int16_t kOrbisVersionMajor = 1;
    static constexpr int16_t kOrbisVersionMinor = 28;

    // The process-wide state of the version check.
    enum class VersionCheck { NotChecked, Accepted, Refused };

    explicit CUserStoreClient(IUserStoreClientCallback* callback = nullptr);
    ~CUserStoreClient();
    CUserStoreClient(const CUserStoreClient&) = delete;
    CUserStoreClient& operator=(const CUserStoreClient&) = delete;

    // One run of the delegate: the Execute result; false without a delegate,
    // when the version is refused or when a service exception was caught.
    bool Connect(CUserStoreClientDelegate* delegate);

    // The host to ask instead of the service host (empty: the service host).
    void SetHost(const std::string& host) { m_strHost = host; }
    // The short time-out set for the transports this client opens.
    void SetShortTimeouts(bool on) { m_bShortTimeouts = on; }
    std::string GetServiceHost() const;

    void CreateUserStoreClient();
    // Throws the local refusal once the service refused the version.
    void CheckVersionOnce();
    void ReleaseClient();

    int GetLastErrorKind() const { return m_nLastErrorKind; }
    DWORD GetLastTransportError() const { return m_dwLastTransportError; }
    std::uint64_t GetBytesSent() const { return m_nBytesSent; }
    std::uint64_t GetBytesReceived() const { return m_nBytesReceived; }
    const std::shared_ptr<apache::thrift::transport::TWinINetHttpClient>& GetTransport() const { return m_pTransport; }

    static VersionCheck GetVersionCheckState();

    // ---- authentication parameters, from the sync context ----
    static void FillClientAuthenticationParameters(quillbox::orbis::AuthenticationParameters& parameters);
    // Kind 0: a password; kind 1: a single-sign-on token; other kinds set
    // neither.
    static void MakePasswordAuthenticationParameters(quillbox::orbis::AuthenticationParameters& parameters,
                                                     const std::string& usernameOrEmail, const std::string& secret,
                                                     int kind, bool supportsTwoFactor);
    static void MakeOpenIdAuthenticationParameters(quillbox::orbis::AuthenticationParameters& parameters,
                                                   const quillbox::orbis::OpenIdCredential& credential);
    static std::string GetDeviceIdentifier();
    static std::string GetDeviceDescription();

    // ---- exception loggers ----
    void HandleOrbisUserException(const quillbox::orbis::OrbisUserException& failure);
    void HandleOrbisSystemException(const quillbox::orbis::OrbisSystemException& failure);
    void HandleOrbisNotFoundException(const quillbox::orbis::OrbisNotFoundException& failure);
    void HandleTProtocolException(const apache::thrift::protocol::TProtocolException& failure);
    void HandleTTransportException(const apache::thrift::transport::TTransportException& failure);
    void HandleTException(const apache::thrift::TException& failure);

    // ---- call wrappers; tokens are arguments ----
    bool checkVersion(const std::string& clientName, int16_t orbisVersionMajor, int16_t orbisVersionMinor);
    void authenticateLongSessionV2WithPassword(quillbox::orbis::AuthenticationResult& result,
                                               const std::string& usernameOrEmail, const std::string& password,
                                               bool supportsTwoFactor);
    void authenticateLongSessionV2WithSSOToken(quillbox::orbis::AuthenticationResult& result,
                                               const std::string& usernameOrEmail, const std::string& ssoLoginToken,
                                               bool supportsTwoFactor);
    // The flag is handed to the fill together with the credential; the
    // OpenID sign-in sets no two-factor support.
    void authenticateLongSessionV2WithOpenIdCredential(quillbox::orbis::AuthenticationResult& result,
                                                       const quillbox::orbis::OpenIdCredential& credential,
                                                       bool flag);
    // Calls buildAuthenticationResultByAuthToken.
    void authenticateLongSessionV2(quillbox::orbis::AuthenticationResult& result,
                                   const std::string& authenticationToken);
    void completeTwoFactorAuthentication(quillbox::orbis::AuthenticationResult& result,
                                         const std::string& authenticationToken, const std::string& oneTimeCode);
    void authenticateToBusiness(quillbox::orbis::AuthenticationResult& result, const std::string& authenticationToken);
    void createSessionAuthenticationToken(std::string& result, const std::string& authenticationToken);
    void getUser(quillbox::orbis::User& result, const std::string& authenticationToken);
    void getPublicUserInfo(quillbox::orbis::PublicUserInfo& result, const std::string& username);
    void revokeLongSession(const std::string& authenticationToken);

private:
    template <class Call>
    decltype(auto) Timed(const char16_t* wrapper, const char16_t* method, Call&& call);

    IUserStoreClientCallback* m_pCallback;
    std::shared_ptr<quillbox::orbis::UserStoreClient> m_pClient;
    std::shared_ptr<apache::thrift::transport::TWinINetHttpClient> m_pTransport;
    std::string m_strHost;
    bool m_bShortTimeouts = false;
    std::uint64_t m_nBytesReceived = 0;
    std::uint64_t m_nBytesSent = 0;
    DWORD m_dwLastTransportError = 0;
    int m_nLastErrorKind = 0;
    CBlockProfile m_profile;
};

}  // namespace qbsync
