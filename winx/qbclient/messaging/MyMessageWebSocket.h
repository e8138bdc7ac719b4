#pragma once
// The notification centre's push channel: a WebSocket (JSON text frames) to
// "MyMessageWSSHost", or "wss." + the service host, at /ws, opened only in
// the local edition's profile with "EnableMyMessageMessaging" on. The
// handshake carries the user id, the token and the device id; the client
// sends the heartbeat {"type":-1} every 10 s, gives up on a service silent
// for 20 s and reconnects after 15 s (a run under 15 s) or 5 s.
//
// States: 0 destroyed, 1 initialised, 2 established, 3 running, 4 closed,
// 5 connection error. The handshake block and the token are never logged;
// received texts are logged in full only with messaging logging on.

#include "qbclient/messaging/MyMessageItem.h"

#include "qbclient/sync/realtime/PushChannelController.h"
#include "qbclient/sync/realtime/WebSocketClient.h"

#include "qbclient/api/realtime/WebSocketProtocol.h"

#include "qbclient/core/threads/QBThread.h"

#include <functional>
#include <string>
#include <vector>

class CBaseController;
class CQBBase;
class Options;

namespace qbsync {
class CSyncContext;
}

// The notification centre's side of the channel: what arrives, and what it
// wants sent.
class IMyMessageWebSocketDispatcher {
public:
    virtual void Submit(const MyMessageItem& item) = 0;
    virtual bool HasOutgoing() const = 0;
    // Takes every queued outgoing text at once.
    virtual std::vector<std::string> TakeOutgoing() = 0;

protected:
    ~IMyMessageWebSocketDispatcher() = default;
};

// The dispatcher in use until the notification centre supplies its own:
// notifications are dropped and nothing is sent.
class CDroppingMyMessageDispatcher : public IMyMessageWebSocketDispatcher {
public:
    void Submit(const MyMessageItem&) override {}
    bool HasOutgoing() const override { return false; }
    std::vector<std::string> TakeOutgoing() override { return {}; }
};

enum class MyMessageChannelState : int {
    Destroyed = 0,
    Initialised = 1,
    Established = 2,
    Running = 3,
    Closed = 4,
    ConnectionError = 5,
};

// What the protocol hands its connection.
class IMyMessageWebSocketProtocolCallback {
public:
    virtual void OnProtocolMessage(const MyMessageItem& item) = 0;

protected:
    ~IMyMessageWebSocketProtocolCallback() = default;
};

class CMyMessageWebSocketProtocol : public qbmessaging::CWebSocketProtocol {
public:
    static constexpr const char* kProtocolName = "default";
    static constexpr size_t kReceiveBufferSize = 4096;
    static constexpr DWORD kHeartbeatSeconds = 10;
    static constexpr const char* kHeartbeat = "{\"type\":-1}";

    CMyMessageWebSocketProtocol(IMyMessageWebSocketProtocolCallback& connection, const qbsync::CSyncContext& context,
                                IMyMessageWebSocketDispatcher& dispatcher, std::string handshake);

    int OnLWSClientConnectionError(qbmessaging::WebSocketContextData*, lws*, void*, void*, size_t) override;
    int OnLWSClientEstablished(qbmessaging::WebSocketContextData*, lws*, void*, void*, size_t) override;
    int OnLWSClosed(qbmessaging::WebSocketContextData*, lws*, void*, void*, size_t) override;
    int OnLWSClientReceive(qbmessaging::WebSocketContextData*, lws*, void*, void*, size_t) override;
    int OnLWSClientWriteable(qbmessaging::WebSocketContextData*, lws*, void*, void*, size_t) override;
    int OnLWSOpenSslLoadExtraClientVerifyCerts(qbmessaging::WebSocketContextData*, lws*, void*, void*,
                                               size_t) override;
    int OnLWSClientAppendHandshakeHeader(qbmessaging::WebSocketContextData*, lws*, void*, void*, size_t) override;
    int OnLWSProtocolInit(qbmessaging::WebSocketContextData*, lws*, void*, void*, size_t) override;
    int OnLWSProtocolDestroy(qbmessaging::WebSocketContextData*, lws*, void*, void*, size_t) override;

    // Once per service round: false when the service has been silent for
    // twice the heartbeat period; asks for a write opportunity when a
    // heartbeat is due or texts wait.
    bool KeepAlive(lws* connection);

