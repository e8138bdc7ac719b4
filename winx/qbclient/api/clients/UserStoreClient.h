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

#include "qbclient/api/clients/ServiceCallDelegate.h"
#include "qbclient/api/clients/StoreClientBase.h"
#include "qbclient/api/orbis/UserStore.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qbsync {

class CUserStoreClient;

class CUserStoreClientDelegate : public CServiceCallDelegateT<CUserStoreClient, CUserStoreClientDelegate> {};

class IUserStoreClientCallback : public IServiceRunCallbackT<CUserStoreClient, CUserStoreClientDelegate> {};

class CUserStoreClient : public CStoreClientBase {
public:
    // The protocol version this client speaks.
    static constexpr int16_t kOrbisVersionMajor = 1;
    static constexpr int16_t kOrbisVersionMinor = 28;

    // The process-wide state of the version check.
    enum class VersionCheck { NotChecked, Accepted, Refused };

    explicit CUserStoreClient(IUserStoreClientCallback* callback = nullptr);
    ~CUserStoreClient();

    // One run of the delegate: the Execute result; false without a delegate,
    // when the version is refused or when a service exception was caught.
    bool Connect(CUserStoreClientDelegate* delegate);

    // The host to ask instead of the service host (empty: the service host).
    using CStoreClientBase::SetHost;
    // The short time-out set for the transports this client opens.
    using CStoreClientBase::SetShortTimeouts;
    using CStoreClientBase::GetServiceHost;

    void CreateUserStoreClient();
    // Throws the local refusal once the service refused the version.
    void CheckVersionOnce();
    void ReleaseClient();

    using CStoreClientBase::GetBytesReceived;
    using CStoreClientBase::GetBytesSent;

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
    // The authentication result of a token obtained elsewhere (the WeChat
    // sign-in page).
    void buildAuthenticationResultByAuthToken(quillbox::orbis::AuthenticationResult& result,
                                              const std::string& authenticationToken);
    // How a login signs in (the service's getClLoginInfo); `result` is
    // filled in place.
    void getLoginInfo(quillbox::orbis::LoginInfo& result, const quillbox::orbis::GetLoginInfoRequest& request);
    void completeTwoFactorAuthentication(quillbox::orbis::AuthenticationResult& result,
                                         const std::string& authenticationToken, const std::string& oneTimeCode);
    void authenticateToBusiness(quillbox::orbis::AuthenticationResult& result, const std::string& authenticationToken);
    void createSessionAuthenticationToken(std::string& result, const std::string& authenticationToken);
    void getUser(quillbox::orbis::User& result, const std::string& authenticationToken);
    void getPublicUserInfo(quillbox::orbis::PublicUserInfo& result, const std::string& username);
    // The service profiles (getCLBootstrapInfo) for a locale ("zh-CN").
    void getBootstrapInfo(quillbox::orbis::BootstrapInfo& result, const std::string& locale);
    // The limits of a service level for this client's accounts
    // (getAccountLimitsV2 with clAccount set).
    void getAccountLimits(quillbox::orbis::AccountLimits& result, int32_t serviceLevel);
    void revokeLongSession(const std::string& authenticationToken);

private:
    template <class Call>
    decltype(auto) Timed(const char16_t* wrapper, const char16_t* method, Call&& call);

    IUserStoreClientCallback* m_pCallback;
    std::shared_ptr<quillbox::orbis::UserStoreClient> m_pClient;
};

}  // namespace qbsync
