#pragma once
// One session of the messaging push channel: a WebSocket to
// "ws." + the service host (a setting) at /shard/<shard id>/id, on which the
// client authenticates with its token, learns the ping period and the
// service's newest message event, and then receives message notifications
// as binary Thrift frames. Notifications go to the messaging handler on the
// hand-off's worker ("messageNotificationsThread"), never on this thread.
//
// Session states: 0 none, 1 protocol initialised, 2 established,
// 3 authentication sent, 4 authenticated, 5 closed, 6 connection error.

#include "qbclient/sync/realtime/WebSocketClient.h"

#include "qbclient/api/realtime/NotificationHandOff.h"
#include "qbclient/api/realtime/WebSocketProtocol.h"

#include "qbclient/api/orbis/Types_types.h"

#include "platform/Types.h"

#include <string>

class CQBBase;

namespace qbsync {

class CSyncContext;

// What a connection needs from the thread that runs it.
class IWebSocketConnectionCallback {
public:
    virtual void OnWebSocketConnectionStarted() = 0;
    virtual void OnWebSocketConnectionStopped() = 0;
    // Called once per service round; paces it (about 50 ms) and sets `stop`
    // when the runner wants the connection to end.
    virtual void IsStopRequested(bool& stop) = 0;

protected:
    ~IWebSocketConnectionCallback() = default;
};

// What the protocol needs from its connection.
class IWebSocketProtocolCallback {
public:
    virtual void GetAuthToken(std::string& token) = 0;
    virtual void OnNotification(const quillbox::orbis::RealTimeNotification& notification) = 0;

protected:
    ~IWebSocketProtocolCallback() = default;
};

enum class MessagingChannelState : int {
    None = 0,
    Initialised = 1,
    Established = 2,
    AuthenticationSent = 3,
    Authenticated = 4,
    Closed = 5,
    ConnectionError = 6,
};

class CMessagingChannelProtocol : public qbmessaging::CWebSocketProtocol {
public:
    static constexpr const char* kProtocolName = "default";
    static constexpr size_t kReceiveBufferSize = 4096;
    static constexpr const char* kDefaultUserAgent = "HVTS CL Windows/1";

    CMessagingChannelProtocol(IWebSocketProtocolCallback& owner, const CSyncContext& context);

    int OnLWSClientConnectionError(qbmessaging::WebSocketContextData*, lws*, void*, void*, size_t) override;
    int OnLWSClientEstablished(qbmessaging::WebSocketContextData*, lws*, void*, void*, size_t) override;
    int OnLWSClosed(qbmessaging::WebSocketContextData*, lws*, void*, void*, size_t) override;
    int OnLWSClientReceive(qbmessaging::WebSocketContextData*, lws*, void*, void*, size_t) override;
    int OnLWSClientReceivePong(qbmessaging::WebSocketContextData*, lws*, void*, void*, size_t) override;
    int OnLWSClientWriteable(qbmessaging::WebSocketContextData*, lws*, void*, void*, size_t) override;
    int OnLWSOpenSslLoadExtraClientVerifyCerts(qbmessaging::WebSocketContextData*, lws*, void*, void*,
                                               size_t) override;
    int OnLWSClientAppendHandshakeHeader(qbmessaging::WebSocketContextData*, lws*, void*, void*, size_t) override;
    int OnLWSProtocolInit(qbmessaging::WebSocketContextData*, lws*, void*, void*, size_t) override;
    int OnLWSProtocolDestroy(qbmessaging::WebSocketContextData*, lws*, void*, void*, size_t) override;

    // Asks for a write opportunity when a ping is due.
    bool RequestPingIfDue(lws* connection);

    MessagingChannelState GetState() const { return m_state; }
    bool IsClosed() const { return m_closed; }
    int GetPingFrequency() const { return m_pingFrequency; }
    // The library's system trust store is used unless the tests' anchor
    // replaces it.
    void SetSystemTrustStore(bool use) { m_systemTrustStore = use; }

    static bool ParseRealTimeNotification(const void* bytes, size_t length,
                                          quillbox::orbis::RealTimeNotification& notification);
    static bool SerializeRealTimeRequest(const quillbox::orbis::RealTimeRequest& request, CBuffer& buffer);

private:
    bool RequestAuthentication(lws* connection);
    bool PingDue() const;
    int ReceiveMessage(const std::string& bytes);

    IWebSocketProtocolCallback& m_owner;
    const CSyncContext& m_context;
    CWebSocketMessageAssembler m_assembler;
    MessagingChannelState m_state = MessagingChannelState::None;
    bool m_closed = false;
    bool m_systemTrustStore = true;
    DWORD m_lastActivity = 0;
    int m_pingFrequency = 0;
    std::int64_t m_maxMessageEventId = 0;
};

class CWebSocketConnection : public IWebSocketProtocolCallback {
public:
    // None is owned; all outlive the connection.
    CWebSocketConnection(CQBBase& base, CSyncContext& context, IWebSocketConnectionCallback& callback,
                         qbmessaging::INotificationHandler& handler);
    // Stops the notifications worker; what it still queued is dropped.
    ~CWebSocketConnection() = default;

    // Runs one session on the calling thread; true when a connection was
    // made (whatever ended it), false when nothing could be set up.
    bool Run(DWORD serviceTimeoutMs);

    void GetAuthToken(std::string& token) override;
    void OnNotification(const quillbox::orbis::RealTimeNotification& notification) override;

    // The endpoint of the account's shard: "ws." + the service host (or the
    // host setting), port setting, /shard/<id>/id.
    static WebSocketEndpoint MessagingEndpoint(CQBBase& base, const CSyncContext& context);

private:
    class CSession;

    CQBBase& m_base;
    CSyncContext& m_context;
    IWebSocketConnectionCallback& m_callback;
    qbmessaging::CNotificationHandOff m_notifications;
};

}  // namespace qbsync
