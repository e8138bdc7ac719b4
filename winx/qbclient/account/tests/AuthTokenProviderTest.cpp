// The token provider against the stand-in service and a fresh note
// database: sign-in by password, the stored token, refused credentials,
// the second factor, the interactive sign-in, the business token, session
// tokens, revocation and the named mutex.

#include "AccountTestFixture.h"

#include "qbclient/api/values/StoredUser.h"
#include "qbclient/api/values/TokenProtection.h"

#include "qbclient/store/notedb/QBBase.h"

#include "platform/Clock.h"
#include "platform/Ipc.h"

#include <chrono>
#include <future>
#include <thread>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace accounttest;
using namespace qbsync;
using standin_test::kAccountToken;
using standin_test::kBusinessToken;

namespace {

std::string HexOf(const std::string& text, bool upper)
{
    std::string hex;
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    for (unsigned char c : text) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

using AuthTokenProviderTest = AccountTest;

TEST_F(AuthTokenProviderTest, PasswordSignInBindsStoresTheProtectedTokenAndMirrorsTheUser)
{
    ASSERT_TRUE(SignInAlice());
    EXPECT_EQ(provider->GetAuthOutcome(), AuthOutcomeSucceeded);
    EXPECT_EQ(provider->GetAuthToken(), kAccountToken);
    EXPECT_FALSE(provider->NeedsAuthentication());
    EXPECT_TRUE(provider->IsBoundDatabase(&base, false));
    EXPECT_GE(callback.userUpdates, 1);

    // The stored text decrypts to the token, and the file holds no byte of
    // it in the clear (nor as hexadecimal text).
    std::string stored;
    ASSERT_TRUE(base.GetAuthToken(stored));
    EXPECT_EQ(DecryptToken(TokenKey(SyncContext().GetDeviceIdentifier()), stored), kAccountToken);
    std::string loaded;
    EXPECT_TRUE(provider->LoadStoredAuthToken(&base, loaded));
    EXPECT_EQ(loaded, kAccountToken);
    const std::string dump = storetest::RunSqliteTool(notedbtest::DatabaseFile(), ".dump");
    EXPECT_NE(dump.find("INSERT"), std::string::npos);
    for (const std::string& form : {std::string(kAccountToken), HexOf(kAccountToken, false),
                                    HexOf(kAccountToken, true), HexOf(stored, false), HexOf(stored, true)})
        EXPECT_EQ(dump.find(form), std::string::npos) << form;

    // The base item mirrors the user.
    EXPECT_EQ(base.GetUInt(base.GetBaseItemUid(), base.Aid(AttrDict::SYNC_USERID)), 1u);
    EXPECT_EQ(base.GetText(base.GetBaseItemUid(), base.Aid(AttrDict::SYNC_SHARDID)), CString(u"s1"));
    CString name;
    EXPECT_TRUE(base.GetSyncUserName(name));
    EXPECT_EQ(name, CString(u"alice"));
    quillbox::orbis::User user;
    EXPECT_TRUE(ReadStoredUser(&base, user));
    EXPECT_EQ(user.username, "alice");
    EXPECT_FALSE(base.GetText(base.GetBaseItemUid(), base.Aid(AttrDict::ACCOUNT_USERSTOREURL)).IsEmpty());
    // The business: its token and user, and the second value of BUSINESS_ID.
    EXPECT_EQ(provider->GetBusinessAuthToken(), kBusinessToken);
    EXPECT_EQ(base.GetUInt(base.GetBaseItemUid(), base.Aid(AttrDict::BUSINESS_ID), 1), 5u);

    // Another database is refused; the stored token cannot be read from it.
    CQBBase other;
    ASSERT_TRUE(other.Open(CString(storetest::FilePath("other.lnb").c_str()), QBBASE_OPEN_CREATE));
    EXPECT_FALSE(provider->IsBoundDatabase(&other, true));
    EXPECT_FALSE(provider->StoreAuthToken(&other, "x"));
    EXPECT_FALSE(provider->LoadStoredAuthToken(&other, loaded));
    other.Close();

    EXPECT_FALSE(log.AnyLineContains(kAlicePassword));
    EXPECT_FALSE(log.AnyLineContains(kAccountToken));
    EXPECT_FALSE(log.AnyLineContains(kBusinessToken));
}

TEST_F(AuthTokenProviderTest, ARefusedPairIsRefusedLocallyTheSecondTime)
{
    EXPECT_FALSE(SignInAlice("wrong horse 1"));
    EXPECT_EQ(provider->GetAuthOutcome(), AuthOutcomeWrongPassword);
    EXPECT_EQ(service.CallsOf("authenticateLongSessionV2").size(), 1u);
    EXPECT_FALSE(SignInAlice("wrong horse 1"));
    EXPECT_EQ(provider->GetAuthOutcome(), AuthOutcomeCredentialsRefused);
    EXPECT_EQ(service.CallsOf("authenticateLongSessionV2").size(), 1u);
    EXPECT_TRUE(
                log.AnyLineContains("failedCredentials (authTokenProvider)"));
    // Another password goes to the service.
    EXPECT_TRUE(SignInAlice());
    EXPECT_FALSE(log.AnyLineContains("wrong horse 1"));
}

TEST_F(AuthTokenProviderTest, AnEmptySecretIsRefusedWithoutACall)
{
    EXPECT_FALSE(SignInAlice(""));
    EXPECT_EQ(provider->GetAuthOutcome(), AuthOutcomeFailed);
    EXPECT_TRUE(service.CallsOf("authenticateLongSessionV2").empty());
}

TEST_F(AuthTokenProviderTest, SecondFactorPendsThenCompletes)
{
    coralink::testing::StandInUser carol;
    carol.id = 3;
    carol.username = "carol";
    carol.password = "carol's password";
    carol.shardId = "s4";
    carol.authToken = "S=s4:U=3:token-of-carol";
    carol.twoFactorCode = "424242";
    carol.twoFactorHint = "+1 *** *** 42";
    service.AddUser(carol);

    ASSERT_TRUE(provider->AuthenticateLongSession(&base, "carol", AuthSecretPassword, "carol's password", true));
    EXPECT_TRUE(provider->NeedsAuthentication());
    EXPECT_TRUE(provider->GetAccountAuthToken().empty());
    const std::string pending = provider->GetPendingSecondFactorToken();
    EXPECT_FALSE(pending.empty());
    EXPECT_EQ(provider->GetSecondFactorHint(), "+1 *** *** 42");
    std::string stored;
    EXPECT_FALSE(provider->LoadStoredAuthToken(&base, stored));
    EXPECT_TRUE(service.CallsOf("authenticateToBusiness").empty());

    EXPECT_FALSE(provider->CompleteTwoFactor(&base, "000000"));
    EXPECT_EQ(provider->GetTwoFactorOutcome(), TwoFactorWrongCode);
    EXPECT_FALSE(provider->CompleteTwoFactor(&base, ""));
    EXPECT_EQ(provider->GetTwoFactorOutcome(), TwoFactorCodeTooShort);
    EXPECT_EQ(service.CallsOf("completeTwoFactorAuthentication").size(), 1u);
    EXPECT_EQ(provider->GetPendingSecondFactorToken(), pending);

    ASSERT_TRUE(provider->CompleteTwoFactor(&base, "424242"));
    EXPECT_EQ(provider->GetAccountAuthToken(), carol.authToken);
    EXPECT_TRUE(provider->LoadStoredAuthToken(&base, stored));
    EXPECT_EQ(stored, carol.authToken);
    EXPECT_FALSE(log.AnyLineContains("424242"));
    EXPECT_FALSE(log.AnyLineContains(pending));
}

TEST_F(AuthTokenProviderTest, AnExpiredPendingTokenIsDropped)
{
    coralink::testing::StandInUser carol;
    carol.id = 3;
    carol.username = "carol";
    carol.password = "carol's other password";
    carol.shardId = "s4";
    carol.authToken = "S=s4:U=3:token-of-carol";
    carol.twoFactorCode = "424242";
    service.AddUser(carol);
    ASSERT_TRUE(
        provider->AuthenticateLongSession(&base, "carol", AuthSecretPassword, "carol's other password", true));
    service.ExpireToken(provider->GetPendingSecondFactorToken());
    EXPECT_FALSE(provider->CompleteTwoFactor(&base, "424242"));
    EXPECT_EQ(provider->GetTwoFactorOutcome(), TwoFactorPendingTokenExpired);
    EXPECT_TRUE(provider->GetPendingSecondFactorToken().empty());
    EXPECT_TRUE(provider->GetSecondFactorHint().empty());
    // Nothing pending: no call, false at once.
    EXPECT_FALSE(provider->CompleteTwoFactor(&base, "424242"));
    EXPECT_EQ(service.CallsOf("completeTwoFactorAuthentication").size(), 1u);
}

TEST_F(AuthTokenProviderTest, AuthenticateAsksWhatTheLoginStatusCallsFor)
{
    const struct {
        int status;
        std::vector<std::string> asked;
        bool signedIn;
    } cases[] = {
        {kLoginStatusPassword, {"username", "password"}, true},
        {kLoginStatusSingleSignOn, {"username", "sso"}, false},
        {1, {"username"}, false},
    };
    for (const auto& entry : cases) {
        coralink::testing::StandInUser dave;
        dave.id = 4;
        dave.username = "dave";
        dave.password = "dave's password " + std::to_string(entry.status);
        dave.shardId = "s5";
        dave.authToken = "S=s5:U=4:token-of-dave";
        dave.loginStatus = entry.status;
        service.AddUser(dave);
        callback.asked.clear();
        callback.userName = "dave";
        callback.password = dave.password;
        callback.ssoToken.clear();
        log.Clear();
        EXPECT_EQ(provider->Authenticate(&base), entry.signedIn) << entry.status;
        EXPECT_EQ(callback.Asked(), entry.asked) << entry.status;
        if (entry.status == 1) {
            EXPECT_TRUE(log.HasLine(SYNC_LOG_ERROR, "[Auth] Unable to authenticate \"dave\""));
        }
        if (entry.status == kLoginStatusSingleSignOn) {
            EXPECT_TRUE(log.HasLine(SYNC_LOG_ERROR, "[Auth] Unable to authenticate - SSO token is invalid."));
        }
    }
}

TEST_F(AuthTokenProviderTest, SingleSignOnTokenSignsIn)
{
    coralink::testing::StandInUser erin;
    erin.id = 5;
    erin.username = "erin";
    erin.shardId = "s6";
    erin.authToken = "S=s6:U=5:token-of-erin";
    erin.loginStatus = kLoginStatusSingleSignOn;
    erin.ssoToken = "sso-token-of-erin";
    service.AddUser(erin);
    callback.userName = "erin";
    callback.ssoToken = erin.ssoToken;
    ASSERT_TRUE(provider->Authenticate(&base));
    EXPECT_EQ(provider->GetAccountAuthToken(), erin.authToken);
    EXPECT_FALSE(log.AnyLineContains(erin.ssoToken));
}

TEST_F(AuthTokenProviderTest, BusinessTokenIsRenewedOnlyWithinFiveMinutesOfItsExpiry)
{
    coralink::testing::StandInClock clock;
    clock.businessTokenLifetimeMs = 10 * 60 * 1000;
    service.SetClock(clock);
    winx::CManualClock local(1000, winx::SystemClock().UnixTimeMs());
    winx::CClockOverride scope(local);
    ASSERT_TRUE(SignInAlice());
    ASSERT_EQ(service.CallsOf("authenticateToBusiness").size(), 1u);

    local.Advance(5 * 60 * 1000 - 1000);  // 5 min 1 s before expiry
    EXPECT_TRUE(provider->EnsureAuthenticated(&base));
    EXPECT_EQ(service.CallsOf("authenticateToBusiness").size(), 1u);
    local.Advance(2000);  // 4 min 59 s before expiry
    EXPECT_TRUE(provider->EnsureAuthenticated(&base));
    EXPECT_EQ(service.CallsOf("authenticateToBusiness").size(), 2u);
}

TEST_F(AuthTokenProviderTest, ASkewedServiceClockCannotKeepAnExpiredBusinessToken)
{
    // The service's clock runs a day ahead: the lifetime counts, not the
    // service's time stamps.
    coralink::testing::StandInClock clock;
    clock.currentTime = winx::SystemClock().UnixTimeMs() + 24LL * 3600 * 1000;
    clock.businessTokenLifetimeMs = 4 * 60 * 1000;
    service.SetClock(clock);
    ASSERT_TRUE(SignInAlice());
    EXPECT_TRUE(provider->EnsureAuthenticated(&base));
    EXPECT_EQ(service.CallsOf("authenticateToBusiness").size(), 2u);
}

TEST_F(AuthTokenProviderTest, AnEndedMembershipIsReportedAndKeepsTheBusinessData)
{
    ASSERT_TRUE(SignInAlice());
    service.EndBusinessMembership(1);
    EXPECT_FALSE(provider->AuthenticateToBusiness(&base));
    EXPECT_EQ(callback.businessRemoved, 1);
    EXPECT_EQ(provider->GetBusinessAuthToken(), kBusinessToken);
    EXPECT_TRUE(log.HasLine(SYNC_LOG_INFO, "* business membership has been terminated"));
}

TEST_F(AuthTokenProviderTest, ASecurityLoginDemandAsksTheUser)
{
    ASSERT_TRUE(SignInAlice());
    service.InjectException("authenticateToBusiness", [] {
        quillbox::orbis::OrbisUserException failure;
        failure.__set_errorCode(20);
        failure.__set_parameter("Business");
        throw failure;
    });
    EXPECT_FALSE(provider->AuthenticateToBusiness(&base));
    EXPECT_TRUE(provider->IsBusinessSecurityLoginRequired());
    EXPECT_EQ(callback.Asked(), std::vector<std::string>{"security login"});
    EXPECT_TRUE(log.HasLine(SYNC_LOG_INFO, "* business security login required (ATB)"));
}

// Waits for a callback's answer, or fails after a bound.
struct CSessionAnswer {
    std::promise<std::pair<bool, std::string>> promise;
    std::future<std::pair<bool, std::string>> future = promise.get_future();
    SessionAuthTokenCallback Callback()
    {
        return [this](bool ok, std::string token) { promise.set_value({ok, std::move(token)}); };
    }
    std::pair<bool, std::string> Get()
    {
        if (future.wait_for(std::chrono::seconds(20)) != std::future_status::ready)
            return {false, "no answer"};
        return future.get();
    }
};

TEST_F(AuthTokenProviderTest, TwoSessionRequestsMakeOneCallAndBothHearInOrder)
{
    ASSERT_TRUE(SignInAlice());
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    service.InjectException("createSessionAuthenticationToken", [released] { released.wait(); });
    std::vector<int> order;
    std::mutex orderLock;
    CSessionAnswer first;
    CSessionAnswer second;
    ASSERT_TRUE(provider->RequestSessionToken(&base, nullptr,
                                              [&](bool ok, std::string token) {
                                                  {
                                                      std::lock_guard<std::mutex> guard(orderLock);
                                                      order.push_back(1);
                                                  }
                                                  first.Callback()(ok, std::move(token));
                                              },
                                              false));
    ASSERT_TRUE(provider->RequestSessionToken(&base, nullptr,
                                              [&](bool ok, std::string token) {
                                                  {
                                                      std::lock_guard<std::mutex> guard(orderLock);
                                                      order.push_back(2);
                                                  }
                                                  second.Callback()(ok, std::move(token));
                                              },
                                              false));
    release.set_value();
    const auto one = first.Get();
    const auto two = second.Get();
    EXPECT_TRUE(one.first);
    EXPECT_EQ(one, two);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_EQ(service.CallsOf("createSessionAuthenticationToken").size(), 1u);
    EXPECT_EQ(provider->GetAuthToken(), one.second);
    EXPECT_NE(one.second, kAccountToken);

    // A recent token is handed out at once when preferred.
    CSessionAnswer third;
    EXPECT_TRUE(provider->RequestSessionToken(&base, nullptr, third.Callback(), true));
    EXPECT_EQ(third.Get(), one);
    EXPECT_EQ(service.CallsOf("createSessionAuthenticationToken").size(), 1u);
}

TEST_F(AuthTokenProviderTest, ASessionTokenForAnEndedSignInIsAFailure)
{
    // Signed out meanwhile: the waiter hears of it at once, and the late
    // result records nothing.
    ASSERT_TRUE(SignInAlice());
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    service.InjectException("createSessionAuthenticationToken", [released] { released.wait(); });
    CSessionAnswer answer;
    ASSERT_TRUE(provider->RequestSessionToken(&base, nullptr, answer.Callback(), false));
    provider->Reset(true);
    EXPECT_EQ(answer.Get(), std::make_pair(false, std::string()));
    release.set_value();
    WaitForPooledTasks();
    EXPECT_TRUE(provider->GetAuthToken().empty());
    // Another sign-in meanwhile (bob, with a token from the WeChat page):
    // alice's session token is refused.
    std::promise<void> releaseAgain;
    std::shared_future<void> releasedAgain = releaseAgain.get_future().share();
    ASSERT_TRUE(SignInAlice());
    service.InjectException("createSessionAuthenticationToken", [releasedAgain] { releasedAgain.wait(); });
    CSessionAnswer late;
    ASSERT_TRUE(provider->RequestSessionToken(&base, nullptr, late.Callback(), false));
    ASSERT_TRUE(provider->AuthenticateWithWeChat(&base, kBobToken));
    releaseAgain.set_value();
    EXPECT_FALSE(late.Get().first);
    EXPECT_EQ(provider->GetAuthToken(), kBobToken);

    // Without a long-session token nothing is queued and nobody is called.
    provider->Reset(true);
    bool called = false;
    EXPECT_FALSE(provider->RequestSessionToken(&base, nullptr, [&](bool, std::string) { called = true; }, false));
    EXPECT_FALSE(called);
}

TEST_F(AuthTokenProviderTest, ASessionTokenServesFor55Minutes)
{
    winx::CManualClock local(1000000, winx::SystemClock().UnixTimeMs());
    winx::CClockOverride scope(local);
    ASSERT_TRUE(SignInAlice());
    provider->OnSessionAuthTokenCreated(true, "session-token", kAccountToken);
    local.Advance(3299999);
    EXPECT_EQ(provider->GetAuthToken(), "session-token");
    local.Advance(1);
    EXPECT_EQ(provider->GetAuthToken(), kAccountToken);
    std::string recent;
    EXPECT_TRUE(provider->GetRecentAuthToken(recent, 4000000));
    EXPECT_EQ(recent, "session-token");
}

TEST_F(AuthTokenProviderTest, RevocationEndsTheTokenAtTheServiceAndInTheDatabase)
{
    ASSERT_TRUE(SignInAlice());
    ASSERT_TRUE(provider->RevokeAuthentication(&base));
    EXPECT_FALSE(service.IsTokenValid(kAccountToken));
    EXPECT_TRUE(provider->NeedsAuthentication());
    std::string stored;
    EXPECT_FALSE(provider->LoadStoredAuthToken(&base, stored));
    EXPECT_FALSE(provider->RevokeAuthentication(&base));
}

TEST_F(AuthTokenProviderTest, AStoredTokenSignsInAgainWithoutThePassword)
{
    ASSERT_TRUE(SignInAlice());
    const size_t sent = service.CallsOf("authenticateLongSessionV2").size();
    provider->Reset(true);
    ASSERT_TRUE(provider->AuthenticateLongSession(&base, "alice", AuthSecretPassword, "not even asked", true));
    EXPECT_EQ(service.CallsOf("authenticateLongSessionV2").size(), sent);
    EXPECT_EQ(provider->GetAccountAuthToken(), kAccountToken);

    // An empty token erases the stored one.
    EXPECT_TRUE(provider->StoreAuthToken(&base, ""));
    std::string stored;
    EXPECT_FALSE(provider->LoadStoredAuthToken(&base, stored));
}

TEST_F(AuthTokenProviderTest, AnotherProcessHoldingTheMutexMakesAnAttemptWait)
{
    ASSERT_TRUE(SignInAlice());
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        winx::CNamedMutex mutex;
        if (!mutex.Open(CAuthTokenProvider::kMutexName) || mutex.Wait(INFINITE) != WAIT_OBJECT_0)
            ::_exit(1);
        const char byte = 'x';
        if (::write(ready[1], &byte, 1) != 1)
            ::_exit(1);
        ::usleep(1500 * 1000);
        mutex.Release();
        ::_exit(0);
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(provider->EnsureUserAuthenticated(&base));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(AuthTokenProviderTest, ResetKeepsTheBindingAndClearsTheRest)
{
    ASSERT_TRUE(SignInAlice());
    provider->SetBusinessSecurityLoginState(BusinessSecurityLoginRefused);
    provider->Reset(true);
    EXPECT_TRUE(provider->NeedsAuthentication());
    EXPECT_TRUE(provider->GetBusinessAuthToken().empty());
    EXPECT_EQ(provider->GetAuthOutcome(), AuthOutcomeNone);
    EXPECT_FALSE(provider->IsBusinessSecurityLoginRefused());
    EXPECT_TRUE(provider->IsBoundDatabase(&base, false));
}

}  // namespace

namespace {

class COpenIdCallback : public CRecordingCallback {
public:
    bool OnAuthTokenProviderOpenIdCredentials(CQBBase*, CString& name, CString& secret) override
    {
        offeredName = name;
        name = u"alice";
        secret = CString(kAlicePassword);
        return true;
    }
    void OnAuthTokenProviderOpenIdAssociated(CQBBase*, bool succeeded) override { associated.push_back(succeeded); }

    CString offeredName;
    std::vector<bool> associated;
};

TEST_F(AuthTokenProviderTest, AGoogleIdentityOfNoAccountIsAssociatedAfterAPasswordSignIn)
{
    COpenIdCallback openId;
    provider->SetCallback(&openId);
    service.SetOpenIdAccountName("alice");
    // The service names the account the identity belongs to (code 24), the
    // user signs in with the password, and the association is refused as
    // already made (code 26): signed in, outcome 18, false.
    service.InjectException("associateOpenIDWithUser", [] {
        quillbox::orbis::OrbisUserException failure;
        failure.__set_errorCode(26);
        failure.__set_parameter("alice");
        throw failure;
    });
    EXPECT_FALSE(provider->AuthenticateWithGoogle(&base, "google-oauth2-token", true));
    EXPECT_EQ(openId.offeredName, CString(u"alice"));
    EXPECT_EQ(openId.associated, std::vector<bool>{false});
    EXPECT_EQ(provider->GetAuthOutcome(), AuthOutcomeOpenIdAlreadyAssociated);
    EXPECT_EQ(provider->GetAccountAuthToken(), kAccountToken);
    EXPECT_FALSE(provider->IsOpenIdAssociated());
    EXPECT_TRUE(log.HasLine(SYNC_LOG_ERROR, "Failed to associate user \"alice\" with OpenId"));
    EXPECT_FALSE(log.AnyLineContains("google-oauth2-token"));

    // Again, and the association goes through; then the identity signs in
    // by itself.
    EXPECT_TRUE(provider->AuthenticateWithGoogle(&base, "google-oauth2-token", true));
    EXPECT_EQ(openId.associated, (std::vector<bool>{false, true}));
    EXPECT_TRUE(provider->IsOpenIdAssociated());
    const size_t associations = service.CallsOf("associateOpenIDWithUser").size();
    EXPECT_TRUE(provider->AuthenticateWithGoogle(&base, "google-oauth2-token", true));
    EXPECT_EQ(provider->GetAuthOutcome(), AuthOutcomeSucceeded);
    EXPECT_EQ(service.CallsOf("associateOpenIDWithUser").size(), associations);
    provider->SetCallback(&callback);
}

TEST_F(AuthTokenProviderTest, AWeChatTokenSignsInWithoutBeingStored)
{
    coralink::testing::StandInUser frank;
    frank.id = 6;
    frank.username = "frank";
    frank.shardId = "s7";
    frank.authToken = "S=s7:U=6:token-of-frank";
    frank.weChatToken = "wechat-token-of-frank";
    service.AddUser(frank);
    ASSERT_TRUE(provider->AuthenticateWithWeChat(&base, frank.weChatToken));
    EXPECT_EQ(provider->GetAccountAuthToken(), frank.weChatToken);
    std::string stored;
    EXPECT_FALSE(provider->LoadStoredAuthToken(&base, stored));
    EXPECT_FALSE(provider->AuthenticateWithWeChat(&base, "unknown token"));
    EXPECT_EQ(provider->GetAuthOutcome(), AuthOutcomeCredentialsRefused);
    EXPECT_FALSE(log.AnyLineContains(frank.weChatToken));
}

TEST(ServiceExceptionRecordTest, CopiesKeepEveryFieldAndItsSetFlag)
{
    quillbox::orbis::OrbisUserException refused;
    refused.__set_errorCode(4);
    refused.__set_parameter("failedCredentials (authTokenProvider)");
    const quillbox::orbis::OrbisUserException copied(refused);
    EXPECT_EQ(copied.errorCode, 4);
    EXPECT_EQ(copied.parameter, "failedCredentials (authTokenProvider)");
    EXPECT_TRUE(copied.__isset.parameter);
    const quillbox::orbis::OrbisUserException empty;
    EXPECT_EQ(empty.errorCode, 0);
    EXPECT_FALSE(empty.__isset.parameter);

    quillbox::orbis::OrbisNotFoundException missing;
    missing.__set_identifier("SharedNotebook.id");
    const quillbox::orbis::OrbisNotFoundException copiedMissing(missing);
    EXPECT_EQ(copiedMissing.identifier, "SharedNotebook.id");
    EXPECT_TRUE(copiedMissing.__isset.identifier);
    EXPECT_FALSE(copiedMissing.__isset.key);
}

}  // namespace

namespace {

TEST_F(AuthTokenProviderTest, TheServiceChecksTheConsumerCredentials)
{
    std::string key = "coralink-test-key";
    std::string secret = "coralink-test-secret";
    CSyncContext::TransformConsumerCredential(key);
    CSyncContext::TransformConsumerCredential(secret);
    SyncContext().SetConsumerCredentials(key, secret);
    service.RequireConsumer("coralink-test-key", "coralink-test-secret");
    EXPECT_TRUE(SignInAlice());

    provider->Reset(true);
    provider->StoreAuthToken(&base, "");
    service.RequireConsumer("another-key", "coralink-test-secret");
    // (Another password: a refused pair stays refused for the whole process.)
    EXPECT_FALSE(provider->AuthenticateLongSession(&base, "alice", AuthSecretPassword, "any horse", false));
    EXPECT_EQ(provider->GetAuthOutcome(), AuthOutcomeFailed);
    EXPECT_FALSE(log.AnyLineContains("coralink-test-secret"));
    SyncContext().SetConsumerCredentials("", "");
}

}  // namespace

namespace {

// Gives a code only after the service has let the pending token expire.
class CLateCodeCallback : public CRecordingCallback {
public:
    explicit CLateCodeCallback(coralink::testing::CStandInService& service) : m_service(service) {}
    bool OnAuthTokenProviderAuthenticationOneTimeCode(CQBBase* database, const std::string& pending,
                                                      const std::string& hint, std::string& code) override
    {
        m_service.ExpireToken(pending);
        return CRecordingCallback::OnAuthTokenProviderAuthenticationOneTimeCode(database, pending, hint, code);
    }

private:
    coralink::testing::CStandInService& m_service;
};

TEST_F(AuthTokenProviderTest, AnExpiredSecondFactorEndsTheSignInLoopWithoutAToken)
{
    coralink::testing::StandInUser carol;
    carol.id = 3;
    carol.username = "carol";
    carol.password = "carol's third password";
    carol.shardId = "s4";
    carol.authToken = "S=s4:U=3:token-of-carol";
    carol.twoFactorCode = "424242";
    service.AddUser(carol);
    CLateCodeCallback late(service);
    late.userName = "carol";
    late.password = carol.password;
    late.codes = {"424242", "424242"};
    provider->SetCallback(&late);
    EXPECT_TRUE(provider->Authenticate(&base));
    EXPECT_TRUE(provider->NeedsAuthentication());
    EXPECT_TRUE(provider->GetAccountAuthToken().empty());
    EXPECT_EQ(provider->GetTwoFactorOutcome(), TwoFactorPendingTokenExpired);
    EXPECT_EQ(late.Asked(), (std::vector<std::string>{"username", "password", "code"}));
    provider->SetCallback(&callback);
}

}  // namespace
