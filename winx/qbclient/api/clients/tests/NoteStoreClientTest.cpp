// The note store connection against the stand-in service: delegate runs,
// shard connections with their tokens, failure reporting, and the call
// wrappers (timing lines, analytics reports, results).

#include "qbclient/api/clients/NoteStoreClient.h"
#include "qbclient/api/wire/TransportKind.h"

#include "qbclient/sync/base/SyncAnalyticsLog.h"
#include "qbclient/sync/base/SyncErrorList.h"

#include "qbclient/api/values/SyncErrorRecording.h"

#include "qbclient/core/lifetime/Singleton.h"

#include "platform/Http.h"

#include "testing/TempHome.h"

#include "qbclient/api/tests/StandInFixture.h"
#include "testing/InChildProcess.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>

using namespace standin_test;
using namespace quillbox::orbis;
using coralink::testing::StandInHttpFault;
using qbsync::CNoteStoreClient;

namespace {

class NoteStoreClientTest : public StandInTest {
protected:
    void SetUp() override
    {
        StandInTest::SetUp();
        profilePath = (coralink::testing::TestHome() + "/blockprofile.txt");
        setenv("BLOCKPROFILE", profilePath.c_str(), 1);
        qbsync::SyncErrorList().TakeAll();
    }
    void TearDown() override
    {
        unsetenv("BLOCKPROFILE");
        StandInTest::TearDown();
    }

    std::vector<std::string> ProfileLines() const
    {
        std::ifstream file(profilePath);
        std::vector<std::string> lines;
        for (std::string line; std::getline(file, line);)
            lines.push_back(line);
        return lines;
    }

    // Runs `run` in a delegate on a fresh client; the Connect result.
    bool RunOnShard(const std::string& shardId, const std::function<bool(CNoteStoreClient&)>& run)
    {
        CNoteStoreRun delegate(run);
        return client.Connect(&database, &delegate, shardId);
    }

    std::string profilePath;
    CNoteStoreClient client;
};

bool StartsWith(const std::string& text, const std::string& prefix)
{
    return text.rfind(prefix, 0) == 0;
}

TEST_F(NoteStoreClientTest, NullDelegateWritesOnlyTheTimingLine)
{
    EXPECT_FALSE(client.Connect(&database, nullptr, ""));
    const auto lines = ProfileLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(StartsWith(lines[0], "CNoteStoreClient::Connect: executed in ")) << lines[0];
    EXPECT_NE(lines[0].find(" sec"), std::string::npos);
    EXPECT_TRUE(log.Errors().empty());
    EXPECT_TRUE(service.Requests().empty());
}

TEST_F(NoteStoreClientTest, RunOnTheAccountShardWithTheAccountToken)
{
    SyncState state;
    CNoteStoreRun delegate([&](CNoteStoreClient& connected) {
        connected.getSyncState(state);
        return true;
    });
    EXPECT_TRUE(client.Connect(&database, &delegate, ""));
    EXPECT_TRUE(delegate.GetResult());
    EXPECT_EQ(WaitForSingleObject(delegate.GetDoneEvent(), 0), WAIT_OBJECT_0);
    EXPECT_EQ(Paths(), std::vector<std::string>{"/orbis/note/s1"});
    EXPECT_EQ(service.CallsOf("getSyncState").at(0).token, kAccountToken);
    EXPECT_FALSE(client.IsConnected());
    EXPECT_GT(client.TakeBytesReceived(), 0u);
    EXPECT_EQ(client.GetLastErrorKind(), 0);
}

TEST_F(NoteStoreClientTest, FailedLocalAuthenticationIsReportedAsAServiceRefusal)
{
    const struct {
        int recordedKind;
        std::string parameter;
        int kind;
    } cases[] = {
        {0, "local: authTokenProvider.ensureAuthentication (NoteStoreClient)", 6},
        {13, "local: password (NoteStoreClient)", 3},
    };
    provider->authenticated = false;
    for (const auto& c : cases) {
        provider->lastAuthErrorKind = c.recordedKind;
        CNoteStoreRun delegate([](CNoteStoreClient&) { return true; });
        EXPECT_FALSE(client.Connect(&database, &delegate, ""));
        EXPECT_EQ(delegate.executed, 0);
        EXPECT_FALSE(delegate.GetResult());
        EXPECT_EQ(client.GetLastErrorKind(), c.kind);
        const auto entries = qbsync::SyncErrorList().TakeAll();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].detail, c.parameter);
    }
    EXPECT_TRUE(service.Requests().empty());
}

