// The messaging push channel against the stand-in's WebSocket endpoint:
// handshake, the authentication frame, pings, the closing rules, large
// notifications, the choice of transport per host and the back-off table.

#include "qbclient/sync/realtime/WebSocketConnection.h"
#include "qbclient/sync/realtime/WebSocketController.h"
#include "qbclient/sync/realtime/WebSocketThread.h"
#include "qbclient/sync/realtime/tests/FixedTokenProvider.h"

#include "qbclient/sync/base/AuthTokenProvider.h"
#include "qbclient/sync/base/SyncContext.h"

#include "qbclient/api/orbis/Types_types.h"
#include "qbclient/api/values/SyncState.h"
#include "qbclient/app/base/options/Options.h"
#include "qbclient/core/dates/DateTime.h"
#include "qbclient/store/notedb/BaseController.h"
#include "qbclient/api/wire/StructBuffer.h"

#include "qbclient/store/tests/AttrTablesFixture.h"

#include "platform/Network.h"

#include "testing/HttpTestTrust.h"
#include "testing/TestCertificateAuthority.h"
#include "testing/Waits.h"
#include "testing/service/StandInWebSocket.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

namespace {

using coralink::testing::CStandInWebSocket;
using coralink::testing::WaitUntil;
using quillbox::orbis::RealTimeNotification;
using quillbox::orbis::RealTimeRequest;

using realtimetest::CFixedTokenProvider;
using realtimetest::kToken;

class CRecordingHandler : public qbmessaging::INotificationHandler {
public:
    void HandleNotification(const RealTimeNotification& notification) override
    {
        std::lock_guard<std::mutex> guard(lock);
        seen.push_back(notification);
    }
    std::vector<RealTimeNotification> Seen()
    {
        std::lock_guard<std::mutex> guard(lock);
        return seen;
    }
    std::mutex lock;
    std::vector<RealTimeNotification> seen;
};

// Runs until `stopWhen` answers true (or the connection ends by itself).
class CStopWhen : public qbsync::IWebSocketConnectionCallback {
public:
    explicit CStopWhen(std::function<bool()> stopWhen) : m_stopWhen(std::move(stopWhen)) {}
    void OnWebSocketConnectionStarted() override {}
    void OnWebSocketConnectionStopped() override {}
    void IsStopRequested(bool& stop) override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        stop = m_stopWhen();
    }

private:
    std::function<bool()> m_stopWhen;
};

std::string Encode(const RealTimeNotification& notification)
{
    CBuffer buffer;
    EXPECT_TRUE(qbsync::WriteStructToBuffer(notification, buffer));
    return std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize());
}

class MessagingChannelTest : public attrtest::CAttrTablesTest {
protected:
    void SetUp() override
    {
        CAttrTablesTest::SetUp();
        Commit([&](CTran& tran) {
            m_base.LoadBaseItem(tran)->SetTextAttr(Aid(AttrDict::SYNC_SHARDID), u"s5");
        });
        qbsync::SetAuthTokenProvider(std::make_shared<CFixedTokenProvider>());
        m_context.SetUserAgent(std::string());
        m_context.SetRealTimeHost("127.0.0.1");
    }
    void TearDown() override
    {
        qbsync::SetAuthTokenProvider(nullptr);
        CAttrTablesTest::TearDown();
    }

    void StartStandIn(const CStandInWebSocket::Script& script)
    {
        m_standIn.SetScript(script);
        m_standIn.Start();
        m_context.m_realTimePort = m_standIn.Port();
    }

    bool RunUntil(std::function<bool()> stopWhen)
    {
        CStopWhen callback(std::move(stopWhen));
        qbsync::CWebSocketConnection connection(m_base, m_context, callback, m_handler);
        return connection.Run(0);
    }

    qbsync::CSyncContext m_context;
    CStandInWebSocket m_standIn;
    CRecordingHandler m_handler;
};

TEST_F(MessagingChannelTest, FirstFrameAuthenticatesWithTheTokenOnTheShardPath)
{
    CStandInWebSocket::Script script;
    script.maxMessageEventId = 77;
    StartStandIn(script);
    EXPECT_TRUE(RunUntil([&] { return !m_handler.Seen().empty(); }));

    const auto connections = m_standIn.Connections();
    ASSERT_EQ(connections.size(), 1u);
    EXPECT_EQ(connections[0].path, "/shard/s5/id");
    EXPECT_EQ(connections[0].protocol, "default");
    EXPECT_EQ(connections[0].userAgent, "HVTS CL Windows/1");

    const auto frames = m_standIn.ReceivedFrames();
    ASSERT_FALSE(frames.empty());
    CBuffer first;
    first.Append(frames[0].data(), static_cast<UINT>(frames[0].size()));
    RealTimeRequest request;
    ASSERT_TRUE(qbsync::ReadStructFromBuffer(request, first));
    EXPECT_TRUE(request.__isset.realTimeAuthentication);
    EXPECT_FALSE(request.__isset.realTimePing);
    EXPECT_EQ(request.realTimeAuthentication.authenticationToken, kToken);
    ASSERT_TRUE(WaitUntil([&] { return !m_handler.Seen().empty(); }));
    EXPECT_EQ(m_handler.Seen()[0].authenticationResult.maxMessageEventId, 77);
}

