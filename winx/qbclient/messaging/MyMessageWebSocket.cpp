#include "qbclient/messaging/MyMessageWebSocket.h"

#include "qbclient/sync/base/AuthTokenProvider.h"
#include "qbclient/sync/base/QBBaseNoteDatabase.h"
#include "qbclient/sync/base/SyncContext.h"
#include "qbclient/sync/base/SyncLog.h"

#include "qbclient/api/orbis/Types_types.h"

#include "qbclient/app/base/identity/BootstrapProfile.h"
#include "qbclient/app/base/identity/Context.h"
#include "qbclient/app/base/options/Options.h"

#include "qbclient/core/crypto/Md5.h"

#include "qbclient/store/notedb/QBBase.h"

#include "platform/Clock.h"
#include "platform/Network.h"
#include "platform/Thread.h"
#include "platform/Unicode.h"

#include <algorithm>
#include <cctype>
#include <cstring>

using qbmessaging::WebSocketContextData;

CMyMessageWebSocketProtocol::CMyMessageWebSocketProtocol(IMyMessageWebSocketProtocolCallback& connection,
                                                         const qbsync::CSyncContext& context,
                                                         IMyMessageWebSocketDispatcher& dispatcher,
                                                         std::string handshake)
    : m_connection(connection),
      m_context(context),
      m_dispatcher(dispatcher),
      m_handshake(std::move(handshake)),
      m_lastReceive(GetTickCount())
{
}

int CMyMessageWebSocketProtocol::OnLWSClientConnectionError(WebSocketContextData*, lws*, void*, void*, size_t)
{
    qbsync::SyncLogDebug(u"CMyMessageWebSocketProtocol::OnLWSClientConnectionError: \n");
    m_state = MyMessageChannelState::ConnectionError;
    m_closed = true;
    if (m_context.m_messagingLogging)
        qbsync::SyncLogError(u"MyMessageWebSocket connection error");
    return 0;
}

int CMyMessageWebSocketProtocol::OnLWSClientEstablished(WebSocketContextData*, lws* connection, void*, void*,
                                                        size_t)
{
    qbsync::SyncLogDebug(u"CMyMessageWebSocketProtocol::OnLWSClientEstablished: \n");
    m_closed = false;
    m_state = MyMessageChannelState::Established;
    lws_callback_on_writable(connection);
    return 0;
}

int CMyMessageWebSocketProtocol::OnLWSClosed(WebSocketContextData*, lws*, void*, void*, size_t)
{
    qbsync::SyncLogDebug(u"CMyMessageWebSocketProtocol::OnLWSClosed: \n");
    m_state = MyMessageChannelState::Closed;
    m_closed = true;
    if (m_context.m_messagingLogging)
        qbsync::SyncLogInfo(u"MyMessageWebSocket connection closed");
    return 0;
}

int CMyMessageWebSocketProtocol::OnLWSClientReceive(WebSocketContextData*, lws* connection, void*, void* in,
                                                    size_t length)
{
    m_lastReceive = GetTickCount();
    switch (m_assembler.Add(connection, in, length)) {
    case qbsync::CWebSocketMessageAssembler::Result::Incomplete:
        return 0;
    case qbsync::CWebSocketMessageAssembler::Result::TooLarge:
        qbsync::SyncLogDebug(u"CMyMessage recv :%s\n", u"(message over the size limit)");
        return 0;
    case qbsync::CWebSocketMessageAssembler::Result::Complete:
        break;
    }
    const std::string text = m_assembler.Message();
    m_assembler.Clear();
    // Notifications carry titles and contents: in full only when asked for.
    if (m_context.m_messagingLogging) {
        qbsync::SyncLogDebug(u"CMyMessage recv :%s\n", winx::Utf8ToUtf16(text).c_str());
    } else {
        const std::u16string size = winx::Utf8ToUtf16("(" + std::to_string(text.size()) + " bytes)");
        qbsync::SyncLogDebug(u"CMyMessage recv :%s\n", size.c_str());
    }
    if (m_state != MyMessageChannelState::Running)
        return 0;
    MyMessageItem item;
    if (ParseMyMessageItem(text, item))
        m_connection.OnProtocolMessage(item);
    return 0;
}

