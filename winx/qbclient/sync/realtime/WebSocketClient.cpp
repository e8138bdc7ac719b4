#include "qbclient/sync/realtime/WebSocketClient.h"

#include "qbclient/sync/base/SyncLog.h"

#include "platform/Clock.h"
#include "platform/Http.h"
#include "platform/Unicode.h"

#include <netdb.h>
#include <openssl/ssl.h>
#include <sys/socket.h>

#include <cstring>
#include <sstream>

// The tests' trust setting (testing/HttpTestTrust.h), present only in test
// programs.
extern "C" void CoralinkHttpTestTrust(void (*take)(const char* caPem, const char* connectTo, void* context),
                                      void* context) __attribute__((weak));

namespace qbsync {

namespace {

struct TestTrust {
    std::string caPem;
    std::string connectTo;
};

void TakeTestTrust(const char* caPem, const char* connectTo, void* context)
{
    auto* trust = static_cast<TestTrust*>(context);
    trust->caPem = caPem ? caPem : "";
    trust->connectTo = connectTo ? connectTo : "";
}

TestTrust ReadTestTrust()
{
    TestTrust trust;
    if (CoralinkHttpTestTrust)
        CoralinkHttpTestTrust(&TakeTestTrust, &trust);
    return trust;
}

// A "host:port:address:port" line of the test routes that matches.
bool FindTestRoute(const std::string& connectTo, const std::string& host, int port, std::string& address,
                   int& addressPort)
{
    std::istringstream lines(connectTo);
    const std::string prefix = host + ":" + std::to_string(port) + ":";
    for (std::string line; std::getline(lines, line);) {
        if (line.compare(0, prefix.size(), prefix) != 0)
            continue;
        const std::string rest = line.substr(prefix.size());
        const size_t colon = rest.rfind(':');
        if (colon == std::string::npos)
            continue;
        address = rest.substr(0, colon);
        addressPort = std::atoi(rest.c_str() + colon + 1);
        return addressPort > 0;
    }
    return false;
}

bool g_notificationCentreLog = false;

void LwsLogEmitter(int /*level*/, const char* line)
{
    const CString text = EscapeLibraryLogLine(line);
    if (text.IsEmpty())
        return;
    SyncLogInfo(g_notificationCentreLog ? u"MyMessageLWS: %s" : u"LWS: %s", text.GetString());
}

}  // namespace

WebSocketEndpoint MakeWebSocketEndpoint(const std::string& host, int port, const std::string& path)
{
    WebSocketEndpoint endpoint;
    endpoint.host = host;
    endpoint.port = port;
    endpoint.path = path;
    endpoint.connectAddress = host;
    endpoint.connectPort = port;
    const TestTrust trust = ReadTestTrust();
    FindTestRoute(trust.connectTo, host, port, endpoint.connectAddress, endpoint.connectPort);
    // Plain ws only where the bytes never leave the machine.
    endpoint.tls = !winx::IsLoopbackHost(host);
    endpoint.connectionFlags = endpoint.tls ? LCCSCF_USE_SSL : 0;
    return endpoint;
}

bool ProbeWebSocketHost(const WebSocketEndpoint& endpoint)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* result = nullptr;
    const std::string port = std::to_string(endpoint.connectPort);
    const int error = getaddrinfo(endpoint.connectAddress.c_str(), port.c_str(), &hints, &result);
    if (result)
        freeaddrinfo(result);
    return error == 0;
}

CString EscapeLibraryLogLine(const char* line)
{
    if (!line || !*line)
        return CString();
    std::string text(line);
    text.pop_back();  // the library's line end
    std::string escaped;
    for (const char c : text) {
        switch (c) {
        case '\b': escaped += "\\b"; break;
        case '\f': escaped += "\\f"; break;
        case '\r': escaped += "\\r"; break;
        case '\n': escaped += "\\n"; break;
        case '\t': escaped += "\\t"; break;
        default: escaped += c; break;
        }
    }
    return CString(winx::Utf8ToUtf16(escaped).c_str());
}

void RouteLibraryLog(bool notificationCentre)
{
    g_notificationCentreLog = notificationCentre;
    lws_set_log_level(LLL_ERR | LLL_WARN, &LwsLogEmitter);
}