// The frame as a decoder of its own reads it: Debian's Python Thrift over code
// generated from our IDL.
std::string DecodeWithPython(const std::string& frame)
{
    char folder[] = "/tmp/realtime-py-XXXXXX";
    if (!mkdtemp(folder))
        return "no folder";
    const std::string dir = folder;
    const std::string generate = "thrift -r --gen py -out " + dir + " " CORALINK_ORBIS_IDL_DIR "/Types.thrift";
    if (std::system(generate.c_str()) != 0)
        return "no python code";
    {
        std::ofstream out(dir + "/frame.bin", std::ios::binary);
        out << frame;
    }
    const std::string script = "import sys; sys.path.insert(0, '" + dir + "')\n"
        "from thrift.transport import TTransport\n"
        "from thrift.protocol import TBinaryProtocol\n"
        "from Types.ttypes import RealTimeRequest\n"
        "request = RealTimeRequest()\n"
        "request.read(TBinaryProtocol.TBinaryProtocol(TTransport.TMemoryBuffer(open('" + dir + "/frame.bin', 'rb').read())))\n"
        "print(request.realTimeAuthentication.authenticationToken, request.realTimePing is None)\n";
    {
        std::ofstream out(dir + "/decode.py");
        out << script;
    }
    std::string output;
    if (FILE* pipe = popen(("/usr/bin/python3 " + dir + "/decode.py 2>&1").c_str(), "r")) {
        char line[256];
        while (fgets(line, sizeof line, pipe))
            output += line;
        pclose(pipe);
    }
    std::system(("rm -rf " + dir).c_str());
    return output;
}

TEST_F(MessagingChannelTest, TheFirstFrameDecodesIndependentlyAsTheAuthenticationRequest)
{
    StartStandIn({});
    RunUntil([&] { return !m_handler.Seen().empty(); });
    const auto frames = m_standIn.ReceivedFrames();
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(DecodeWithPython(frames[0]), std::string(kToken) + " True\n");
}

TEST_F(MessagingChannelTest, PingsFollowThePingPeriodAndNeverWithoutOne)
{
    struct Case {
        std::optional<std::int16_t> period;
        int minimum;
        int maximum;
    };
    for (const Case& c : {Case{1, 2, 4}, Case{0, 0, 0}, Case{std::nullopt, 0, 0}}) {
        CStandInWebSocket standIn;
        CStandInWebSocket::Script script;
        script.pingFrequencySeconds = c.period;
        standIn.SetScript(script);
        standIn.Start();
        m_context.m_realTimePort = standIn.Port();
        const auto start = std::chrono::steady_clock::now();
        RunUntil([&] { return std::chrono::steady_clock::now() - start > std::chrono::milliseconds(3600); });
        EXPECT_GE(standIn.PingCount(), c.minimum) << (c.period ? *c.period : -1);
        EXPECT_LE(standIn.PingCount(), c.maximum) << (c.period ? *c.period : -1);
    }
}

TEST_F(MessagingChannelTest, AnAuthenticationReplyWithoutTheResultClosesTheConnection)
{
    CStandInWebSocket::Script script;
    script.answerAuthentication = false;
    StartStandIn(script);
    // The connection ends by itself; the guard only keeps a broken build from hanging.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(RunUntil([&] { return std::chrono::steady_clock::now() - start > std::chrono::seconds(20); }));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_TRUE(m_handler.Seen().empty());
    EXPECT_TRUE(WaitUntil([&] { return m_standIn.OpenConnections() == 0; }));
}

TEST_F(MessagingChannelTest, ANotificationLargerThanTheReceiveBufferIsAccepted)
{
    CStandInWebSocket::Script script;
    script.pingFrequencySeconds = 30;
    StartStandIn(script);
    RealTimeNotification push;
    quillbox::orbis::MessageSyncChunk chunk;
    quillbox::orbis::Message message;
    message.__set_body(std::string(5000, 'x'));
    chunk.__set_messages({message});
    chunk.__set_chunkHighEventId(78);
    push.messageNotification.__set_syncChunk(chunk);
    push.__isset.messageNotification = true;
    bool pushed = false;
    RunUntil([&] {
        if (!pushed && !m_handler.Seen().empty()) {
            m_standIn.Push(Encode(push));
            pushed = true;
        }
        return m_handler.Seen().size() >= 2;
    });
    ASSERT_TRUE(WaitUntil([&] { return m_handler.Seen().size() >= 2; }));
    EXPECT_EQ(m_handler.Seen()[1].messageNotification.syncChunk.messages.at(0).body.size(), 5000u);
}

