// The workspace viewed event against the stand-in service and a real note
// database: the call on the business shard, a missing business connection,
// and which permission refusals count as done.

#include "qbclient/sync/run/tests/AccountSyncFixture.h"

#include "qbclient/sync/base/QBBaseNoteDatabase.h"
#include "qbclient/sync/workspaces/SendBusinessWorkspaceViewedEventDelegate.h"

namespace {

using namespace quillbox::orbis;
using qbsync::CSendBusinessWorkspaceViewedEventDelegate;
using qbsync::CUtilityStoreClient;

constexpr const char* kWorkspaceGuid = "5a1e0c2d-0001-4abc-8def-00000000000a";

class WorkspaceViewedEventTest : public accountsynctest::CAccountSyncTest {
protected:
    void SetUp() override
    {
        CAccountSyncTest::SetUp();
        coralink::testing::StandInUser alice;
        alice.id = accountsynctest::kUserId;
        alice.username = "alice";
        alice.shardId = "s1";
        alice.authToken = standin_test::kAccountToken;
        alice.businessId = 5;
        alice.businessName = "Acme";
        alice.businessShardId = "b1";
        alice.businessAuthToken = standin_test::kBusinessToken;
        service.AddUser(alice);
        ASSERT_TRUE(m_base.SetUInt(m_base.GetBaseItemUid(), Aid(AttrDict::BUSINESS_ID), 5));
    }

    // Runs a fresh delegate through a utility connection, as the upload does.
    bool Send()
    {
        CRefCountPtr<CSendBusinessWorkspaceViewedEventDelegate> viewed(
            new CSendBusinessWorkspaceViewedEventDelegate(&m_base, ParseGuid(std::string(kWorkspaceGuid))));
        CUtilityStoreClient client;
        qbsync::CQBBaseNoteDatabase database(m_base);
        const bool result = client.Connect(&database, viewed.Get(), "");
        return result;
    }
};

TEST_F(WorkspaceViewedEventTest, SendsTheGuidOnTheBusinessShardWithTheBusinessToken)
{
    EXPECT_TRUE(Send());
    const auto calls = service.CallsOf("sendWorkspaceViewedEvent");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].path, "/shard/b1/utility");
    EXPECT_EQ(calls[0].token, standin_test::kBusinessToken);
    bool carriesGuid = false;
    for (const auto& request : service.Requests())
        carriesGuid |= request.body.find(kWorkspaceGuid) != std::string::npos;
    EXPECT_TRUE(carriesGuid);
    EXPECT_TRUE(syncLog.AnyLineContains("CSendBusinessWorkspaceViewedEventDelegate::ctor: "));
    EXPECT_TRUE(syncLog.AnyLineContains("CSendBusinessWorkspaceViewedEventDelegate::dtor: "));
}

TEST_F(WorkspaceViewedEventTest, WithoutABusinessConnectionNothingIsSent)
{
    provider->businessToken.clear();
    EXPECT_FALSE(Send());
    provider->businessToken = standin_test::kBusinessToken;
    ASSERT_TRUE(m_base.SetUInt(m_base.GetBaseItemUid(), Aid(AttrDict::BUSINESS_ID), 0));
    EXPECT_FALSE(Send());
    EXPECT_TRUE(service.CallsOf("sendWorkspaceViewedEvent").empty());
}

TEST_F(WorkspaceViewedEventTest, OnlyARefusedAuthenticationTokenCountsAsDone)
{
    const struct {
        int32_t code;
        const char* parameter;
        bool done;
    } cases[] = {
        {3, "authenticationToken", true},
        {3, "workspaceGuid", false},
        {2, "authenticationToken", false},
    };
    for (const auto& c : cases) {
        syncLog.Clear();
        service.InjectException("sendWorkspaceViewedEvent", [&] {
            OrbisUserException refusal;
            refusal.errorCode = c.code;
            refusal.__set_parameter(c.parameter);
            throw refusal;
        });
        EXPECT_EQ(Send(), c.done) << c.code << " " << c.parameter;
        EXPECT_EQ(syncLog.HasLine(qbsync::SYNC_LOG_ERROR, "Unable to set workspace as viewed. Permission Denied."),
                  c.done);
    }
}

TEST_F(WorkspaceViewedEventTest, AGroupspaceViewReachesNoService)
{
    CRefCountPtr<qbsync::CSendBusinessGroupspaceViewedEventDelegate> viewed(
        new qbsync::CSendBusinessGroupspaceViewedEventDelegate(&m_base, ParseGuid(std::string(kWorkspaceGuid))));
    CUtilityStoreClient client;
    EXPECT_FALSE(client.Connect(nullptr, viewed.Get(), ""));
    EXPECT_TRUE(service.CallsOf("sendWorkspaceViewedEvent").empty());
}

}  // namespace