bool CMyMessageWebSocketProtocol::HeartbeatDue() const
{
    return m_state == MyMessageChannelState::Running && GetTickCount() - m_lastWrite >= kHeartbeatSeconds * 1000;
}

int CMyMessageWebSocketProtocol::OnLWSClientWriteable(WebSocketContextData*, lws* connection, void*, void*, size_t)
{
    qbsync::SyncLogDebug(u"CMyMessageWebSocketProtocol::OnLWSClientWriteable: \n");
    if (m_state == MyMessageChannelState::Established) {
        m_state = MyMessageChannelState::Running;
        return 0;
    }
    if (m_state != MyMessageChannelState::Running)
        return 0;
    if (HeartbeatDue()) {
        if (!qbsync::WriteFrame(connection, kHeartbeat, std::strlen(kHeartbeat), LWS_WRITE_TEXT))
            return -1;
        m_lastWrite = GetTickCount();
    }
    // A queued text that cannot be written is not tried again.
    for (const std::string& text : m_dispatcher.TakeOutgoing())
        qbsync::WriteFrame(connection, text.data(), text.size(), LWS_WRITE_TEXT);
    return 0;
}

int CMyMessageWebSocketProtocol::OnLWSOpenSslLoadExtraClientVerifyCerts(WebSocketContextData*, lws*, void*,
                                                                        void* user, size_t)
{
    qbsync::SyncLogDebug(u"CMyMessageWebSocketProtocol::OnLWSOpenSslLoadExtraClientVerifyCerts: \n");
    qbsync::EnableSystemCertificateVerification(user, m_systemTrustStore);
    return 0;
}

int CMyMessageWebSocketProtocol::OnLWSClientAppendHandshakeHeader(WebSocketContextData*, lws*, void*, void* in,
                                                                  size_t length)
{
    qbsync::SyncLogDebug(u"CMyMessageWebSocketProtocol::OnLWSClientAppendHandshakeHeader: \n");
    // All three lines or none.
    if (!in || length < m_handshake.size())
        return 0;
    auto** position = static_cast<char**>(in);
    std::memcpy(*position, m_handshake.data(), m_handshake.size());
    *position += m_handshake.size();
    return 0;
}

int CMyMessageWebSocketProtocol::OnLWSProtocolInit(WebSocketContextData*, lws*, void*, void*, size_t)
{
    qbsync::SyncLogDebug(u"CMyMessageWebSocketProtocol::OnLWSProtocolInit: \n");
    m_state = MyMessageChannelState::Initialised;
    return 0;
}

int CMyMessageWebSocketProtocol::OnLWSProtocolDestroy(WebSocketContextData*, lws*, void*, void*, size_t)
{
    qbsync::SyncLogDebug(u"CMyMessageWebSocketProtocol::OnLWSProtocolDestroy: \n");
    m_state = MyMessageChannelState::Destroyed;
    return 0;
}

bool CMyMessageWebSocketProtocol::KeepAlive(lws* connection)
{
    if (GetTickCount() - m_lastReceive > 2 * kHeartbeatSeconds * 1000)
        return false;
    if (m_dispatcher.HasOutgoing() || HeartbeatDue())
        lws_callback_on_writable(connection);
    return true;
}

CMyMessageWebSocketConnection::CMyMessageWebSocketConnection(CQBBase& base, const qbsync::CSyncContext& context,
                                                             IMyMessageWebSocketConnectionCallback& callback,
                                                             IMyMessageWebSocketDispatcher& dispatcher,
                                                             CString hostOverride)
    : m_base(base), m_context(context), m_callback(callback), m_dispatcher(dispatcher),
      m_hostOverride(std::move(hostOverride))
{
}