    MyMessageChannelState GetState() const { return m_state; }
    bool IsClosed() const { return m_closed; }
    void SetSystemTrustStore(bool use) { m_systemTrustStore = use; }

private:
    bool HeartbeatDue() const;

    IMyMessageWebSocketProtocolCallback& m_connection;
    const qbsync::CSyncContext& m_context;
    IMyMessageWebSocketDispatcher& m_dispatcher;
    std::string m_handshake;
    qbsync::CWebSocketMessageAssembler m_assembler;
    MyMessageChannelState m_state = MyMessageChannelState::Destroyed;
    bool m_closed = false;
    bool m_systemTrustStore = true;
    DWORD m_lastWrite = 0;
    DWORD m_lastReceive;
};

// What a connection needs from the thread that runs it.
class IMyMessageWebSocketConnectionCallback {
public:
    virtual void OnWebSocketConnectionStarted() = 0;
    virtual void OnWebSocketConnectionStopped() = 0;
    virtual void ShouldStopWebSocketConnection(bool& stop) = 0;

protected:
    ~IMyMessageWebSocketConnectionCallback() = default;
};

class CMyMessageWebSocketConnection : public IMyMessageWebSocketProtocolCallback {
public:
    CMyMessageWebSocketConnection(CQBBase& base, const qbsync::CSyncContext& context,
                                  IMyMessageWebSocketConnectionCallback& callback,
                                  IMyMessageWebSocketDispatcher& dispatcher, CString hostOverride);

    // One session on the calling thread; true when a connection was made.
    bool Run();
    // A parsed notification, handed to the dispatcher on this thread.
    void OnProtocolMessage(const MyMessageItem& item) override { m_dispatcher.Submit(item); }

    // The host: the override when set, else "wss." + the service host.
    static qbsync::WebSocketEndpoint Endpoint(const qbsync::CSyncContext& context, const CString& hostOverride);
    // The three handshake lines: user id, token and device id (the MD5, in
    // lower-case hex, of the UTF-16LE bytes of the system volume's serial).
    static std::string HandshakeLines(UINT userId, const std::string& token, const CString& volumeSerial);

private:
    class CSession;

    CQBBase& m_base;
    const qbsync::CSyncContext& m_context;
    IMyMessageWebSocketConnectionCallback& m_callback;
    IMyMessageWebSocketDispatcher& m_dispatcher;
    CString m_hostOverride;
};

class CMyMessageWebSocketThread : public qbsync::IPushChannelThread {
public:
    // Seconds to wait after a run of `durationMs`.
    static DWORD ReconnectSeconds(DWORD durationMs) { return durationMs < 15000 ? 15 : 5; }

    CMyMessageWebSocketThread(CQBBase& base, const qbsync::CSyncContext& context,
                              IMyMessageWebSocketDispatcher& dispatcher, std::function<CString()> hostOverride);
    ~CMyMessageWebSocketThread();

    bool Start() override;
    void Stop() override { m_thread.Stop(); }
    bool IsRunning() const override { return m_thread.IsRunning(); }
    unsigned GetAttempts() const { return m_attempts.load(); }

private:
    class CMyMessageWebSocketConnectionCallback;
    static DWORD ThreadProc(void* self);
    DWORD Run();

    CQBBase& m_base;
    const qbsync::CSyncContext& m_context;
    IMyMessageWebSocketDispatcher& m_dispatcher;
    std::function<CString()> m_hostOverride;
    std::atomic<unsigned> m_attempts{0};
    CQBThread m_thread;
};

class CMyMessageWebSocketController {
public:
    CMyMessageWebSocketController(CBaseController& controller, CQBBase& base, const Options& options,
                                  const qbsync::CSyncContext& context, IMyMessageWebSocketDispatcher& dispatcher);
    ~CMyMessageWebSocketController();
    CMyMessageWebSocketController(const CMyMessageWebSocketController&) = delete;
    CMyMessageWebSocketController& operator=(const CMyMessageWebSocketController&) = delete;

    // The channel runs in the local edition's profile with the option on.
    static bool IsAllowed(const Options& options);
    CMyMessageWebSocketThread& GetThread() { return m_thread; }
    void Restart() { m_listener.Restart(); }

private:
    CMyMessageWebSocketThread m_thread;
    qbsync::CPushChannelController m_listener;
};
