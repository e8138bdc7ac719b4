#pragma once
// The client layer over libwebsockets shared by the real-time channels: where
// a channel connects and with which transport rules, the probe that decides
// whether an attempt is worth making, the library's log sink, a context per
// connection, and frame writes with the library's padding.
//
// Transport rules no caller can loosen: plain ws goes only to a loopback
// host; every other host is TLS, verified against the system's trust store
// with its name checked. Only a test program linked with the tests' trust
// setting (testing/HttpTestTrust.h) names another trust anchor and routes a
// host name to a loopback port; no option reaches that setting.

#include "qbclient/core/buffers/Buffer.h"

#include "platform/String.h"

#include <libwebsockets.h>

#include <cstdint>
#include <string>

namespace qbsync {

struct WebSocketEndpoint {
    std::string host;            // the Host header and the name the certificate must carry
    int port = 443;
    std::string path;
    std::string connectAddress;  // where the socket goes: the host, or a test route's loopback address
    int connectPort = 443;
    bool tls = true;
    int connectionFlags = 0;     // LCCSCF_ flags of the connect call
};

// The endpoint of `host`:`port` with `path` under the rules above.
WebSocketEndpoint MakeWebSocketEndpoint(const std::string& host, int port, const std::string& path);

// True when the endpoint's connect address resolves (IPv4, stream, TCP).
bool ProbeWebSocketHost(const WebSocketEndpoint& endpoint);

// A library log line as the sync log shows it: the trailing line end
// dropped, backspace, form feed, carriage return, line feed and tab shown as
// \b, \f, \r, \n and \t. Empty when nothing is left.
CString EscapeLibraryLogLine(const char* line);

// Sets the library's log level to errors and warnings with a sink that
// writes every line to the sync log as `prefix` + "%s" ("LWS: " or
// "MyMessageLWS: ").
void RouteLibraryLog(bool notificationCentre);

// One libwebsockets context for one connection: client only, the given
// protocol list (the caller keeps it alive), the context user data, and the
// trust anchor of the tests when one is set.
class CWebSocketClientContext {
public:
    CWebSocketClientContext(const lws_protocols* protocols, void* userData);
    ~CWebSocketClientContext();
    CWebSocketClientContext(const CWebSocketClientContext&) = delete;
    CWebSocketClientContext& operator=(const CWebSocketClientContext&) = delete;

    lws_context* Get() const { return m_context; }
    // The library's idea of this machine's canonical host name (the Origin).
    std::string CanonicalHostName() const;
    // Starts the connection; null when it cannot be started.
    lws* Connect(const WebSocketEndpoint& endpoint, const char* protocolName);
    // One service pass that does not block; negative on a library failure.
    int Service();
    // True when the tests' trust anchor replaces the system's.
    bool HasTestAnchor() const { return !m_testAnchorPem.empty(); }

private:
    std::string m_testAnchorPem;
    lws_context* m_context = nullptr;
};

// What differs between the channels' sessions once the connection starts.
class IWebSocketSession {
public:
    virtual void OnSessionStarted() = 0;
    virtual void OnSessionStopped() = 0;
    virtual bool IsSessionClosed() const = 0;
    // Called once per round before the library's service (it paces the
    // round); false ends the session.
    virtual bool BeforeService(lws* connection) = 0;

protected:
    ~IWebSocketSession() = default;
};

// Connects `context` to `endpoint` ("Connecting to WebSocket at %S:%u" with
// `verbose`) and services the connection round by round until the session
// ends; the handshake gets half a second first. False, after "Could not
// connect to WebSocket at %S:%u", when the connection cannot start.
bool RunWebSocketSession(CWebSocketClientContext& context, const WebSocketEndpoint& endpoint,
                         const char* protocolName, bool verbose, IWebSocketSession& session);

// The library's TLS client context (the user pointer of its extra
// verification event) verifies the peer against the system's trust store,
// unless `systemStore` is false (the tests' anchor replaces it); the
// library checks the host name itself.
void EnableSystemCertificateVerification(void* sslContext, bool systemStore);

// Writes `payload` as one message of `kind` (LWS_WRITE_BINARY or
// LWS_WRITE_TEXT), copied behind the library's send padding. Logs
// "WebSocket write failed, cb=%d/%d" or "WebSocket partial write, cb=%d/%d";
// false on either.
bool WriteFrame(lws* connection, const void* payload, size_t length, lws_write_protocol kind);

// Up to this many bytes of one message are put together from the library's
// fragments before it is decoded; a larger message closes the connection.
constexpr size_t kMaxWebSocketMessageBytes = 1024 * 1024;

// Collects the fragments of one message.
class CWebSocketMessageAssembler {
public:
    enum class Result { Incomplete, Complete, TooLarge };
    Result Add(lws* connection, const void* bytes, size_t length);
    const std::string& Message() const { return m_message; }
    void Clear() { m_message.clear(); }

private:
    std::string m_message;
};

}  // namespace qbsync