qbsync::WebSocketEndpoint CMyMessageWebSocketConnection::Endpoint(const qbsync::CSyncContext& context,
                                                                  const CString& hostOverride)
{
    const std::string host = hostOverride.IsEmpty() ? "wss." + context.GetHost() : hostOverride.ToUtf8();
    return qbsync::MakeWebSocketEndpoint(host, context.m_realTimePort.load(), "/ws");
}

std::string CMyMessageWebSocketConnection::HandshakeLines(UINT userId, const std::string& token,
                                                          const CString& volumeSerial)
{
    // The serial's UTF-16 code units, little-endian, without terminator.
    std::string bytes;
    for (const char16_t unit : volumeSerial.Str()) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    CMd5 md5;
    CString hex;
    Md5ToHex(md5, bytes.data(), bytes.size(), hex);
    std::string deviceId = hex.ToUtf8();
    std::transform(deviceId.begin(), deviceId.end(), deviceId.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return "userId: " + std::to_string(static_cast<int>(userId)) + "\r\ntoken: " + token +
           "\r\ndeviceId: " + deviceId + "\r\n";
}

class CMyMessageWebSocketConnection::CSession : public qbsync::IWebSocketSession {
public:
    CSession(CMyMessageWebSocketConnection& owner, CMyMessageWebSocketProtocol& protocol)
        : m_owner(owner), m_protocol(protocol)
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
        m_owner.m_callback.ShouldStopWebSocketConnection(stop);
        return !stop && m_protocol.KeepAlive(connection);
    }

private:
    CMyMessageWebSocketConnection& m_owner;
    CMyMessageWebSocketProtocol& m_protocol;
};

bool CMyMessageWebSocketConnection::Run()
{
    qbsync::RouteLibraryLog(true);
    if (!m_base.IsOpen())
        return false;
    const auto provider = qbsync::GetAuthTokenProvider();
    qbsync::CQBBaseNoteDatabase database(m_base);
    if (!provider || !provider->EnsureAuthenticated(&database))
        return false;
    quillbox::orbis::User user;
    provider->GetAccountUser(user);
    CMyMessageWebSocketProtocol protocol(
        *this, m_context, m_dispatcher,
        HandshakeLines(static_cast<UINT>(user.id), provider->GetAccountAuthToken(), Context::GetSystemVolumeSerial()));
    const lws_protocols protocols[] = {
        {CMyMessageWebSocketProtocol::kProtocolName, &qbmessaging::WebSocketCallback, 0,
         CMyMessageWebSocketProtocol::kReceiveBufferSize, 0, &protocol, 0},
        {nullptr, nullptr, 0, 0, 0, nullptr, 0},
    };
    qbmessaging::WebSocketContextData holder;
    holder.defaultProtocol = &protocol;
    qbsync::CWebSocketClientContext context(protocols, &holder);
    protocol.SetSystemTrustStore(!context.HasTestAnchor());
    if (!context.Get())
        return false;

    CSession session(*this, protocol);
    return qbsync::RunWebSocketSession(context, Endpoint(m_context, m_hostOverride),
                                       CMyMessageWebSocketProtocol::kProtocolName, m_context.IsVerboseLogging(),
                                       session);
}

class CMyMessageWebSocketThread::CMyMessageWebSocketConnectionCallback
    : public IMyMessageWebSocketConnectionCallback {
public:
    explicit CMyMessageWebSocketConnectionCallback(CQBThread& thread) : m_thread(thread) {}
    void OnWebSocketConnectionStarted() override
    {
        qbsync::SyncLogDebug(u"CMyMessageWebSocketThread::RunWebSocketConnection::CMyMessageWebSocketConnectionCallback::OnWebSocketConnectionStarted:\n");
    }
    void OnWebSocketConnectionStopped() override
    {
        qbsync::SyncLogDebug(u"CMyMessageWebSocketThread::RunWebSocketConnection::CMyMessageWebSocketConnectionCallback::OnWebSocketConnectionStopped:\n");
    }
    void ShouldStopWebSocketConnection(bool& stop) override
    {
        m_thread.WaitForStopEvent(50);
        stop = m_thread.IsStopRequested();
    }

private:
    CQBThread& m_thread;
};

