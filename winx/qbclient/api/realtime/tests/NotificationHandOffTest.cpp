// The hand-off of real-time notifications to the messaging handler: order,
// copies, the worker's idle end (on a test clock), the note database's
// closing, and the split of the WebSocket library's callback reasons.

#include "qbclient/api/realtime/NotificationHandOff.h"
#include "qbclient/api/realtime/WebSocketProtocol.h"

#include "qbclient/store/tests/AttrTablesFixture.h"

#include "platform/Clock.h"

#include "testing/Waits.h"

#include <gtest/gtest.h>

#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using coralink::testing::WaitUntil;
using quillbox::orbis::RealTimeNotification;

RealTimeNotification Ping(int64_t id)
{
    RealTimeNotification notification;
    quillbox::orbis::MessageNotification message;
    quillbox::orbis::MessageSyncChunk chunk;
    chunk.__set_chunkHighEventId(id);
    message.__set_syncChunk(chunk);
    notification.__set_messageNotification(message);
    return notification;
}

class CRecordingHandler : public qbmessaging::INotificationHandler {
public:
    void HandleNotification(const RealTimeNotification& notification) override
    {
        if (throwNext.exchange(false))
            throw std::runtime_error("handler failed");
        std::lock_guard<std::mutex> guard(lock);
        seen.push_back(static_cast<int>(notification.messageNotification.syncChunk.chunkHighEventId));
        threadNames.push_back(winx::GetCurrentThreadName().ToUtf8());
    }
    std::vector<int> Seen()
    {
        std::lock_guard<std::mutex> guard(lock);
        return seen;
    }
    std::atomic<bool> throwNext{false};
    std::mutex lock;
    std::vector<int> seen;
    std::vector<std::string> threadNames;
};

class NotificationHandOffTest : public attrtest::CAttrTablesTest {
protected:
    CRecordingHandler handler;
};

TEST_F(NotificationHandOffTest, NotificationsReachTheHandlerInOrderAsCopiesOnTheNamedWorker)
{
    qbmessaging::CNotificationHandOff handOff(handler, m_base);
    {
        RealTimeNotification first = Ping(1);
        handOff.OnNotification(first);
    }  // the caller's value may go at once
    handOff.OnNotification(Ping(2));
    ASSERT_TRUE(WaitUntil([&] { return handler.Seen().size() == 2; }));
    EXPECT_EQ(handler.Seen(), (std::vector<int>{1, 2}));
    EXPECT_EQ(handler.threadNames.front(), "messageNotificationsThread");
}

TEST_F(NotificationHandOffTest, WorkerEndsAfterFifteenIdleSecondsAndTheNextNotificationStartsAnother)
{
    winx::CManualClock clock;
    winx::CClockOverride useClock(clock);
    qbmessaging::CNotificationHandOff handOff(handler, m_base);
    handOff.OnNotification(Ping(1));
    ASSERT_TRUE(WaitUntil([&] { return handler.Seen().size() == 1; }));
    clock.Advance(qbmessaging::CNotificationHandOff::kIdleEndMs);
    coralink::testing::GiveOtherThreadsAChance();
    EXPECT_TRUE(handOff.IsWorkerRunning());  // 15000 ms exactly is not yet idle
    clock.Advance(1);
    ASSERT_TRUE(WaitUntil([&] { return !handOff.IsWorkerRunning(); }));
    handOff.OnNotification(Ping(2));
    ASSERT_TRUE(WaitUntil([&] { return handler.Seen().size() == 2; }));
}

TEST_F(NotificationHandOffTest, HandlerExceptionEndsTheWorkerAndTheNextHandOffRestartsIt)
{
    qbmessaging::CNotificationHandOff handOff(handler, m_base);
    handler.throwNext = true;
    handOff.OnNotification(Ping(1));
    ASSERT_TRUE(WaitUntil([&] { return !handOff.IsWorkerRunning(); }));
    handOff.OnNotification(Ping(2));
    ASSERT_TRUE(WaitUntil([&] { return handler.Seen().size() == 1; }));
    EXPECT_EQ(handler.Seen(), (std::vector<int>{2}));
}