TEST_F(MessagingChannelTest, WithoutATokenNothingIsSentAndTheConnectionCloses)
{
    qbsync::SetAuthTokenProvider(nullptr);
    StartStandIn({});
    EXPECT_FALSE(RunUntil([] { return true; }));
    EXPECT_TRUE(m_standIn.Connections().empty());
}

// Over TLS the peer must carry a certificate of the trusted authority for
// the channel's own name; anything else is refused before a frame is sent.
TEST_F(MessagingChannelTest, TlsSucceedsOnlyWithTheTrustedAuthoritysCertificateForTheHost)
{
    const std::string host = "ws.service.coralink.test";
    coralink::testing::CTestCertificateAuthority authority;
    coralink::testing::CTestCertificateAuthority otherAuthority("Other Test CA");
    struct Case {
        const char* name;
        coralink::testing::TestCertificate certificate;
        bool accepted;
    };
    const Case cases[] = {
        {"right name, trusted authority", authority.IssueServerCertificate(host), true},
        {"other name, trusted authority", authority.IssueServerCertificate("other.coralink.test"), false},
        {"right name, other authority", otherAuthority.IssueServerCertificate(host), false},
    };
    for (const Case& c : cases) {
        CStandInWebSocket standIn;
        standIn.SetScript({});
        standIn.Start(&c.certificate);
        coralink::testing::CHttpTestTrustScope trust(authority.CertificatePem(), {{host, 443, standIn.Port()}});
        m_context.SetRealTimeHost(host);
        m_context.m_realTimePort = 443;
        CRecordingHandler handler;
        CStopWhen callback([&] { return !handler.Seen().empty(); });
        qbsync::CWebSocketConnection connection(m_base, m_context, callback, handler);
        const auto start = std::chrono::steady_clock::now();
        connection.Run(0);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << c.name;
        EXPECT_EQ(standIn.ReceivedFrames().size(), c.accepted ? 1u : 0u) << c.name;
        EXPECT_EQ(handler.Seen().size(), c.accepted ? 1u : 0u) << c.name;
    }
}

// The channel's thread with the account's messaging state stored and a chat
// message `ageDays` old.
class WebSocketThreadRunTest : public MessagingChannelTest {
protected:
    void SetUp() override
    {
        MessagingChannelTest::SetUp();
        winx::SetConnectedStateOverride(true);
    }
    void TearDown() override
    {
        winx::SetConnectedStateOverride(std::nullopt);
        MessagingChannelTest::TearDown();
    }

