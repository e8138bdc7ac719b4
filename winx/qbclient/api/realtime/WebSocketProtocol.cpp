#include "qbclient/api/realtime/WebSocketProtocol.h"

namespace qbmessaging {

int CWebSocketProtocol::DispatchCallback(lws_callback_reasons reason, WebSocketContextData* data, lws* connection,
                                         void* user, void* in, size_t length)
{
    switch (reason) {
    case LWS_CALLBACK_CLIENT_CONNECTION_ERROR:
        return OnLWSClientConnectionError(data, connection, user, in, length);
    case LWS_CALLBACK_CLIENT_ESTABLISHED:
        return OnLWSClientEstablished(data, connection, user, in, length);
    case LWS_CALLBACK_CLOSED:
    case LWS_CALLBACK_CLIENT_CLOSED:  // the library's own reason for a client's close since 2.x
        return OnLWSClosed(data, connection, user, in, length);
    case LWS_CALLBACK_CLIENT_RECEIVE:
        return OnLWSClientReceive(data, connection, user, in, length);
    case LWS_CALLBACK_CLIENT_RECEIVE_PONG:
        return OnLWSClientReceivePong(data, connection, user, in, length);
    case LWS_CALLBACK_CLIENT_WRITEABLE:
        return OnLWSClientWriteable(data, connection, user, in, length);
    case LWS_CALLBACK_OPENSSL_LOAD_EXTRA_CLIENT_VERIFY_CERTS:
        return OnLWSOpenSslLoadExtraClientVerifyCerts(data, connection, user, in, length);
    case LWS_CALLBACK_CLIENT_APPEND_HANDSHAKE_HEADER:
        return OnLWSClientAppendHandshakeHeader(data, connection, user, in, length);
    case LWS_CALLBACK_PROTOCOL_INIT:
        return OnLWSProtocolInit(data, connection, user, in, length);
    case LWS_CALLBACK_PROTOCOL_DESTROY:
        return OnLWSProtocolDestroy(data, connection, user, in, length);
    default:
        return 0;
    }
}

int WebSocketCallback(lws* connection, lws_callback_reasons reason, void* user, void* in, size_t length)
{
    lws_context* context = connection ? lws_get_context(connection) : nullptr;
    auto* data = context ? static_cast<WebSocketContextData*>(lws_context_user(context)) : nullptr;
    if (data && data->context != context)
        data->context = context;
    CWebSocketProtocol* protocol = nullptr;
    if (const lws_protocols* own = connection ? lws_get_protocol(connection) : nullptr)
        protocol = static_cast<CWebSocketProtocol*>(own->user);
    if (!protocol && data)
        protocol = data->defaultProtocol;
    return protocol ? protocol->DispatchCallback(reason, data, connection, user, in, length) : 0;
}

}  // namespace qbmessaging
