#pragma once
// The stand-in's real-time endpoint: a WebSocket server on a loopback port
// (plain, or TLS with a certificate of the tests' CA) for the push channels.
// On "/shard/<id>/id" it reads binary RealTimeRequest frames: an
// authentication with the expected token gets the scripted authentication
// reply, pings are counted, and pushes go out as binary frames. Every
// connection's path, sub-protocol and User-Agent and every received frame
// are kept in a journal. On "/ws" (the notification centre) frames are JSON
// texts: they are journalled, and texts go out with PushText. Any other path
// (the speech endpoint's "/voice") only journals what it receives. A script
// can hold the handshake on one path: the endpoint then answers nothing at
// all until ReleaseHeldHandshake, as a slow service would.

#include "testing/TestCertificateAuthority.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace coralink::testing {

struct StandInWebSocketConnection {
    std::string path;
    std::string protocol;
    std::string userAgent;
    // The notification centre's handshake lines ("/ws").
    std::string userId;
    std::string token;
    std::string deviceId;
};

class CStandInWebSocket {
public:
    // The reply to an authentication; an unset field is not written, and
    // without `answerAuthentication` the reply carries no field 1.
    struct Script {
        std::string expectedToken = "S=s5:U=1:token";
        bool answerAuthentication = true;
        std::optional<std::int16_t> pingFrequencySeconds;
        std::optional<std::int64_t> maxMessageEventId;
        // A handshake on this path waits for ReleaseHeldHandshake.
        std::optional<std::string> heldPath;
    };

    CStandInWebSocket();
    ~CStandInWebSocket();
    CStandInWebSocket(const CStandInWebSocket&) = delete;
    CStandInWebSocket& operator=(const CStandInWebSocket&) = delete;

    // Starts serving on 127.0.0.1 (TLS when a certificate is given);
    // throws std::runtime_error when it cannot.
    void Start(const TestCertificate* certificate = nullptr);
    std::uint16_t Port() const { return m_port; }

    void SetScript(const Script& script);
    // Sends `bytes` as one binary message on every open connection.
    void Push(const std::string& bytes);
    // Sends `text` as one text message on every open connection.
    void PushText(const std::string& text);
    // Lets a held handshake, and those after it, complete.
    void ReleaseHeldHandshake();
    // True once a handshake on the script's held path has arrived.
    bool HoldsHandshake() const { return m_holding.load(); }

    std::vector<StandInWebSocketConnection> Connections() const;
    std::vector<std::string> ReceivedFrames() const;
    int PingCount() const { return m_pings.load(); }
    int OpenConnections() const { return m_open.load(); }

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
    std::uint16_t m_port = 0;
    std::atomic<int> m_pings{0};
    std::atomic<int> m_open{0};
    std::atomic<bool> m_holding{false};
};

}  // namespace coralink::testing
