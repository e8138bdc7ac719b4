#pragma once
// How the WebSocket library's callback reaches the voice stream: the
// context's events go to the controller, a connection's events to that
// connection, each by the reason's name.

#include <libwebsockets.h>

#include <atomic>
#include <cstddef>

namespace qbaudio {

class ILwsContextNotify {
public:
    virtual ~ILwsContextNotify() = default;
    // `sslContext` is the OpenSSL client context.
    virtual int OnLoadExtraClientVerifyCerts(void* /*sslContext*/) { return 0; }
    virtual int OnProtocolInit() { return 0; }
    virtual int OnProtocolDestroy() { return 0; }
};

// A connection's events; each answers 0 (carry on) unless a connection
// overrides it, and a nonzero answer closes the connection.
class ILwsClientNotify {
public:
    virtual ~ILwsClientNotify() = default;
    virtual int OnEstablished() { return 0; }
    virtual int OnConnectionError(void* /*in*/, size_t /*length*/) { return 0; }
    virtual int OnFilterPreEstablish() { return 0; }
    virtual int OnClientEstablished() { return 0; }
    virtual int OnClosed() { return 0; }
    virtual int OnClientReceive(const void* /*in*/, size_t /*length*/) { return 0; }
    virtual int OnClientWriteable() { return 0; }
    virtual int OnFilterProtocolConnection() { return 0; }
    virtual int OnLoadExtraServerVerifyCerts() { return 0; }
    virtual int OnPerformClientCertVerification() { return 0; }
    virtual int OnConfirmExtensionOkay() { return 0; }
    virtual int OnClientConfirmExtensionSupported() { return 0; }
    virtual int OnWsiCreate() { return 0; }
    virtual int OnWsiDestroy() { return 0; }
    // `in` points at the library's write position, `length` the space left.
    virtual int OnAppendHandshakeHeader(char** /*position*/, size_t /*length*/) { return 0; }
};

// The connection states.
enum class WSState : int { Connecting = 0, Established = 2, Streaming = 3, Closed = 4, Failed = 5 };

// What every client connection keeps: its handle, state and closing flag.
class CWSConnection : public ILwsClientNotify {
public:
    lws* Handle() const { return m_wsi; }
    // The library's events name their connection by handle; the first
    // event of a connection being opened tells the handle.
    void SetHandle(lws* wsi) { m_wsi = wsi; }
    WSState State() const { return m_state; }
    bool IsClosing() const { return m_closing; }

protected:
    std::atomic<lws*> m_wsi{nullptr};
    std::atomic<WSState> m_state{WSState::Connecting};
    std::atomic<bool> m_closing{false};
};

}  // namespace qbaudio
