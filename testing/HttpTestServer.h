#pragma once
// A small HTTP/1.1 server on the loopback interface for tests of the HTTP
// clients: it listens on 127.0.0.1 on a free port, answers the routes a test
// registers and keeps a log of the requests it received.
//
// Each connection is served by its own thread, with keep-alive. Requests are
// bounded: a request line and headers of at most 16 KiB (431 beyond), a body
// of at most 8 MiB given by Content-Length (413 beyond; a chunked request
// body gets 411). A connection that sends nothing for 5 seconds is closed.
// Stop() (or the destructor) closes every connection and joins every thread,
// also in the middle of a slow body.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace coralink::testing {

using HttpHeaderList = std::vector<std::pair<std::string, std::string>>;

struct HttpTestRequest {
    std::string method;
    std::string target;  // as sent: path and query
    std::string path;
    std::string query;   // without the "?"
    HttpHeaderList headers;
    std::string body;

    // The first header of that name (names compare without case); empty when absent.
    std::string Header(const std::string& name) const;
    bool HasHeader(const std::string& name) const;
};

struct HttpTestResponse {
    // How the body is framed on the wire.
    enum class Framing {
        ContentLength,  // a Content-Length header
        Chunked,        // Transfer-Encoding: chunked
        CloseDelimited, // neither; the connection closes after the body
    };

    int status = 200;
    std::string reason = "OK";  // may be empty: the status line then ends after the code
    HttpHeaderList headers;
    std::string body;
    Framing framing = Framing::ContentLength;
    // A slow body: sent in pieces of this many bytes with a pause after
    // each. 0 sends the body at once.
    std::size_t pieceSize = 0;
    std::chrono::milliseconds pause{0};
};

class HttpTestServer {
public:
    using Handler = std::function<HttpTestResponse(const HttpTestRequest&)>;

    HttpTestServer();
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    // Starts listening on 127.0.0.1 on a free port; false when that failed.
    bool Start();
    void Stop();

    std::uint16_t Port() const { return m_port; }
    // "http://127.0.0.1:<port>", followed by `path` when given.
    std::string Url(const std::string& path = "") const;

    // Answers requests whose path (without the query) is `path`; a later
    // registration replaces an earlier one. Unknown paths get 404.
    void Route(const std::string& path, Handler handler);
    void Route(const std::string& path, HttpTestResponse response);

    // The requests received so far, oldest first.
    std::vector<HttpTestRequest> Requests() const;
    // The count of connections accepted so far.
    int ConnectionCount() const { return m_connections.load(); }
    // Waits until `count` requests have arrived or `timeout` passed.
    bool WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const;

private:
    struct Connection;

    void AcceptLoop();
    void Serve(Connection& connection);
    HttpTestResponse Answer(const HttpTestRequest& request);
    bool SendResponse(Connection& connection, const HttpTestResponse& response, bool headOnly, bool keepAlive);
    bool SendAll(Connection& connection, const std::string& bytes);
    void Record(const HttpTestRequest& request);
    // Sleeps up to `duration`; false when the server stops meanwhile.
    bool PauseUnlessStopping(std::chrono::milliseconds duration);

    int m_listener = -1;
    int m_wakeRead = -1;
    int m_wakeWrite = -1;
    std::uint16_t m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_connections{0};
    std::thread m_acceptThread;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::map<std::string, Handler> m_routes;
    std::vector<HttpTestRequest> m_log;
    std::vector<std::unique_ptr<Connection>> m_open;
};

}  // namespace coralink::testing
