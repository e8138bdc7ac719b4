// The checks that keep replies in step with calls: kind and name of each
// reply, the missing-result rule, and batches of calls whose replies are
// read in order.

#include "qbclient/api/wire/ReplyCheckProtocol.h"
#include "qbclient/api/orbis/NoteStore.h"
#include "qbclient/api/tests/WireBytes.h"

#include <thrift/TApplicationException.h>
#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/transport/TBufferTransports.h>

#include <gtest/gtest.h>

#include <memory>

using apache::thrift::TApplicationException;
using namespace quillbox::orbis;
using orbis_test::CScriptedTransport;
using orbis_test::CWire;

namespace {

constexpr uint8_t kString = 11;
constexpr uint8_t kStruct = 12;
constexpr uint8_t kCall = 1;
constexpr uint8_t kReply = 2;
constexpr uint8_t kException = 3;
constexpr uint8_t kOneway = 4;

// A getSyncState result: field 0 holding a sync state with its three
// required fields.
std::string SyncStateResult()
{
    return CWire()
        .Field(kStruct, 0)
        .Field(10, 1).I64(1000)
        .Field(10, 2).I64(0)
        .Field(8, 3).I32(42)
        .Stop()
        .Stop()
        .Get();
}

// An application exception made without a message gives its kind's default
// text.
bool HasNoMessage(const TApplicationException& failure)
{
    return std::string(failure.what()) == TApplicationException(failure.getType()).what();
}

std::string ContentResult(const std::string& content)
{
    return CWire().Field(kString, 0).Str(content).Stop().Get();
}

class ReplyCheckProtocolTest : public ::testing::Test {
protected:
    std::shared_ptr<CScriptedTransport> transport = std::make_shared<CScriptedTransport>();
    NoteStoreClient client{CreateOrbisClientProtocol(transport)};

    void Reply(const std::string& name, uint8_t kind, const std::string& body, int32_t seqid = 0)
    {
        transport->QueueReply(CWire().Message(name, kind, seqid).Raw(body).Get());
    }

    // The application exception a getSyncState call ends with.
    TApplicationException SyncStateFailure()
    {
        SyncState state;
        try {
            client.getSyncState(state, "T");
        } catch (const TApplicationException& failure) {
            return failure;
        }
        ADD_FAILURE() << "getSyncState did not fail";
        return TApplicationException();
    }
};

}  // namespace

TEST_F(ReplyCheckProtocolTest, ReplyOfTheRightNameAndKindIsRead)
{
    Reply("getSyncState", kReply, SyncStateResult(), 77);  // the sequence id is not compared
    SyncState state;
    client.getSyncState(state, "T");
    EXPECT_EQ(state.updateCount, 42);
    EXPECT_EQ(transport->RemainingInputBytes(), 0u);
}

TEST_F(ReplyCheckProtocolTest, ReplyOfAnotherKindIsConsumedAndRefused)
{
    for (const uint8_t kind : {kCall, kOneway, uint8_t{0xd9}}) {
        Reply("getSyncState", kind, SyncStateResult());
        const TApplicationException failure = SyncStateFailure();
        EXPECT_EQ(failure.getType(), TApplicationException::INVALID_MESSAGE_TYPE);
        EXPECT_TRUE(HasNoMessage(failure));
        EXPECT_EQ(transport->RemainingInputBytes(), 0u);
    }
}

TEST_F(ReplyCheckProtocolTest, ReplyOfAnotherNameIsConsumedAndRefused)
{
    for (const char* name : {"getsyncstate", "getSync", "getSyncStateWithMetrics"}) {
        Reply(name, kReply, SyncStateResult());
        const TApplicationException failure = SyncStateFailure();
        EXPECT_EQ(failure.getType(), TApplicationException::WRONG_METHOD_NAME) << name;
        EXPECT_TRUE(HasNoMessage(failure));
        EXPECT_EQ(transport->RemainingInputBytes(), 0u);
    }
}

TEST_F(ReplyCheckProtocolTest, ExceptionReplyIsThrownWhateverItsName)
{
    TApplicationException sent(TApplicationException::INTERNAL_ERROR, "service down");
    auto body = std::make_shared<apache::thrift::transport::TMemoryBuffer>();
    apache::thrift::protocol::TBinaryProtocol writer(body);
    sent.write(&writer);
    Reply("anotherMethod", kException, body->getBufferAsString());

    const TApplicationException failure = SyncStateFailure();
    EXPECT_EQ(failure.getType(), TApplicationException::INTERNAL_ERROR);
    EXPECT_STREQ(failure.what(), "service down");
}

TEST_F(ReplyCheckProtocolTest, EmptyResultIsAnUnknownResultOnlyForMethodsWithAResult)
{
    Reply("getSyncState", kReply, CWire().Stop().Get());
    const TApplicationException failure = SyncStateFailure();
    EXPECT_EQ(failure.getType(), TApplicationException::MISSING_RESULT);
    EXPECT_STREQ(failure.what(), "getSyncState failed: unknown result");

    Reply("untagAll", kReply, CWire().Field(kString, 0).Str("ignored").Stop().Get());
    EXPECT_NO_THROW(client.untagAll("T", "tag"));
}

TEST_F(ReplyCheckProtocolTest, ResultWinsOverAnExceptionInTheSameReply)
{
    const std::string userException = CWire().Field(kStruct, 1).Field(8, 1).I32(2).Stop().Get();
    Reply("getSyncState", kReply, userException + SyncStateResult());
    SyncState state;
    EXPECT_NO_THROW(client.getSyncState(state, "T"));
    EXPECT_EQ(state.updateCount, 42);
}

TEST_F(ReplyCheckProtocolTest, BatchWithAWrongNameInTheMiddleLeavesTheNextReplyReadable)
{
    client.send_getNoteContent("T", "n1");
    client.send_getNoteContent("T", "n2");
    client.send_getNoteContent("T", "n3");
    Reply("getNoteContent", kReply, ContentResult("first"));
    Reply("getNoteResourceCount", kReply, ContentResult("stray"));
    Reply("getNoteContent", kReply, ContentResult("third"));

    std::string content;
    client.recv_getNoteContent(content);
    EXPECT_EQ(content, "first");
    try {
        client.recv_getNoteContent(content);
        FAIL() << "the second reply was accepted";
    } catch (const TApplicationException& failure) {
        EXPECT_EQ(failure.getType(), TApplicationException::WRONG_METHOD_NAME);
    }
    client.recv_getNoteContent(content);
    EXPECT_EQ(content, "third");
    EXPECT_EQ(transport->RemainingInputBytes(), 0u);
}

TEST_F(ReplyCheckProtocolTest, NewExchangeDropsTheNamesOfUnreadReplies)
{
    auto checked = std::make_shared<CReplyCheckProtocol>(
        std::make_shared<apache::thrift::protocol::TBinaryProtocol>(transport));
    NoteStoreClient batchClient(checked);
    batchClient.send_getNoteContent("T", "n1");
    batchClient.send_getNoteContent("T", "n2");
    Reply("getNoteContent", kReply, ContentResult("first"));
    std::string content;
    batchClient.recv_getNoteContent(content);
    EXPECT_EQ(checked->PendingReplies(), 1u);

    // The caller gives up on the second reply and makes another call.
    batchClient.send_getSyncState("T");
    EXPECT_EQ(checked->PendingReplies(), 1u);
    Reply("getSyncState", kReply, SyncStateResult());
    SyncState state;
    batchClient.recv_getSyncState(state);
    EXPECT_EQ(state.updateCount, 42);
}