    void StoreMessagingState(double ageDays)
    {
        qbsync::CSyncState state;
        state.__set_userMaxMessageEventId(5);
        ASSERT_TRUE(qbsync::SaveSyncState(&m_base, state, qbsync::kAccountSyncState));
        const std::string sql = "INSERT INTO message_attr (uid, sent_date) VALUES (9001, " +
                                std::to_string(GetCurrentUtcDate() - ageDays) + ")";
        ASSERT_EQ(sqlite3_exec(m_connection->GetHandle(), sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    }
    std::atomic<bool> m_switches{true};
    qbsync::CWebSocketThread m_thread{m_base, m_context, m_handler, [this] { return m_switches.load(); }};
};

TEST_F(WebSocketThreadRunTest, RunsOnlyWithBothSwitchesAndAChatMessageOfTheLastThirtyDays)
{
    EXPECT_FALSE(m_thread.MayRun()) << "no messaging state";
    StoreMessagingState(29);
    EXPECT_TRUE(m_thread.MayRun());
    m_switches = false;
    EXPECT_FALSE(m_thread.MayRun());
}

TEST_F(WebSocketThreadRunTest, ANewestMessageThirtyOneDaysOldNeverConnects)
{
    StoreMessagingState(31);
    StartStandIn({});
    ASSERT_TRUE(m_thread.Start());
    ASSERT_TRUE(WaitUntil([&] { return !m_thread.IsRunning(); }));
    EXPECT_EQ(m_thread.GetAttempts(), 0u);
    EXPECT_TRUE(m_standIn.Connections().empty());
}

TEST_F(WebSocketThreadRunTest, WithoutANetworkConnectionNoAttemptIsMade)
{
    StoreMessagingState(1);
    StartStandIn({});
    winx::SetConnectedStateOverride(false);
    ASSERT_TRUE(m_thread.Start());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(m_thread.IsRunning()) << "waiting for the next round";
    EXPECT_EQ(m_thread.GetAttempts(), 0u);
    EXPECT_TRUE(m_standIn.Connections().empty());
    m_thread.Stop();
}

TEST_F(WebSocketThreadRunTest, StoppingDuringABackOffWaitEndsTheThreadWithinASecond)
{
    StoreMessagingState(1);
    CStandInWebSocket::Script script;
    script.answerAuthentication = false;  // every session ends at once
    StartStandIn(script);
    ASSERT_TRUE(m_thread.Start());
    ASSERT_TRUE(WaitUntil([&] { return m_thread.GetAttempts() == 1 && m_standIn.OpenConnections() == 0 &&
                                       !m_standIn.Connections().empty(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // well inside the 15 s wait
    EXPECT_EQ(m_thread.GetAttempts(), 1u);
    const auto start = std::chrono::steady_clock::now();
    m_thread.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_FALSE(m_thread.IsRunning());
}

TEST_F(WebSocketThreadRunTest, TheControllerStartsTheThreadOnlyWithMessagingEnabled)
{
    Options options{Options::DefaultsOnlyTag{}};
    StoreMessagingState(1);
    StartStandIn({});
    options.EnableMessaging = 0;
    options.EnableMessagingWebSocket = 1;
    {
        qbsync::CWebSocketController controller(*CBaseController::Instance(), m_base, options, m_context, m_handler);
        controller.Restart();
        EXPECT_FALSE(controller.GetThread().IsRunning());
        EXPECT_EQ(controller.GetThread().GetAttempts(), 0u);
    }
    options.EnableMessaging = 1;
    qbsync::CWebSocketController controller(*CBaseController::Instance(), m_base, options, m_context, m_handler);
    controller.Restart();
    EXPECT_TRUE(WaitUntil([&] { return !m_standIn.Connections().empty(); }));
    EXPECT_TRUE(WaitUntil([&] { return !m_handler.Seen().empty(); }));
    controller.GetThread().Stop();
}

TEST(MessagingChannelEndpointTest, PlainWebSocketOnlyToLoopbackEverythingElseVerifiedTls)
{
    struct Case {
        const char* host;
        bool tls;
    };
    for (const Case& c : {Case{"127.0.0.1", false}, Case{"localhost", false}, Case{"::1", false},
                          Case{"ws.app.quillbox.com", true}, Case{"127.0.0.1.example.com", true},
                          Case{"10.0.0.1", true}}) {
        const qbsync::WebSocketEndpoint endpoint = qbsync::MakeWebSocketEndpoint(c.host, 443, "/ws");
        EXPECT_EQ(endpoint.tls, c.tls) << c.host;
        // Verification can never be loosened: only the TLS flag itself.
        EXPECT_EQ(endpoint.connectionFlags, c.tls ? LCCSCF_USE_SSL : 0) << c.host;
        EXPECT_EQ(endpoint.connectAddress, c.host);
    }
}

TEST(MessagingChannelEndpointTest, ATestRouteSendsTheSocketToLoopbackButKeepsTheName)
{
    coralink::testing::CHttpTestTrustScope trust("", {{"ws.service.coralink.test", 443, 4711}});
    const auto endpoint = qbsync::MakeWebSocketEndpoint("ws.service.coralink.test", 443, "/shard/s5/id");
    EXPECT_EQ(endpoint.host, "ws.service.coralink.test");
    EXPECT_EQ(endpoint.connectAddress, "127.0.0.1");
    EXPECT_EQ(endpoint.connectPort, 4711);
    EXPECT_TRUE(endpoint.tls);
    EXPECT_TRUE(qbsync::ProbeWebSocketHost(endpoint));
}

TEST(WebSocketThreadTest, BackOffGrowsPerTenShortAttemptsAndResetsAfterALongConnection)
{
    struct Case {
        unsigned attempts;
        DWORD durationMs;
        DWORD seconds;
    };
    for (const Case& c : {Case{0, 0, 15}, Case{9, 14999, 15}, Case{10, 0, 30}, Case{19, 0, 30}, Case{20, 0, 60},
                          Case{30, 0, 300}, Case{40, 0, 600}, Case{400, 0, 600}, Case{400, 20000, 15},
                          Case{1, 15000, 15}})
        EXPECT_EQ(qbsync::CWebSocketThread::BackOffSeconds(c.attempts, c.durationMs), c.seconds)
            << c.attempts << "/" << c.durationMs;
}

TEST(WebSocketClientTest, LibraryLogLinesLoseTheirLineEndAndShowControlCharacters)
{
    EXPECT_EQ(qbsync::EscapeLibraryLogLine("a\tb\rc\n"), CString(u"a\\tb\\rc"));
    EXPECT_EQ(qbsync::EscapeLibraryLogLine("x\b\f\n\n"), CString(u"x\\b\\f\\n"));
    EXPECT_TRUE(qbsync::EscapeLibraryLogLine("").IsEmpty());
    EXPECT_TRUE(qbsync::EscapeLibraryLogLine(nullptr).IsEmpty());
}

}  // namespace
