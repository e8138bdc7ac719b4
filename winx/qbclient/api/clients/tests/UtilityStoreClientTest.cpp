// The utility connection against the stand-in service: its paths with and
// without a shard, reuse within a run, local failures and the business
// shard.

#include "qbclient/api/clients/UtilityStoreClient.h"

#include "qbclient/api/tests/StandInFixture.h"

#include <gtest/gtest.h>

using namespace standin_test;
using namespace quillbox::orbis;
using qbsync::CUtilityStoreClient;

namespace {

using CUtilityRun = CFunctionDelegate<qbsync::CUtilityStoreClientDelegate, CUtilityStoreClient>;

class UtilityStoreClientTest : public StandInTest {};

TEST_F(UtilityStoreClientTest, AccountShardOrNoShard)
{
    Note sent;
    sent.__set_title("Groceries");
    Note created;
    CUtilityStoreClient client;
    CUtilityRun run([&](CUtilityStoreClient& connected) {
        connected.createNote(created, sent, ResourcesCreateRequest());
        return true;
    });
    EXPECT_TRUE(client.Connect(&database, &run, ""));
    EXPECT_FALSE(created.guid.empty());
    EXPECT_TRUE(sent.guid.empty());  // the note passed in stays as it was
    EXPECT_EQ(service.CallsOf("createNote").at(0).token, kAccountToken);

    provider->accountUser.shardId.clear();
    CUtilityRun shardless([](CUtilityStoreClient& connected) {
        connected.leaveWorkspace("w1");
        return true;
    });
    EXPECT_TRUE(client.Connect(&database, &shardless, ""));
    EXPECT_EQ(client.GetTransport(), nullptr);  // released after the run
    EXPECT_EQ(Paths(), (std::vector<std::string>{"/shard/s1/utility", "/utility"}));
    EXPECT_TRUE(log.HasLine(qbsync::SYNC_LOG_DEBUG, "CUtilityStoreClient::CreateUtilityStoreClient: shardId="));
}

TEST_F(UtilityStoreClientTest, SameShardIsReusedWithinARun)
{
    CUtilityStoreClient client;
    CUtilityRun run([&](CUtilityStoreClient& connected) {
        const auto transport = connected.GetTransport();
        connected.CreateUtilityStoreClient("s1", false);
        EXPECT_EQ(connected.GetTransport(), transport);
        connected.CreateUtilityStoreClient("s1", true);
        EXPECT_NE(connected.GetTransport(), nullptr);
        try {
            connected.CreateUtilityStoreClientForShard("", false);
            ADD_FAILURE() << "no refusal";
        } catch (const OrbisUserException& failure) {
            EXPECT_EQ(failure.parameter, "local: CreateUtilityStoreClient.shardId");
        }
        EXPECT_EQ(connected.GetShardId(), "s1");
        return true;
    });
    EXPECT_TRUE(client.Connect(&database, &run, ""));
    EXPECT_TRUE(log.HasLine(qbsync::SYNC_LOG_DEBUG,
                            "CUtilityStoreClient::CreateUtilityStoreClient: reusing utility store for shardId=s1"));
}

TEST_F(UtilityStoreClientTest, FailedLocalAuthenticationIsClientBehavior)
{
    provider->authenticated = false;
    CUtilityStoreClient client;
    CUtilityRun run([](CUtilityStoreClient&) { return true; });
    EXPECT_FALSE(client.Connect(&database, &run, ""));
    EXPECT_EQ(run.executed, 0);
    EXPECT_EQ(client.GetLastErrorKind(), 3);
    EXPECT_TRUE(log.HasLine(qbsync::SYNC_LOG_ERROR,
                            "OrbisUserException: errorCode=INVALID_AUTH parameter=\"local: "
                            "authTokenProvider.ensureAuthentication (UtilityClient)\""));
}

TEST_F(UtilityStoreClientTest, BusinessShardNeedsTheBusinessToken)
{
    CUtilityStoreClient client;
    CUtilityRun run([&](CUtilityStoreClient& connected) {
        EXPECT_TRUE(connected.ConnectToBusinessShard(&database));
        connected.leaveWorkspace("w1");
        provider->businessToken.clear();
        EXPECT_FALSE(connected.ConnectToBusinessShard(&database));
        return true;
    });
    EXPECT_TRUE(client.Connect(&database, &run, ""));
    const auto calls = service.CallsOf("leaveWorkspace");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].path, "/shard/b1/utility");
    EXPECT_EQ(calls[0].token, kBusinessToken);
    EXPECT_TRUE(log.HasLine(qbsync::SYNC_LOG_ERROR, "Missing business authentication token for \"Acme\""));
}

TEST_F(UtilityStoreClientTest, WorkspaceFeatureAndAccountWrappersCarryTheirTokens)
{
    CUtilityStoreClient client;
    CUtilityRun run([&](CUtilityStoreClient& connected) {
        Workspace workspace;
        workspace.__set_name("Launch");
        Workspace created;
        connected.createWorkspace(created, workspace);
        connected.sendWorkspaceViewedEvent("w1");
        std::vector<FeatureAvailability> features;
        connected.checkEnabledFeatures(features, {0});
        CrossPromotionInfo promotion;
        connected.getCrossPromotionInfo(promotion);
        MarketingEmailParameters email;
        email.__set_marketingEmailType(3);
        connected.sendMarketingEmail(email);
        return true;
    });
    EXPECT_TRUE(client.Connect(&database, &run, ""));
    const auto requests = service.Requests();
    ASSERT_EQ(requests.size(), 5u);
    const struct {
        std::string method;
        std::string token;
    } expected[] = {
        {"createWorkspace", kBusinessToken},  // the space calls take the business token
        {"sendWorkspaceViewedEvent", kBusinessToken},
        {"checkEnabledFeatures", kAccountToken},  // the connection's
        {"getCrossPromotionInfo", kAccountToken},
        {"sendMarketingEmail", kAccountToken},
    };
    for (size_t i = 0; i < requests.size(); ++i) {
        EXPECT_EQ(requests[i].methods, std::vector<std::string>{expected[i].method});
        EXPECT_NE(requests[i].body.find(expected[i].token), std::string::npos) << expected[i].method;
    }
}

}  // namespace
