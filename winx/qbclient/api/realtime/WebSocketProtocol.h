#pragma once
// The protocol handler of the real-time channel as the WebSocket library
// sees it. The library calls one function for every event of a connection
// with a reason code; WebSocketCallback (registered as the protocol's
// callback) finds the protocol handler and DispatchCallback splits the
// reasons into the handler's operations. Reasons are the library's own
// enumerators (libwebsockets' numbering); a reason without an operation
// reaches nothing and answers 0.
//
// Each operation receives the library context's user data, the connection
// and the callback's raw arguments, and returns the callback's result
// (0 continue, -1 close). The messaging subsystem's channel derives from
// this class; every operation does nothing here.

#include <libwebsockets.h>

#include <cstddef>

namespace qbmessaging {

class CWebSocketProtocol;

// The context's user data: the context it was made for and the protocol
// handler used for events without a connection.
struct WebSocketContextData {
    lws_context* context = nullptr;
    CWebSocketProtocol* defaultProtocol = nullptr;
};

class CWebSocketProtocol {
public:
    virtual ~CWebSocketProtocol() = default;

    int DispatchCallback(lws_callback_reasons reason, WebSocketContextData* data, lws* connection, void* user,
                         void* in, size_t length);

    virtual int OnLWSClientConnectionError(WebSocketContextData*, lws*, void*, void*, size_t) { return 0; }
    virtual int OnLWSClientEstablished(WebSocketContextData*, lws*, void*, void*, size_t) { return 0; }
    virtual int OnLWSClosed(WebSocketContextData*, lws*, void*, void*, size_t) { return 0; }
    virtual int OnLWSClientReceive(WebSocketContextData*, lws*, void*, void*, size_t) { return 0; }
    virtual int OnLWSClientReceivePong(WebSocketContextData*, lws*, void*, void*, size_t) { return 0; }
    virtual int OnLWSClientWriteable(WebSocketContextData*, lws*, void*, void*, size_t) { return 0; }
    virtual int OnLWSOpenSslLoadExtraClientVerifyCerts(WebSocketContextData*, lws*, void*, void*, size_t) { return 0; }
    virtual int OnLWSClientAppendHandshakeHeader(WebSocketContextData*, lws*, void*, void*, size_t) { return 0; }
    virtual int OnLWSProtocolInit(WebSocketContextData*, lws*, void*, void*, size_t) { return 0; }
    virtual int OnLWSProtocolDestroy(WebSocketContextData*, lws*, void*, void*, size_t) { return 0; }
};

// The callback registered for the channel's protocol: reads the context's
// user data (a WebSocketContextData; a context other than the recorded one
// becomes the recorded one), takes the protocol handler from the
// connection's protocol (its user pointer) or, without a connection, the
// default one, and dispatches. 0 when there is no handler.
int WebSocketCallback(lws* connection, lws_callback_reasons reason, void* user, void* in, size_t length);

}  // namespace qbmessaging