TEST_F(NoteStoreClientTest, SameShardKeepsTheConnectionForceMakesANewOne)
{
    client.CreateNoteStoreClient("s1", false);
    const auto first = client.GetClient();
    client.CreateNoteStoreClient("s1", false);
    EXPECT_EQ(client.GetClient(), first);
    EXPECT_TRUE(log.HasLine(qbsync::SYNC_LOG_DEBUG,
                            "CNoteStoreClient::CreateNoteStoreClient: reusing note store for shardId=s1"));
    client.CreateNoteStoreClient("s1", true);
    EXPECT_NE(client.GetClient(), first);

    // An empty shard id is refused before the connection is touched.
    const auto kept = client.GetClient();
    try {
        client.CreateNoteStoreClient("", false);
        ADD_FAILURE() << "no refusal";
    } catch (const OrbisUserException& failure) {
        EXPECT_EQ(failure.errorCode, 5);
        EXPECT_EQ(failure.parameter, "local: createNoteStoreClient.shardId");
    }
    EXPECT_EQ(client.GetClient(), kept);
}

TEST_F(NoteStoreClientTest, ShardConnectionsUseTheirShardsAndTokens)
{
    EXPECT_TRUE(RunOnShard("", [&](CNoteStoreClient& connected) {
        SyncState state;
        EXPECT_TRUE(connected.ConnectToBusinessShard(&database));
        connected.getSyncState(state);
        EXPECT_TRUE(connected.ConnectToSharedNotebookShard(&database, kLinkedNotebookUid));
        connected.getSyncState(state);
        EXPECT_TRUE(connected.ConnectToSharedNotebookShard(&database, CNoteStoreClient::kAccountNotebook));
        EXPECT_EQ(connected.GetShardId(), "s2");  // only the token changed
        connected.ResetToAccountToken();
        EXPECT_TRUE(connected.ConnectToAccountShard(&database));
        connected.getSyncState(state);
        return true;
    }));
    const auto calls = service.Calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].method, "getSyncState");
    EXPECT_EQ(calls[0].shardId, "b1");
    EXPECT_EQ(calls[0].token, kBusinessToken);
    EXPECT_EQ(calls[1].method, "authenticateToSharedNotebook");
    EXPECT_EQ(calls[1].shardId, "s2");
    EXPECT_EQ(calls[1].token, kAccountToken);
    EXPECT_EQ(calls[2].shardId, "s2");
    EXPECT_EQ(calls[2].token, kSharedToken);
    EXPECT_EQ(calls[3].shardId, "s1");
    EXPECT_EQ(calls[3].token, kAccountToken);
}

TEST_F(NoteStoreClientTest, AccountWithoutBusinessHasNoBusinessShard)
{
    database.businessId = 0;
    client.CreateNoteStoreClient("s1", false);
    EXPECT_FALSE(client.ConnectToBusinessShard(&database));
    EXPECT_TRUE(log.Errors().empty());
    EXPECT_EQ(client.GetShardId(), "s1");
}

TEST_F(NoteStoreClientTest, NotebookBoundToAnotherUserIsNoLongerShared)
{
    service.InjectException("authenticateToSharedNotebook", [] {
        OrbisUserException failure;
        failure.__set_errorCode(3);
        failure.__set_parameter("SharedNotebook.username");
        throw failure;
    });
    EXPECT_FALSE(client.ConnectToSharedNotebookShard(&database, kLinkedNotebookUid));
    EXPECT_EQ(client.GetLastErrorKind(), 12);
    EXPECT_EQ(log.Errors(), std::vector<std::string>{"* CNoteStoreClient::OrbisUserException Shared notebook "
                                                     "\"Recipes\" shared by bob has already been bound to another "
                                                     "username"});
    EXPECT_EQ(qbsync::SyncErrorList().GetCount(), 0u);
}

