// The message store connection against the stand-in service: the user's
// shard, and the failures before any call.

#include "qbclient/api/clients/MessageStoreClient.h"

#include "qbclient/api/tests/StandInFixture.h"

#include <gtest/gtest.h>

using namespace standin_test;
using namespace quillbox::orbis;
using qbsync::CMessageStoreClient;

namespace {

using CMessageRun = CFunctionDelegate<qbsync::CMessageStoreClientDelegate, CMessageStoreClient>;

class MessageStoreClientTest : public StandInTest {};

TEST_F(MessageStoreClientTest, RunsOnTheUsersShard)
{
    CMessageStoreClient client;
    CMessageRun run([](CMessageStoreClient& connected) {
        MessageSyncChunk chunk;
        MessageSyncFilter filter;
        filter.__set_afterEventId(0);
        connected.getMessageSyncChunk(chunk, filter);
        return chunk.chunkHighEventId == 0;
    });
    EXPECT_TRUE(client.Connect(&database, &run));
    const auto calls = service.CallsOf("getMessageSyncChunk");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].path, "/shard/s1/messagestore");
    EXPECT_EQ(calls[0].token, kAccountToken);
}

TEST_F(MessageStoreClientTest, FailuresBeforeAnyCall)
{
    const struct {
        bool authenticated;
        std::string shardId;
        std::string parameter;
    } cases[] = {
        {true, "", "local: createMessageStoreClient.shardId (MessageStoreClient)"},
        {false, "s1", "local: authTokenProvider.ensureAuthentication (MessageStoreClient)"},
    };
    for (const auto& c : cases) {
        provider->authenticated = c.authenticated;
        provider->accountUser.shardId = c.shardId;
        log.Clear();
        CMessageStoreClient client;
        CMessageRun run([](CMessageStoreClient&) { return true; });
        EXPECT_FALSE(client.Connect(&database, &run));
        EXPECT_EQ(run.executed, 0);
        EXPECT_EQ(client.GetLastErrorKind(), 3);
        EXPECT_TRUE(log.AnyLineContains(c.parameter));
    }
    EXPECT_TRUE(service.Requests().empty());
}

}  // namespace
