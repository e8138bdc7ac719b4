#pragma once
// Named local message channels between the processes of one user.
//
// A server publishes a name in the runtime folder (which only the user can
// enter, mode 0700); clients of the same user connect to it and send
// messages. Each message arrives whole and on its own, exactly as it was
// sent (a sequenced-packet socket keeps message boundaries), so a reader
// never sees two messages run together or one cut in two.
//
// A later server of the same name takes the name over (the new socket is
// renamed over the old one in one step), so clients reach the server that
// published last. A server that closes removes the name only while it still
// names its own socket. Publishing and removing take the named mutex
// "<name>Mutex" (Ipc.h), so that the two never interleave.
//
// Peers are checked: the server drops a client whose process belongs to
// another user, and a client refuses a server of another user. Nothing
// waits long: a client waits at most 100 ms to connect or to hand over a
// message.

#include "platform/Handle.h"
#include "platform/String.h"
#include "platform/Types.h"

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

namespace winx {

// The socket file of a channel name in the runtime folder; empty when there
// is no usable runtime folder or the path is too long for a socket. '/' and
// '\' in the name cannot make it leave the folder.
CString LocalChannelPath(const CString& name);

class CLocalMessageServer {
public:
    // The longest message a server takes; longer ones are dropped whole.
    static constexpr std::size_t kMaxMessageBytes = 64 * 1024;
    // The most clients served at once; further ones are turned away.
    static constexpr std::size_t kMaxClients = 64;

    CLocalMessageServer();
    ~CLocalMessageServer();
    CLocalMessageServer(const CLocalMessageServer&) = delete;
    CLocalMessageServer& operator=(const CLocalMessageServer&) = delete;

    // Creates the socket and publishes it under `name`, taking the name over
    // from an earlier server. False, with the last error set, on failure. A
    // server already listening closes first.
    bool Listen(const CString& name);
    bool IsListening() const { return m_listener.IsValid(); }

    enum class Result {
        Message,  // `message` holds the next message of some client
        Stopped,  // Stop was called
        Failed,   // not listening, or the socket failed (last error set)
    };
    // Waits for the next message of any client.
    Result Receive(std::string& message);

    // Any thread: makes a Receive in progress, and every later one, return
    // Stopped. Stays in force until Restart.
    void Stop();
    void Restart();
    bool IsStopped() const { return m_stopped.load(std::memory_order_acquire); }

    // Removes the name when it still names this server's socket, and closes
    // the socket and every client connection.
    void Close();

private:
    bool AcceptClient();
    void DropClient(std::size_t index);

    CUniqueFd m_listener;
    CUniqueFd m_wake;  // an eventfd that Stop signals
    std::vector<CUniqueFd> m_clients;
    CString m_name;
    CString m_path;
    unsigned long long m_device = 0;
    unsigned long long m_inode = 0;
    std::atomic<bool> m_stopped{false};
};

class CLocalMessageClient {
public:
    CLocalMessageClient() = default;
    ~CLocalMessageClient() { Close(); }
    CLocalMessageClient(const CLocalMessageClient&) = delete;
    CLocalMessageClient& operator=(const CLocalMessageClient&) = delete;

    // Connects to the server that published `name` last. False, with the
    // last error set, when none listens, it belongs to another user, or it
    // did not take the connection within 100 ms.
    bool Connect(const CString& name);
    bool IsConnected() const { return m_socket.IsValid(); }
    // Sends one message (at most CLocalMessageServer::kMaxMessageBytes).
    // False, with the last error set, when it is too long, the server is
    // gone, or it could not be handed over within 100 ms.
    bool Send(const void* bytes, std::size_t count);
    void Close();

private:
    CUniqueFd m_socket;
};

}  // namespace winx