TEST_F(NoteStoreClientTest, RefusedConnectionLeavesTheTransportErrorInTheList)
{
    qbsync::SyncContext().SetHost(service.Host() + ":1");
    EXPECT_FALSE(RunOnShard("", [](CNoteStoreClient& connected) {
        SyncState state;
        connected.getSyncState(state);
        return true;
    }));
    EXPECT_EQ(client.GetLastTransportError(), ERROR_INTERNET_CANNOT_CONNECT);
    EXPECT_EQ(client.GetLastErrorKind(), 9);
    const auto entries = qbsync::SyncErrorList().TakeAll();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].category, "TTransportException: BAD_ARGS");
    EXPECT_EQ(entries[1].category, "NoteStore transport error");
    EXPECT_EQ(entries[1].detail, "INTERNET_CANNOT_CONNECT");
}

TEST_F(NoteStoreClientTest, WrapperAfterTheConnectionWasDroppedIsAReportedTransportFailure)
{
    SyncState state;
    int threw = 0;
    EXPECT_FALSE(RunOnShard("", [&](CNoteStoreClient& connected) {
        connected.ResetToAccountToken();  // drops the connection inside the run
        try {
            connected.getSyncState(state);
        } catch (const apache::thrift::transport::TTransportException& failure) {
            ++threw;
            EXPECT_EQ(TransportKindOf(failure), TransportKind::NotOpen);
            throw;
        }
        return true;
    }));
    EXPECT_EQ(threw, 1);
    EXPECT_EQ(client.GetLastErrorKind(), 3);  // the client's own behaviour
    const auto entries = qbsync::SyncErrorList().TakeAll();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].category, "TTransportException: NOT_OPEN");
    EXPECT_EQ(entries[0].detail, "CNoteStoreClient::getSyncState: not connected");
    EXPECT_TRUE(service.CallsOf("getSyncState").empty());

    // Outside a run, a client that never connected throws the same.
    CNoteStoreClient never;
    EXPECT_THROW(never.getSyncState(state), apache::thrift::transport::TTransportException);
}

TEST_F(NoteStoreClientTest, TheDelegateIsCompletedAfterTheSyncErrorListIsGone)
{
    coralink::testing::ExpectInChildProcess([&] {
        RunAtExitList();
        ASSERT_THROW(qbsync::SyncErrorList(), std::runtime_error);
        // A refused authentication is a service failure to record, which
        // the gone list cannot take.
        provider->authenticated = false;
        CNoteStoreRun delegate([](CNoteStoreClient&) { return true; });
        EXPECT_NO_THROW(EXPECT_FALSE(client.Connect(&database, &delegate, "")));
        EXPECT_EQ(WaitForSingleObject(delegate.GetDoneEvent(), 0), WAIT_OBJECT_0);
        EXPECT_FALSE(delegate.GetResult());
    });
}

TEST_F(NoteStoreClientTest, FailedPostIsNotSentAgainByTheNextCall)
{
    StandInHttpFault reset;
    reset.kind = StandInHttpFault::Kind::Reset;
    service.InjectHttpFault("/orbis/note/s1", reset);
    SyncState state;
    EXPECT_TRUE(RunOnShard("", [&](CNoteStoreClient& connected) {
        Tag tag;
        tag.__set_name("urgent");
        EXPECT_THROW(connected.createTag(tag), apache::thrift::transport::TTransportException);
        connected.getSyncState(state);  // goes on on the same connection
        return true;
    }));
    const auto requests = service.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].methods, std::vector<std::string>{"getSyncState"});
    EXPECT_TRUE(service.TagsOf(1).empty());
    EXPECT_GT(state.currentTime, 0);
}

TEST_F(NoteStoreClientTest, WrappersReturnStoreOrReplaceResults)
{
    EXPECT_TRUE(RunOnShard("", [&](CNoteStoreClient& connected) {
        Tag tag;
        tag.__set_name("urgent");
        connected.createTag(tag);  // in/out: the reply replaces the tag
        EXPECT_FALSE(tag.guid.empty());
        EXPECT_EQ(tag.updateSequenceNum, 1);

        Tag renamed = tag;
        renamed.name = "later";
        renamed.__isset.updateSequenceNum = false;
        connected.updateTag(renamed);  // the USN is stored, its flag untouched
        EXPECT_EQ(renamed.updateSequenceNum, 2);
        EXPECT_FALSE(renamed.__isset.updateSequenceNum);

        EXPECT_EQ(connected.expungeTag(tag.guid), 3);
        EXPECT_EQ(connected.expungeSharedNotebooks(42), 4);
        return true;
    }));
    EXPECT_EQ(service.ExpungedSharedNotebookIds(), std::vector<int64_t>{42});
    const auto lines = ProfileLines();
    const std::vector<std::string> labels = {"CNoteStoreClient::createTag: executed in ",
                                             "CNoteStoreClient::updateTag: executed in ",
                                             "CNoteStoreClient::expungeTag: executed in ",
                                             "CNoteStoreClient::expungeSharedNotebooks: executed in ",
                                             "CNoteStoreClient::Connect: executed in "};
    ASSERT_EQ(lines.size(), labels.size());
    for (size_t i = 0; i < labels.size(); ++i)
        EXPECT_TRUE(StartsWith(lines[i], labels[i])) << lines[i];
}

