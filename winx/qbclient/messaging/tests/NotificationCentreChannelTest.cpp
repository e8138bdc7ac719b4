// The notification centre's push channel against the stand-in's "/ws"
// endpoint on the test clock: handshake lines, heartbeats, the silence
// limit, parsing of received items, what the log may hold, and when the
// channel is allowed to run.

#include "qbclient/messaging/MyMessageWebSocket.h"

#include "qbclient/sync/base/SyncContext.h"
#include "qbclient/sync/base/tests/SyncLogLines.h"
#include "qbclient/sync/realtime/tests/FixedTokenProvider.h"

#include "qbclient/app/base/options/Options.h"

#include "qbclient/store/tests/AttrTablesFixture.h"

#include "platform/Clock.h"

#include "testing/Waits.h"
#include "testing/service/StandInWebSocket.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

namespace {

using coralink::testing::CStandInWebSocket;
using coralink::testing::WaitUntil;

class CRecordingDispatcher : public IMyMessageWebSocketDispatcher {
public:
    void Submit(const MyMessageItem& item) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_items.push_back(item);
    }
    bool HasOutgoing() const override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return !m_outgoing.empty();
    }
    std::vector<std::string> TakeOutgoing() override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return std::exchange(m_outgoing, {});
    }
    void Queue(const std::string& text)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_outgoing.push_back(text);
    }
    std::vector<MyMessageItem> Items() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_items;
    }

private:
    mutable std::mutex m_lock;
    std::vector<MyMessageItem> m_items;
    std::vector<std::string> m_outgoing;
};

// Paces each round by real time and moves the test clock on by `stepMs`.
class CClockStepper : public IMyMessageWebSocketConnectionCallback {
public:
    CClockStepper(winx::CManualClock& clock, DWORD stepMs, std::function<bool()> stopWhen)
        : m_clock(clock), m_stepMs(stepMs), m_stopWhen(std::move(stopWhen))
    {
    }
    void OnWebSocketConnectionStarted() override {}
    void OnWebSocketConnectionStopped() override {}
    void ShouldStopWebSocketConnection(bool& stop) override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        m_clock.Advance(m_stepMs);
        stop = m_stopWhen();
    }

private:
    winx::CManualClock& m_clock;
    DWORD m_stepMs;
    std::function<bool()> m_stopWhen;
};

int CountFrames(const std::vector<std::string>& frames, const std::string& text)
{
    return static_cast<int>(std::count(frames.begin(), frames.end(), text));
}

class NotificationCentreChannelTest : public attrtest::CAttrTablesTest {
protected:
    void SetUp() override
    {
        CAttrTablesTest::SetUp();
        qbsync::SetAuthTokenProvider(std::make_shared<realtimetest::CFixedTokenProvider>());
        m_standIn.SetScript({});
        m_standIn.Start();
        m_context.m_realTimePort = m_standIn.Port();
    }
    void TearDown() override
    {
        qbsync::SetAuthTokenProvider(nullptr);
        CAttrTablesTest::TearDown();
    }

    bool Run(DWORD stepMs, std::function<bool()> stopWhen)
    {
        CClockStepper callback(m_clock, stepMs, std::move(stopWhen));
        CMyMessageWebSocketConnection connection(m_base, m_context, callback, m_dispatcher, CString(u"127.0.0.1"));
        return connection.Run();
    }

    winx::CManualClock m_clock;
    winx::CClockOverride m_useClock{m_clock};
    qbsync::CSyncContext m_context;
    CStandInWebSocket m_standIn;
    CRecordingDispatcher m_dispatcher;
};

TEST_F(NotificationCentreChannelTest, HandshakeCarriesUserTokenAndDeviceAndNoLogHoldsTheToken)
{
    syncbasetest::CSyncLogLines log;
    m_context.SetVerboseLogging(true);
    EXPECT_TRUE(Run(100, [&] { return !m_standIn.ReceivedFrames().empty(); }));
    const auto connections = m_standIn.Connections();
    ASSERT_EQ(connections.size(), 1u);
    EXPECT_EQ(connections[0].path, "/ws");
    EXPECT_EQ(connections[0].protocol, "default");
    EXPECT_EQ(connections[0].userId, "42");
    EXPECT_EQ(connections[0].token, realtimetest::kToken);
    EXPECT_EQ(connections[0].deviceId.size(), 32u);
    for (const auto& line : log.Lines())
        EXPECT_EQ(line.text.find(realtimetest::kToken), std::string::npos) << line.text;
}

TEST_F(NotificationCentreChannelTest, HandshakeLinesAreAllOrNothing)
{
    const std::string lines = CMyMessageWebSocketConnection::HandshakeLines(42, "tok", CString(u"12345"));
    // The MD5 of "12345" as UTF-16LE bytes.
    EXPECT_EQ(lines, "userId: 42\r\ntoken: tok\r\ndeviceId: c31ac605793f580b386c0fb53f1b9775\r\n");
    CClockStepper callback(m_clock, 0, [] { return true; });
    CMyMessageWebSocketConnection connection(m_base, m_context, callback, m_dispatcher, CString());
    CMyMessageWebSocketProtocol protocol(connection, m_context, m_dispatcher, lines);
    for (const size_t room : {lines.size() - 1, lines.size(), lines.size() + 20}) {
        std::string header(room, '.');
        char* position = header.data();
        EXPECT_EQ(protocol.OnLWSClientAppendHandshakeHeader(nullptr, nullptr, nullptr, &position, room), 0);
        const size_t written = static_cast<size_t>(position - header.data());
        EXPECT_EQ(written, room >= lines.size() ? lines.size() : 0u) << room;
    }
}

