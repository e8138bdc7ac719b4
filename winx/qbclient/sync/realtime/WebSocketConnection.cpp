#include "qbclient/sync/realtime/WebSocketConnection.h"

#include "qbclient/sync/base/AuthTokenProvider.h"
#include "qbclient/sync/base/QBBaseNoteDatabase.h"
#include "qbclient/sync/base/SyncContext.h"
#include "qbclient/sync/base/SyncLog.h"

#include "qbclient/api/wire/StructBuffer.h"

#include "qbclient/store/notedb/QBBase.h"

#include "platform/Clock.h"

#include <cstring>

namespace qbsync {

using qbmessaging::WebSocketContextData;
using quillbox::orbis::RealTimeNotification;
using quillbox::orbis::RealTimeRequest;

CMessagingChannelProtocol::CMessagingChannelProtocol(IWebSocketProtocolCallback& owner, const CSyncContext& context)
    : m_owner(owner), m_context(context)
{
}

int CMessagingChannelProtocol::OnLWSClientConnectionError(WebSocketContextData*, lws*, void*, void* in, size_t)
{
    SyncLogDebug(u"CWebSocketProtocol::OnLWSClientConnectionError: \n");
    m_state = MessagingChannelState::ConnectionError;
    m_closed = true;
    if (m_context.m_messagingLogging)
        SyncLogError(u"WebSocket connection error");
    if (in && m_context.IsVerboseLogging())
        SyncLogDebug(u"* %S", static_cast<const char*>(in));
    return 0;
}

int CMessagingChannelProtocol::OnLWSClientEstablished(WebSocketContextData*, lws* connection, void*, void*, size_t)
{
    SyncLogDebug(u"CWebSocketProtocol::OnLWSClientEstablished: \n");
    m_closed = false;
    m_state = MessagingChannelState::Established;
    lws_callback_on_writable(connection);
    return 0;
}

int CMessagingChannelProtocol::OnLWSClosed(WebSocketContextData*, lws*, void*, void*, size_t)
{
    SyncLogDebug(u"CWebSocketProtocol::OnLWSClosed: \n");
    m_state = MessagingChannelState::Closed;
    m_closed = true;
    if (m_context.m_messagingLogging)
        SyncLogInfo(u"WebSocket connection closed");
    return 0;
}

int CMessagingChannelProtocol::OnLWSClientReceive(WebSocketContextData*, lws* connection, void*, void* in,
                                                  size_t length)
{
    SyncLogDebug(u"CWebSocketProtocol::OnLWSClientReceive: \n");
    m_lastActivity = GetTickCount();
    switch (m_assembler.Add(connection, in, length)) {
    case CWebSocketMessageAssembler::Result::Incomplete:
        return 0;
    case CWebSocketMessageAssembler::Result::TooLarge:
        SyncLogError(u"WebSocket RealTimeNotification deserialization failure (notification processing)");
        return -1;
    case CWebSocketMessageAssembler::Result::Complete:
        break;
    }
    const std::string message = m_assembler.Message();
    m_assembler.Clear();
    return ReceiveMessage(message);
}

int CMessagingChannelProtocol::ReceiveMessage(const std::string& bytes)
{
    RealTimeNotification notification;
    if (m_state == MessagingChannelState::AuthenticationSent) {
        if (!ParseRealTimeNotification(bytes.data(), bytes.size(), notification)) {
            SyncLogError(u"WebSocket RealTimeNotification deserialization failure (authentication request processing)");
            return -1;
        }
        if (!notification.__isset.authenticationResult) {
            SyncLogError(u"WebSocket RealTimeNotification missing authentication result");
            return -1;
        }
        const auto& result = notification.authenticationResult;
        m_pingFrequency = result.__isset.pingFrequencySeconds ? result.pingFrequencySeconds : 0;
        m_maxMessageEventId = result.__isset.maxMessageEventId ? result.maxMessageEventId : 0;
        if (m_context.m_messagingLogging) {
            SyncLogInfo(u"WebSocket connection authenticated");
            SyncLogInfo(u"* pingFrequencySeconds=%d", m_pingFrequency);
            SyncLogInfo(u"* maxMessageEventId=%I64u", static_cast<unsigned long long>(m_maxMessageEventId));
        }
        m_owner.OnNotification(notification);
        m_state = MessagingChannelState::Authenticated;
        return 0;
    }
    if (m_state == MessagingChannelState::Authenticated) {
        if (!ParseRealTimeNotification(bytes.data(), bytes.size(), notification)) {
            SyncLogError(u"WebSocket RealTimeNotification deserialization failure (notification processing)");
            return -1;
        }
        m_owner.OnNotification(notification);
    }
    return 0;
}

int CMessagingChannelProtocol::OnLWSClientReceivePong(WebSocketContextData*, lws*, void*, void*, size_t)
{
    SyncLogDebug(u"CWebSocketProtocol::OnLWSClientReceivePong: \n");
    m_lastActivity = GetTickCount();
    if (m_context.m_messagingLogging)
        SyncLogInfo(u"WebSocket pong frame received");
    return 0;
}

int CMessagingChannelProtocol::OnLWSClientWriteable(WebSocketContextData*, lws* connection, void*, void*, size_t)
{
    SyncLogDebug(u"CWebSocketProtocol::OnLWSClientWriteable: \n");
    if (m_state == MessagingChannelState::Established) {
        if (!RequestAuthentication(connection))
            return -1;
        m_state = MessagingChannelState::AuthenticationSent;
        return 0;
    }
    if (m_state != MessagingChannelState::Authenticated || !PingDue())
        return 0;
    RealTimeRequest request;
    request.__set_realTimePing(quillbox::orbis::RealTimePing());
    CBuffer buffer;
    if (!SerializeRealTimeRequest(request, buffer)) {
        SyncLogError(u"WebSocket RealTimeRequest serialization failure (ping)");
        return -1;
    }
    if (!WriteFrame(connection, buffer.GetData(), buffer.GetSize(), LWS_WRITE_BINARY))
        return -1;
    m_lastActivity = GetTickCount();
    return 0;
}

int CMessagingChannelProtocol::OnLWSOpenSslLoadExtraClientVerifyCerts(WebSocketContextData*, lws*, void*,
                                                                      void* user, size_t)
{
    SyncLogDebug(u"CWebSocketProtocol::OnLWSOpenSslLoadExtraClientVerifyCerts: \n");
    EnableSystemCertificateVerification(user, m_systemTrustStore);
    return 0;
}

int CMessagingChannelProtocol::OnLWSClientAppendHandshakeHeader(WebSocketContextData*, lws*, void*, void* in,
                                                                size_t length)
{
    SyncLogDebug(u"CWebSocketProtocol::OnLWSClientAppendHandshakeHeader: \n");
    if (!in)
        return 0;
    std::string agent = m_context.GetUserAgent();
    if (agent.empty())
        agent = kDefaultUserAgent;
    if (length < agent.size() + 14)
        return 0;
    auto** position = static_cast<char**>(in);
    const std::string line = "User-Agent: " + agent + "\r\n";
    std::memcpy(*position, line.data(), line.size());
    *position += line.size();
    return 0;
}

int CMessagingChannelProtocol::OnLWSProtocolInit(WebSocketContextData*, lws*, void*, void*, size_t)
{
    SyncLogDebug(u"CWebSocketProtocol::OnLWSProtocolInit: \n");
    m_state = MessagingChannelState::Initialised;
    return 0;
}

int CMessagingChannelProtocol::OnLWSProtocolDestroy(WebSocketContextData*, lws*, void*, void*, size_t)
{
    SyncLogDebug(u"CWebSocketProtocol::OnLWSProtocolDestroy: \n");
    m_state = MessagingChannelState::None;
    return 0;
}

bool CMessagingChannelProtocol::PingDue() const
{
    return m_pingFrequency != 0 &&
           GetTickCount() - m_lastActivity >= static_cast<DWORD>(m_pingFrequency) * 1000;
}

bool CMessagingChannelProtocol::RequestPingIfDue(lws* connection)
{
    if (m_state == MessagingChannelState::Authenticated && PingDue() && connection)
        lws_callback_on_writable(connection);
    return true;
}

bool CMessagingChannelProtocol::RequestAuthentication(lws* connection)
{
    std::string token;
    m_owner.GetAuthToken(token);
    if (token.empty()) {
        SyncLogError(u"WebSocket RequestAuthentication is missing authentication token");
        return false;
    }
    quillbox::orbis::RealTimeAuthentication authentication;
    authentication.__set_authenticationToken(token);
    RealTimeRequest request;
    request.__set_realTimeAuthentication(authentication);
    CBuffer buffer;
    if (!SerializeRealTimeRequest(request, buffer)) {
        SyncLogError(u"WebSocket RealTimeRequest serialization failure (authentication)");
        return false;
    }
    return WriteFrame(connection, buffer.GetData(), buffer.GetSize(), LWS_WRITE_BINARY);
}

bool CMessagingChannelProtocol::ParseRealTimeNotification(const void* bytes, size_t length,
                                                          RealTimeNotification& notification)
{
    notification = RealTimeNotification();
    CBuffer buffer;
    if (!buffer.Append(bytes, length))
        return false;
    return ReadStructFromBuffer(notification, buffer);
}

bool CMessagingChannelProtocol::SerializeRealTimeRequest(const RealTimeRequest& request, CBuffer& buffer)
{
    return WriteStructToBuffer(request, buffer);
}

CWebSocketConnection::CWebSocketConnection(CQBBase& base, CSyncContext& context,
                                           IWebSocketConnectionCallback& callback,
                                           qbmessaging::INotificationHandler& handler)
    : m_base(base), m_context(context), m_callback(callback), m_notifications(handler, base)
{
}

WebSocketEndpoint CWebSocketConnection::MessagingEndpoint(CQBBase& base, const CSyncContext& context)
{
    const CString shard = base.GetText(base.GetBaseItemUid(), base.Aid(AttrDict::SYNC_SHARDID));
    return MakeWebSocketEndpoint(context.GetRealTimeHost(), context.m_realTimePort.load(),
                                 "/shard/" + shard.ToUtf8() + "/id");
}

void CWebSocketConnection::GetAuthToken(std::string& token)
{
    const auto provider = GetAuthTokenProvider();
    token = provider ? provider->GetAccountAuthToken() : std::string();
}

void CWebSocketConnection::OnNotification(const RealTimeNotification& notification)
{
    m_notifications.OnNotification(notification);
}

class CWebSocketConnection::CSession : public IWebSocketSession {
public:
    CSession(CWebSocketConnection& owner, CMessagingChannelProtocol& protocol) : m_owner(owner), m_protocol(protocol)
    {
    }
    void OnSessionStarted() override { m_owner.m_callback.OnWebSocketConnectionStarted(); }
    void OnSessionStopped() override { m_owner.m_callback.OnWebSocketConnectionStopped(); }
    bool IsSessionClosed() const override { return m_protocol.IsClosed(); }
    bool BeforeService(lws* connection) override
    {
        if (!m_owner.m_base.IsOpen())
            return false;
        bool stop = false;
        m_owner.m_callback.IsStopRequested(stop);
        return !stop && m_protocol.RequestPingIfDue(connection);
    }

private:
    CWebSocketConnection& m_owner;
    CMessagingChannelProtocol& m_protocol;
};

bool CWebSocketConnection::Run(DWORD /*serviceTimeoutMs*/)
{
    RouteLibraryLog(false);
    if (!m_base.IsOpen())
        return false;
    const auto provider = GetAuthTokenProvider();
    CQBBaseNoteDatabase database(m_base);
    if (!provider || !provider->EnsureAuthenticated(&database))
        return false;

    CMessagingChannelProtocol protocol(*this, m_context);
    const lws_protocols protocols[] = {
        {CMessagingChannelProtocol::kProtocolName, &qbmessaging::WebSocketCallback, 0,
         CMessagingChannelProtocol::kReceiveBufferSize, 0, &protocol, 0},
        {nullptr, nullptr, 0, 0, 0, nullptr, 0},
    };
    qbmessaging::WebSocketContextData holder;
    holder.defaultProtocol = &protocol;
    CWebSocketClientContext context(protocols, &holder);
    protocol.SetSystemTrustStore(!context.HasTestAnchor());
    if (!context.Get() || (holder.context && holder.context != context.Get()))
        return false;

    CSession session(*this, protocol);
    return RunWebSocketSession(context, MessagingEndpoint(m_base, m_context), CMessagingChannelProtocol::kProtocolName,
                               m_context.IsVerboseLogging(), session);
}

}  // namespace qbsync