CWebSocketClientContext::CWebSocketClientContext(const lws_protocols* protocols, void* userData)
    : m_testAnchorPem(ReadTestTrust().caPem)
{
    lws_context_creation_info info{};
    info.port = CONTEXT_PORT_NO_LISTEN;
    info.protocols = protocols;
    info.gid = -1;
    info.uid = -1;
    info.user = userData;
    info.options = LWS_SERVER_OPTION_DO_SSL_GLOBAL_INIT;
    if (!m_testAnchorPem.empty()) {
        info.client_ssl_ca_mem = m_testAnchorPem.data();
        info.client_ssl_ca_mem_len = static_cast<unsigned>(m_testAnchorPem.size());
    }
    m_context = lws_create_context(&info);
}

CWebSocketClientContext::~CWebSocketClientContext()
{
    if (m_context)
        lws_context_destroy(m_context);
}

std::string CWebSocketClientContext::CanonicalHostName() const
{
    const char* name = m_context ? lws_canonical_hostname(m_context) : nullptr;
    return name ? name : "";
}

lws* CWebSocketClientContext::Connect(const WebSocketEndpoint& endpoint, const char* protocolName)
{
    if (!m_context)
        return nullptr;
    const std::string origin = CanonicalHostName();
    lws_client_connect_info info{};
    info.context = m_context;
    info.address = endpoint.connectAddress.c_str();
    info.port = endpoint.connectPort;
    info.ssl_connection = endpoint.connectionFlags;
    info.path = endpoint.path.c_str();
    info.host = endpoint.host.c_str();
    info.origin = origin.c_str();
    info.protocol = protocolName;
    info.ietf_version_or_minus_one = -1;
    return lws_client_connect_via_info(&info);
}

int CWebSocketClientContext::Service()
{
    // A negative time-out polls without blocking; the owner paces the rounds.
    return m_context ? lws_service(m_context, -1) : -1;
}

bool RunWebSocketSession(CWebSocketClientContext& context, const WebSocketEndpoint& endpoint,
                         const char* protocolName, bool verbose, IWebSocketSession& session)
{
    const char* host = endpoint.host.c_str();
    if (verbose)
        SyncLogInfo(u"Connecting to WebSocket at %S:%u", host, static_cast<unsigned>(endpoint.port));
    lws* connection = context.Connect(endpoint, protocolName);
    if (!connection) {
        SyncLogError(u"Could not connect to WebSocket at %S:%u", host, static_cast<unsigned>(endpoint.port));
        return false;
    }
    session.OnSessionStarted();
    for (int i = 0; i < 50 && !session.IsSessionClosed(); ++i) {
        context.Service();
        Sleep(10);
    }
    while (!session.IsSessionClosed() && session.BeforeService(connection) && context.Service() >= 0) {
    }
    session.OnSessionStopped();
    return true;
}

void EnableSystemCertificateVerification(void* sslContext, bool systemStore)
{
    SSL_CTX* context = static_cast<SSL_CTX*>(sslContext);
    if (!context)
        return;
    if (systemStore)
        SSL_CTX_set_default_verify_paths(context);
}

bool WriteFrame(lws* connection, const void* payload, size_t length, lws_write_protocol kind)
{
    std::string frame(LWS_PRE + length, '\0');
    std::memcpy(frame.data() + LWS_PRE, payload, length);
    const int written =
        lws_write(connection, reinterpret_cast<unsigned char*>(frame.data() + LWS_PRE), length, kind);
    if (written < 0) {
        SyncLogError(u"WebSocket write failed, cb=%d/%d", static_cast<int>(length), written);
        return false;
    }
    if (static_cast<size_t>(written) < length) {
        SyncLogInfo(u"WebSocket partial write, cb=%d/%d", static_cast<int>(length), written);
        return false;
    }
    return true;
}

CWebSocketMessageAssembler::Result CWebSocketMessageAssembler::Add(lws* connection, const void* bytes, size_t length)
{
    if (lws_is_first_fragment(connection))
        m_message.clear();
    if (m_message.size() + length > kMaxWebSocketMessageBytes) {
        m_message.clear();
        return Result::TooLarge;
    }
    m_message.append(static_cast<const char*>(bytes), length);
    if (!lws_is_final_fragment(connection) || lws_remaining_packet_payload(connection) > 0)
        return Result::Incomplete;
    return Result::Complete;
}

}  // namespace qbsync
