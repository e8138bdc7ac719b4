// The user store connection against the stand-in service: the protocol
// version check once per process, sign-in wrappers and their reports, the
// connection's own host and time-outs, and the authentication parameters.

#include "qbclient/api/clients/UserStoreClient.h"

#include "qbclient/sync/base/SyncErrorList.h"

#include "qbclient/api/values/SyncErrorRecording.h"

#include "qbclient/core/lifetime/Singleton.h"

#include "testing/TempHome.h"

#include "qbclient/api/tests/StandInFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace standin_test;
using namespace quillbox::orbis;
using coralink::testing::StandInHttpFault;
using qbsync::CUserStoreClient;

namespace {

using CUserStoreRun = CFunctionDelegate<qbsync::CUserStoreClientDelegate, CUserStoreClient>;

class UserStoreClientTest : public StandInTest {
protected:
    // One run on a fresh client, whose delegate asks for the user.
    bool RunOnce(CUserStoreClient& client, int* executed = nullptr)
    {
        CUserStoreRun delegate([](CUserStoreClient& connected) {
            User user;
            connected.getUser(user, kAccountToken);
            return user.username == "alice";
        });
        const bool result = client.Connect(&delegate);
        if (executed)
            *executed = delegate.executed;
        return result;
    }
};

TEST_F(UserStoreClientTest, VersionIsAskedOncePerProcess)
{
    CUserStoreClient first;
    CUserStoreClient second;
    EXPECT_TRUE(RunOnce(first));
    EXPECT_TRUE(RunOnce(second));
    EXPECT_EQ(service.CheckVersionCount(), 1);
    EXPECT_EQ(service.LastCheckVersionArguments(), "ROVevaRizo; Windows 1 28");
    EXPECT_EQ(Paths(), (std::vector<std::string>{"/orbis/user", "/orbis/user", "/orbis/user"}));
    EXPECT_EQ(CUserStoreClient::GetVersionCheckState(), CUserStoreClient::VersionCheck::Accepted);
}

TEST_F(UserStoreClientTest, RefusedVersionStopsEveryLaterRun)
{
    service.SetCheckVersionAnswer(false);
    for (int run = 0; run < 2; ++run) {
        CUserStoreClient client;
        int executed = -1;
        EXPECT_FALSE(RunOnce(client, &executed));
        EXPECT_EQ(executed, 0);
        EXPECT_EQ(client.GetLastErrorKind(), 11);
    }
    EXPECT_EQ(service.CheckVersionCount(), 1);
    EXPECT_TRUE(log.HasLine(qbsync::SYNC_LOG_ERROR,
                            "Client protocol version is incompatible with the service, please upgrade client"));
    EXPECT_EQ(CUserStoreClient::GetVersionCheckState(), CUserStoreClient::VersionCheck::Refused);
}

TEST_F(UserStoreClientTest, FailedVersionQuestionIsAskedAgain)
{
    StandInHttpFault reset;
    reset.kind = StandInHttpFault::Kind::Reset;
    service.InjectHttpFault("/orbis/user", reset);
    CUserStoreClient client;
    EXPECT_FALSE(RunOnce(client));
    EXPECT_EQ(client.GetLastErrorKind(), 9);
    EXPECT_EQ(client.GetLastTransportError(), 12031u);
    EXPECT_EQ(CUserStoreClient::GetVersionCheckState(), CUserStoreClient::VersionCheck::NotChecked);
    EXPECT_TRUE(RunOnce(client));
    EXPECT_EQ(service.CheckVersionCount(), 1);
    const auto entries = qbsync::SyncErrorList().TakeAll();
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.back().category, "UserStore transport error");
    EXPECT_EQ(entries.back().detail, "INTERNET_CONNECTION_RESET");
}