TEST_F(NoteStoreClientTest, WrappersChooseTheirTokens)
{
    EXPECT_TRUE(RunOnShard("", [&](CNoteStoreClient& connected) {
        EXPECT_TRUE(connected.ConnectToBusinessShard(&database));
        std::vector<LinkedNotebook> linked;
        connected.listLinkedNotebooks(linked);  // the account's token on the business shard
        std::vector<Notebook> published;
        connected.listPublishedBusinessNotebooks(published);
        Notebook notebook;
        connected.getPublicNotebook(notebook, 7, "recipes");
        return true;
    }));
    EXPECT_EQ(service.CallsOf("listLinkedNotebooks").at(0).token, kAccountToken);
    EXPECT_EQ(service.CallsOf("listLinkedNotebooks").at(0).shardId, "b1");
    const auto requests = service.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[2].methods, std::vector<std::string>{"getPublicNotebook"});
    EXPECT_EQ(requests[2].body.find(kAccountToken), std::string::npos);
    EXPECT_EQ(requests[2].body.find(kBusinessToken), std::string::npos);
}

TEST_F(NoteStoreClientTest, FailedCallIsReportedThenTimedAndPassedOnUnchanged)
{
    CAnalyticsRecorder recorder(profilePath);
    CSingletonT<qbsync::CSyncAnalyticsLog>::Instance()->SetCallback(&recorder);
    service.InjectWrongReplyName("getSyncState");
    RunOnShard("", [&](CNoteStoreClient& connected) {
        Tag tag;
        try {
            connected.getTag(tag, "no-such-tag");
            ADD_FAILURE() << "no exception";
        } catch (const OrbisNotFoundException& failure) {
            EXPECT_EQ(failure.identifier, "Tag.guid");
            EXPECT_EQ(failure.key, "no-such-tag");
        }
        EXPECT_EQ(recorder.profileLinesAtReport, 0u);  // the report comes before the line
        SyncState state;
        EXPECT_THROW(connected.getSyncState(state), apache::thrift::TApplicationException);
        return true;
    });
    CSingletonT<qbsync::CSyncAnalyticsLog>::Instance()->SetCallback(nullptr);
    EXPECT_EQ(recorder.reports,
              (std::vector<std::string>{"notFound NoteStore getTag", "application NoteStore getSyncState"}));
    EXPECT_TRUE(StartsWith(ProfileLines().at(0), "CNoteStoreClient::getTag: executed in "));
}