CMyMessageWebSocketThread::CMyMessageWebSocketThread(CQBBase& base, const qbsync::CSyncContext& context,
                                                     IMyMessageWebSocketDispatcher& dispatcher,
                                                     std::function<CString()> hostOverride)
    : m_base(base), m_context(context), m_dispatcher(dispatcher), m_hostOverride(std::move(hostOverride))
{
    m_thread.SetName(u"MyMessageWebSocketThread");
}

CMyMessageWebSocketThread::~CMyMessageWebSocketThread()
{
    m_thread.Stop();
}

bool CMyMessageWebSocketThread::Start()
{
    qbsync::SyncLogDebug(u"CWebSocketThread::Start: \n");
    if (m_thread.IsRunning())
        m_thread.Stop();
    if (m_thread.Start(&CMyMessageWebSocketThread::ThreadProc, this))
        return true;
    qbsync::SyncLogError(u"CWebSocketThread::Start: can't create thread, error: %s\n", u"thread creation failed");
    return false;
}

DWORD CMyMessageWebSocketThread::ThreadProc(void* self)
{
    return static_cast<CMyMessageWebSocketThread*>(self)->Run();
}

DWORD CMyMessageWebSocketThread::Run()
{
    qbsync::SyncLogDebug(u"CMyMessageWebSocketThread::Run: STARTING tid=%04x\n",
                         static_cast<unsigned>(GetCurrentThreadId()));
    CMyMessageWebSocketConnectionCallback callback(m_thread);
    bool stopped = false;
    while (!stopped && !m_thread.IsStopRequested()) {
        DWORD duration = 0;
        const CString hostOverride = m_hostOverride ? m_hostOverride() : CString();
        if (InternetGetConnectedState(nullptr, 0) &&
            qbsync::ProbeWebSocketHost(CMyMessageWebSocketConnection::Endpoint(m_context, hostOverride))) {
            ++m_attempts;
            const DWORD start = GetTickCount();
            CMyMessageWebSocketConnection(m_base, m_context, callback, m_dispatcher, hostOverride).Run();
            duration = GetTickCount() - start;
        }
        for (DWORD i = 0; i < ReconnectSeconds(duration) && !stopped; ++i) {
            stopped = m_thread.IsStopRequested();
            if (!stopped)
                m_thread.WaitForStopEvent(1000);
        }
    }
    qbsync::SyncLogDebug(u"CMyMessageWebSocketThread::Run: FINISHED tid=%04x\n",
                         static_cast<unsigned>(GetCurrentThreadId()));
    return 0;
}

CMyMessageWebSocketController::CMyMessageWebSocketController(CBaseController& controller, CQBBase& base,
                                                             const Options& options,
                                                             const qbsync::CSyncContext& context,
                                                             IMyMessageWebSocketDispatcher& dispatcher)
    : m_thread(base, context, dispatcher, [&options] { return options.MyMessageWSSHost.Get(); }),
      m_listener(controller, u"MyMessageWebSocketController", m_thread, [&options] { return IsAllowed(options); })
{
    qbsync::SyncLogDebug(u"CMyMessageWebSocketController::ctor: %08x\n",
                         static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)));
}

CMyMessageWebSocketController::~CMyMessageWebSocketController()
{
    qbsync::SyncLogDebug(u"CMyMessageWebSocketController::dtor: %08x\n",
                         static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)));
}

bool CMyMessageWebSocketController::IsAllowed(const Options& options)
{
    return IsChinaProfile() && options.EnableMyMessageMessaging != 0u;
}