TEST_F(NotificationHandOffTest, NotificationAfterTheDatabaseClosedStaysQueued)
{
    qbmessaging::CNotificationHandOff handOff(handler, m_base);
    CloseDatabase();
    handOff.OnNotification(Ping(1));
    ASSERT_TRUE(WaitUntil([&] { return !handOff.IsWorkerRunning(); }));
    EXPECT_TRUE(handler.Seen().empty());
    EXPECT_EQ(handOff.GetQueuedCount(), 1u);
    Open(0);
}

// Records which operation a reason reached.
class CRecordingProtocol : public qbmessaging::CWebSocketProtocol {
public:
    std::string reached;
#define QB_RECORD(name)                                                              \
    int name(qbmessaging::WebSocketContextData*, lws*, void*, void*, size_t) override \
    {                                                                                \
        reached = #name;                                                             \
        return 7;                                                                    \
    }
    QB_RECORD(OnLWSClientConnectionError)
    QB_RECORD(OnLWSClientEstablished)
    QB_RECORD(OnLWSClosed)
    QB_RECORD(OnLWSClientReceive)
    QB_RECORD(OnLWSClientReceivePong)
    QB_RECORD(OnLWSClientWriteable)
    QB_RECORD(OnLWSOpenSslLoadExtraClientVerifyCerts)
    QB_RECORD(OnLWSClientAppendHandshakeHeader)
    QB_RECORD(OnLWSProtocolInit)
    QB_RECORD(OnLWSProtocolDestroy)
#undef QB_RECORD
};

TEST(WebSocketDispatch, EachReasonReachesItsOperationAndOthersReachNothing)
{
    const struct {
        lws_callback_reasons reason;
        const char* operation;
    } cases[] = {
        {LWS_CALLBACK_CLIENT_CONNECTION_ERROR, "OnLWSClientConnectionError"},
        {LWS_CALLBACK_CLIENT_ESTABLISHED, "OnLWSClientEstablished"},
        {LWS_CALLBACK_CLOSED, "OnLWSClosed"},
        {LWS_CALLBACK_CLIENT_RECEIVE, "OnLWSClientReceive"},
        {LWS_CALLBACK_CLIENT_RECEIVE_PONG, "OnLWSClientReceivePong"},
        {LWS_CALLBACK_CLIENT_WRITEABLE, "OnLWSClientWriteable"},
        {LWS_CALLBACK_OPENSSL_LOAD_EXTRA_CLIENT_VERIFY_CERTS, "OnLWSOpenSslLoadExtraClientVerifyCerts"},
        {LWS_CALLBACK_CLIENT_APPEND_HANDSHAKE_HEADER, "OnLWSClientAppendHandshakeHeader"},
        {LWS_CALLBACK_PROTOCOL_INIT, "OnLWSProtocolInit"},
        {LWS_CALLBACK_PROTOCOL_DESTROY, "OnLWSProtocolDestroy"},
        {LWS_CALLBACK_CLOSED_HTTP, ""},
        {LWS_CALLBACK_ESTABLISHED, ""},
        {LWS_CALLBACK_RECEIVE, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        CRecordingProtocol protocol;
        const int result = protocol.DispatchCallback(c.reason, nullptr, nullptr, nullptr, nullptr, 0);
        EXPECT_EQ(protocol.reached, c.operation);
        EXPECT_EQ(result, *c.operation ? 7 : 0);
    }
}

TEST(WebSocketDispatch, CallbackWithoutConnectionOrHandlerAnswersZero)
{
    EXPECT_EQ(qbmessaging::WebSocketCallback(nullptr, LWS_CALLBACK_CLIENT_RECEIVE, nullptr, nullptr, 0), 0);
}

}  // namespace