TEST_F(NotificationCentreChannelTest, HeartbeatsEveryTenSecondsAndTwentySilentSecondsEndTheRun)
{
    const std::uint64_t start = m_clock.TickCount64();
    // The service stays silent: the run ends by itself.
    EXPECT_TRUE(Run(500, [&] { return m_clock.TickCount64() - start > 60000; }));
    const std::uint64_t elapsed = m_clock.TickCount64() - start;
    EXPECT_GT(elapsed, 20000u);
    EXPECT_LT(elapsed, 25000u);
    const auto frames = m_standIn.ReceivedFrames();
    EXPECT_GE(CountFrames(frames, "{\"type\":-1}"), 2);
    EXPECT_LE(CountFrames(frames, "{\"type\":-1}"), 3);
    EXPECT_EQ(CountFrames(frames, "{\"type\":-1}"), static_cast<int>(frames.size()));
}

TEST_F(NotificationCentreChannelTest, ReceivedItemsReachTheDispatcherAndQueuedTextsGoOut)
{
    bool pushed = false;
    Run(100, [&] {
        if (!pushed && !m_standIn.ReceivedFrames().empty()) {
            m_standIn.PushText("{\"type\":-1}");
            m_standIn.PushText("not json");
            m_standIn.PushText(
                "{\"id\":\"n1\",\"type\":2,\"data\":{\"msgType\":1,\"senderId\":7,\"title\":\"T\","
                "\"content\":\"Join?\",\"time\":1767225600000,\"url\":\"https://x.test/\",\"read\":\"no\"}}");
            m_dispatcher.Queue("{\"ack\":1}");
            pushed = true;
        }
        return !m_dispatcher.Items().empty() && CountFrames(m_standIn.ReceivedFrames(), "{\"ack\":1}") == 1;
    });
    const auto items = m_dispatcher.Items();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].id, CString(u"n1"));
    EXPECT_EQ(items[0].notifyType, 2);
    EXPECT_EQ(items[0].msgType, 1);
    EXPECT_EQ(items[0].senderId, 7u);
    EXPECT_EQ(items[0].content, CString(u"Join?"));
    EXPECT_EQ(items[0].time, 1767225600000);
    EXPECT_EQ(items[0].read, 0) << "a member of another type keeps the default";
    EXPECT_EQ(items[0].clientActionType, -1);
    EXPECT_EQ(items[0].dataKeys.size(), 7u);
    EXPECT_EQ(items[0].timeText.GetLength(), 16);
}

TEST(MyMessageItemTest, OnlyObjectsWithADataObjectBecomeItems)
{
    MyMessageItem item;
    for (const char* text : {"{\"type\":-1}", "[1]", "{\"data\":3}", "{\"data\":{", "", "{\"data\":[]}"})
        EXPECT_FALSE(ParseMyMessageItem(text, item)) << text;
    EXPECT_TRUE(ParseMyMessageItem("{\"data\":{}}", item));
    EXPECT_EQ(item.notifyType, -1);
    EXPECT_EQ(item.time, -1);
}

TEST(NotificationCentreThreadTest, ShortRunsWaitFifteenSecondsLongerOnesFive)
{
    EXPECT_EQ(CMyMessageWebSocketThread::ReconnectSeconds(0), 15u);
    EXPECT_EQ(CMyMessageWebSocketThread::ReconnectSeconds(3000), 15u);
    EXPECT_EQ(CMyMessageWebSocketThread::ReconnectSeconds(14999), 15u);
    EXPECT_EQ(CMyMessageWebSocketThread::ReconnectSeconds(15000), 5u);
    EXPECT_EQ(CMyMessageWebSocketThread::ReconnectSeconds(60000), 5u);
}

TEST(NotificationCentreEndpointTest, TheHostSettingWinsOverTheServiceHost)
{
    qbsync::CSyncContext context;
    context.SetHost("app.example.test");
    EXPECT_EQ(CMyMessageWebSocketConnection::Endpoint(context, CString()).host, "wss.app.example.test");
    EXPECT_EQ(CMyMessageWebSocketConnection::Endpoint(context, CString(u"push.example.test")).host,
              "push.example.test");
    EXPECT_EQ(CMyMessageWebSocketConnection::Endpoint(context, CString()).path, "/ws");
    EXPECT_EQ(CMyMessageWebSocketConnection::Endpoint(context, CString()).port, 443);
}

TEST(NotificationCentreControllerTest, OutsideTheLocalEditionProfileTheChannelIsNotAllowed)
{
    Options options{Options::DefaultsOnlyTag{}};
    options.EnableMyMessageMessaging = 1;
    EXPECT_FALSE(CMyMessageWebSocketController::IsAllowed(options));
}

}  // namespace
