// What every store connection shares, seen through the connections against
// the stand-in service: which logger each exception of a run reaches, that
// an invalid contacts exception reaches its own logger only where the
// connection catches it apart, and how a run and a shard connection end on
// an exception that is not the service's.

#include "qbclient/api/clients/MessageStoreClient.h"
#include "qbclient/api/clients/NoteStoreClient.h"
#include "qbclient/api/clients/UserStoreClient.h"

#include "qbclient/api/tests/StandInFixture.h"

#include <gtest/gtest.h>

#include <thrift/TApplicationException.h>

#include <functional>
#include <stdexcept>

using namespace standin_test;
using namespace quillbox::orbis;
using apache::thrift::TApplicationException;
using apache::thrift::protocol::TProtocolException;
using apache::thrift::transport::TTransportException;
using qbsync::CMessageStoreClient;
using qbsync::CNoteStoreClient;
using qbsync::CUserStoreClient;

namespace {

using CMessageRun = CFunctionDelegate<qbsync::CMessageStoreClientDelegate, CMessageStoreClient>;
using CUserRun = CFunctionDelegate<qbsync::CUserStoreClientDelegate, CUserStoreClient>;

// A provider whose account token read can be made to fail.
class CFailingTokenProvider : public CFixedTokenProvider {
public:
    std::function<void()> failAccountToken;
    std::string GetAccountAuthToken() const override
    {
        if (failAccountToken)
            failAccountToken();
        return CFixedTokenProvider::GetAccountAuthToken();
    }
};

// Counts the run notifications.
class CRunCounter : public qbsync::INoteStoreClientCallback {
public:
    void OnRunBegin(CNoteStoreClient&, qbsync::CNoteStoreClientDelegate&) override { ++begun; }
    void OnRunEnd(CNoteStoreClient&, qbsync::CNoteStoreClientDelegate&) override { ++ended; }
    int begun = 0;
    int ended = 0;
};

OrbisInvalidContactsException InvalidContacts()
{
    OrbisInvalidContactsException failure;
    failure.__set_parameter("Message.destination");
    return failure;
}

class StoreClientBaseTest : public StandInTest {};

TEST_F(StoreClientBaseTest, EachExceptionOfARunReachesTheLoggerOfItsType)
{
    const struct {
        std::function<void()> fail;
        std::string line;
        int kind;
    } cases[] = {
        {[] { throw OrbisUserException(); }, "* CNoteStoreClient::OrbisUserException", 3},
        {[] { throw OrbisSystemException(); }, "* CNoteStoreClient::OrbisSystemException: ", 2},
        {[] { throw OrbisNotFoundException(); }, "* CNoteStoreClient::OrbisNotFoundException: ", 2},
        {[] { throw InvalidContacts(); }, "* CNoteStoreClient::OrbisInvalidContactsException: ", 2},
        {[] { throw TProtocolException(TProtocolException::INVALID_DATA); }, "* CNoteStoreClient::TProtocolException: ",
         2},
        {[] { throw TTransportException(TTransportException::TIMED_OUT, "TimedOut"); },
         "* CNoteStoreClient::TTransportException: TimedOut", 7},
        {[] { throw TApplicationException(TApplicationException::MISSING_RESULT); }, "* CNoteStoreClient::TException: ",
         2},
    };
    for (const auto& c : cases) {
        log.Clear();
        CNoteStoreClient client;
        CNoteStoreRun run([&](CNoteStoreClient&) {
            c.fail();
            return true;
        });
        EXPECT_FALSE(client.Connect(&database, &run, ""));
        EXPECT_EQ(client.GetLastErrorKind(), c.kind) << c.line;
        EXPECT_TRUE(log.AnyLineContains(c.line)) << c.line;
        EXPECT_FALSE(client.IsConnected()) << c.line;
        EXPECT_EQ(WaitForSingleObject(run.GetDoneEvent(), 0), WAIT_OBJECT_0) << c.line;
    }
}

TEST_F(StoreClientBaseTest, InvalidContactsHaveTheirOwnLoggerOnlyWhereCaughtApart)
{
    CMessageStoreClient messageStore;
    CMessageRun messageRun([](CMessageStoreClient&) -> bool { throw InvalidContacts(); });
    EXPECT_FALSE(messageStore.Connect(&database, &messageRun));
    EXPECT_TRUE(log.HasLine(qbsync::SYNC_LOG_ERROR,
                            "* CMessageStoreClient::OrbisInvalidContactsException: parameter=\"Message.destination\""));

    CUserStoreClient userStore;
    CUserRun userRun([](CUserStoreClient&) -> bool { throw InvalidContacts(); });
    EXPECT_FALSE(userStore.Connect(&userRun));
    EXPECT_EQ(userStore.GetLastErrorKind(), 2);
    EXPECT_TRUE(log.AnyLineContains("TException: "));
    EXPECT_FALSE(log.AnyLineContains("CUserStoreClient::OrbisInvalidContactsException"));

    // The note store's shard connections have no clause of their own for it.
    auto failing = std::make_shared<CFailingTokenProvider>();
    provider = failing;
    qbsync::SetAuthTokenProvider(provider);
    CNoteStoreClient noteStore;
    CNoteStoreRun noteRun([&](CNoteStoreClient& connected) {
        log.Clear();
        failing->failAccountToken = [] { throw InvalidContacts(); };
        EXPECT_FALSE(connected.ConnectToAccountShard(&database));
        failing->failAccountToken = nullptr;
        return true;
    });
    EXPECT_TRUE(noteStore.Connect(&database, &noteRun, ""));
    EXPECT_TRUE(log.AnyLineContains("* CNoteStoreClient::TException: "));
    EXPECT_FALSE(log.AnyLineContains("OrbisInvalidContactsException"));
}

TEST_F(StoreClientBaseTest, ForeignExceptionLeavesTheRunCompletedAndTheCallbackHearsItsEnd)
{
    CRunCounter counter;
    CNoteStoreClient client(&counter);
    CNoteStoreRun run([](CNoteStoreClient&) -> bool { throw std::runtime_error("not the service's"); });
    EXPECT_THROW(client.Connect(&database, &run, ""), std::runtime_error);
    EXPECT_EQ(counter.begun, 1);
    EXPECT_EQ(counter.ended, 1);
    // Completed (false) and released all the same: a thread may be waiting
    // on the delegate's event.
    EXPECT_EQ(WaitForSingleObject(run.GetDoneEvent(), 0), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_FALSE(run.GetResult());
    EXPECT_FALSE(client.IsConnected());
    EXPECT_EQ(client.GetLastErrorKind(), 0);
}

TEST_F(StoreClientBaseTest, ForeignExceptionOfAShardConnectionWritesItsCatchAllLine)
{
    auto failing = std::make_shared<CFailingTokenProvider>();
    provider = failing;
    qbsync::SetAuthTokenProvider(provider);
    CNoteStoreClient client;
    CNoteStoreRun run([&](CNoteStoreClient& connected) {
        failing->failAccountToken = [] { throw std::runtime_error("not the service's"); };
        const bool connectedToAccount = connected.ConnectToAccountShard(&database);
        failing->failAccountToken = nullptr;
        return !connectedToAccount;
    });
    EXPECT_TRUE(client.Connect(&database, &run, ""));
    EXPECT_TRUE(log.HasLine(qbsync::SYNC_LOG_ERROR, "Caught exception authenticating account alice"));
    EXPECT_EQ(client.GetLastErrorKind(), 0);
}

}  // namespace