TEST_F(UserStoreClientTest, SignInReportsTheServiceMethodAndNeverLogsThePassword)
{
    const std::string profilePath = coralink::testing::TestHome() + "/profile.txt";
    setenv("BLOCKPROFILE", profilePath.c_str(), 1);
    CAnalyticsRecorder recorder(profilePath);
    CSingletonT<qbsync::CSyncAnalyticsLog>::Instance()->SetCallback(&recorder);

    CUserStoreClient client;
    AuthenticationResult result;
    CUserStoreRun wrong([&](CUserStoreClient& connected) {
        connected.authenticateLongSessionV2WithPassword(result, "alice", "wrong secret", true);
        return true;
    });
    EXPECT_FALSE(client.Connect(&wrong));
    EXPECT_EQ(client.GetLastErrorKind(), 6);
    EXPECT_EQ(recorder.reports, std::vector<std::string>{"user UserStore authenticateLongSessionV2"});
    EXPECT_TRUE(log.HasLine(qbsync::SYNC_LOG_ERROR, "Invalid password, host: 127.0.0.1"));
    EXPECT_FALSE(log.AnyLineContains("wrong secret"));

    CUserStoreRun right([&](CUserStoreClient& connected) {
        connected.authenticateLongSessionV2WithPassword(result, "alice", "correct horse", true);
        return true;
    });
    EXPECT_TRUE(client.Connect(&right));
    EXPECT_EQ(result.authenticationToken, kAccountToken);
    EXPECT_EQ(result.user.shardId, "s1");

    CSingletonT<qbsync::CSyncAnalyticsLog>::Instance()->SetCallback(nullptr);
    unsetenv("BLOCKPROFILE");
    std::ifstream file(profilePath);
    std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_NE(all.find("CUserStoreClient::authenticateLongSessionV2WithPassword: executed in "), std::string::npos);
    EXPECT_EQ(all.find("secret"), std::string::npos);
}

TEST_F(UserStoreClientTest, OwnHostAndShortTimeouts)
{
    qbsync::SyncContext().SetVerboseLogging(true);
    CUserStoreClient client;
    client.SetHost("localhost");
    client.SetShortTimeouts(true);
    DWORD receiveTimeout = 0;
    CUserStoreRun run([&](CUserStoreClient& connected) {
        receiveTimeout = connected.GetTransport()->OpenedTimeouts().receiveMs;
        return true;
    });
    EXPECT_TRUE(client.Connect(&run));
    EXPECT_EQ(receiveTimeout, 60000u);
    EXPECT_TRUE(log.HasLine(qbsync::SYNC_LOG_DEBUG, "CUserStoreClient::Connect: localhost"));
    EXPECT_TRUE(log.HasLine(qbsync::SYNC_LOG_INFO, "Connecting to localhost/orbis/user"));
    EXPECT_EQ(service.Requests().at(0).Header("Host"), "localhost:" + std::to_string(service.Port()));
}

TEST_F(UserStoreClientTest, NullDelegateMakesNoTransport)
{
    CUserStoreClient client;
    EXPECT_FALSE(client.Connect(nullptr));
    EXPECT_EQ(client.GetTransport(), nullptr);
    EXPECT_EQ(qbsync::TransportProvider().GetPoolSize(), 0u);
    EXPECT_TRUE(log.HasLine(qbsync::SYNC_LOG_DEBUG, "CUserStoreClient::Connect: 127.0.0.1"));
}

TEST_F(UserStoreClientTest, AuthenticationParametersComeFromTheContext)
{
    std::string storedKey = "coralink-key";
    qbsync::CSyncContext::TransformConsumerCredential(storedKey);
    qbsync::SyncContext().SetConsumerCredentials(storedKey, "");
    qbsync::SyncContext().SetDeviceIdentity("device-1", "Alice's laptop");

    const struct {
        int kind;
        bool password;
        bool ssoToken;
    } cases[] = {{0, true, false}, {1, false, true}, {2, false, false}};
    for (const auto& c : cases) {
        AuthenticationParameters parameters;
        CUserStoreClient::MakePasswordAuthenticationParameters(parameters, "alice", "secret", c.kind, true);
        EXPECT_EQ(parameters.__isset.password, c.password);
        EXPECT_EQ(parameters.__isset.ssoLoginToken, c.ssoToken);
        EXPECT_TRUE(parameters.__isset.usernameOrEmail);
        EXPECT_EQ(parameters.usernameOrEmail, "alice");
        EXPECT_TRUE(parameters.__isset.supportsTwoFactor);
        EXPECT_EQ(parameters.consumerKey, "coralink-key");
        EXPECT_TRUE(parameters.__isset.consumerSecret);  // empty, and still marked present
        EXPECT_EQ(parameters.consumerSecret, "");
        EXPECT_EQ(parameters.deviceIdentifier, "device-1");
        EXPECT_EQ(parameters.deviceDescription, "Alice's laptop");
        EXPECT_TRUE(parameters.supportsBusinessOnlyAccounts);
    }
    AuthenticationParameters openId;
    OpenIdCredential credential;
    credential.__set_tokenPayload("payload");
    credential.__set_serviceProvider(0);
    CUserStoreClient::MakeOpenIdAuthenticationParameters(openId, credential);
    EXPECT_TRUE(openId.__isset.openIdCredential);
    EXPECT_EQ(openId.openIdCredential.tokenPayload, "payload");
    EXPECT_FALSE(openId.__isset.usernameOrEmail);
    EXPECT_FALSE(openId.__isset.supportsTwoFactor);
}

}  // namespace