TEST_F(NoteStoreClientTest, LockSharingLinkAndResourceWrappersAreTimedReportedAndCarryTheirTokens)
{
    using Call = std::function<void(CNoteStoreClient&)>;
    const struct {
        std::string method;
        std::string token;  // on the business shard
        Call call;
    } cases[] = {
        {"createLinkedNotebook", kAccountToken,
         [](CNoteStoreClient& c) {
             LinkedNotebook linked;
             linked.__set_shareName("plans");
             c.createLinkedNotebook(linked);
             EXPECT_TRUE(linked.__isset.guid);  // replaced by the reply, which carries the service's GUID
         }},
        {"getResource", kBusinessToken,
         [](CNoteStoreClient& c) {
             Resource resource;
             c.getResource(resource, "r1", true, false, true, false);
         }},
        {"getNoteLockStatus", kBusinessToken,
         [](CNoteStoreClient& c) {
             NoteLockStatus status;
             c.getNoteLockStatus(status, "n1");
         }},
        {"acquireNoteLock", kBusinessToken,
         [](CNoteStoreClient& c) {
             NoteLockStatus status;
             c.acquireNoteLock(status, "n1");
         }},
        {"releaseNoteLock", kBusinessToken,
         [](CNoteStoreClient& c) {
             NoteLockStatus status;
             c.releaseNoteLock(status, "n1");
         }},
        {"getViewersForNotes", kBusinessToken,
         [](CNoteStoreClient& c) {
             std::map<std::string, NoteLockStatus> viewers;
             c.getViewersForNotes(viewers, {"n1", "n2"});
         }},
        {"shareNote", kBusinessToken,
         [](CNoteStoreClient& c) {
             std::string key;
             c.shareNote(key, "n1");
         }},
        {"stopSharingNote", kBusinessToken, [](CNoteStoreClient& c) { c.stopSharingNote("n1"); }},
        {"stopSharingNoteWithRecipients", kBusinessToken,
         [](CNoteStoreClient& c) { c.stopSharingNoteWithRecipients("n1"); }},
        {"createOrUpdateSharedNotes", kBusinessToken,
         [](CNoteStoreClient& c) {
             std::vector<SharedNote> shares;
             c.createOrUpdateSharedNotes(shares, SharedNoteTemplate());
         }},
        {"getNoteShares", kBusinessToken,
         [](CNoteStoreClient& c) {
             NoteShareRelationships shares;
             c.getNoteShares(shares, "n1");
         }},
        {"manageNoteShares", kBusinessToken,
         [](CNoteStoreClient& c) {
             ManageNoteSharesResult result;
             c.manageNoteShares(result, ManageNoteSharesParameters());
         }},
    };
    // The resource the getResource case asks for.
    Resource known;
    known.__set_guid("r1");
    service.AddResource(known);
    CAnalyticsRecorder recorder(profilePath);
    CSingletonT<qbsync::CSyncAnalyticsLog>::Instance()->SetCallback(&recorder);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        std::remove(profilePath.c_str());
        recorder.reports.clear();
        service.InjectWrongReplyName(c.method, 1);
        EXPECT_TRUE(RunOnShard("", [&](CNoteStoreClient& connected) {
            EXPECT_TRUE(connected.ConnectToBusinessShard(&database));
            // The first reply is out of step: reported under the method.
            EXPECT_THROW(c.call(connected), apache::thrift::TApplicationException);
            c.call(connected);
            return true;
        }));
        const auto requests = service.Requests();
        ASSERT_GE(requests.size(), 2u);
        EXPECT_EQ(requests.back().methods, std::vector<std::string>{c.method});
        EXPECT_EQ(requests.back().path, "/orbis/note/b1");
        EXPECT_NE(requests.back().body.find(c.token), std::string::npos);
        EXPECT_EQ(recorder.reports, std::vector<std::string>{"application NoteStore " + c.method});
        const auto lines = ProfileLines();
        ASSERT_EQ(lines.size(), 3u);
        for (size_t i = 0; i < 2; ++i)
            EXPECT_TRUE(StartsWith(lines[i], "CNoteStoreClient::" + c.method + ": executed in ")) << lines[i];
    }
    CSingletonT<qbsync::CSyncAnalyticsLog>::Instance()->SetCallback(nullptr);
}

TEST_F(NoteStoreClientTest, TokensNeverReachTheLogs)
{
    service.InjectException("getSyncState", [] {
        OrbisUserException failure;
        failure.__set_errorCode(8);
        failure.__set_parameter("authenticationToken");
        throw failure;
    });
    qbsync::SyncContext().SetVerboseLogging(true);
    EXPECT_FALSE(RunOnShard("", [](CNoteStoreClient& connected) {
        SyncState state;
        connected.getSyncState(state);
        return true;
    }));
    EXPECT_EQ(client.GetLastErrorKind(), 6);
    EXPECT_TRUE(log.AnyLineContains("Connecting to 127.0.0.1/orbis/note/s1"));
    EXPECT_FALSE(log.AnyLineContains("token-of-the"));
    for (const auto& line : ProfileLines())
        EXPECT_EQ(line.find("token-of-the"), std::string::npos);
    for (const auto& entry : qbsync::SyncErrorList().TakeAll())
        EXPECT_EQ(entry.detail.find("token-of-the"), std::string::npos);
}

}  // namespace
