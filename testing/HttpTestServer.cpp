#include "testing/HttpTestServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace coralink::testing {
namespace {

constexpr std::size_t kMaxHeaderBytes = 16 * 1024;
constexpr std::size_t kMaxBodyBytes = 8 * 1024 * 1024;
constexpr auto kIdleLimit = std::chrono::seconds(5);
constexpr int kPollSliceMs = 100;

bool EqualsNoCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string Trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

const std::string* FindHeader(const HttpHeaderList& headers, const std::string& name)
{
    for (const auto& header : headers) {
        if (EqualsNoCase(header.first, name))
            return &header.second;
    }
    return nullptr;
}

}  // namespace

std::string HttpTestRequest::Header(const std::string& name) const
{
    const std::string* value = FindHeader(headers, name);
    return value ? *value : std::string();
}

bool HttpTestRequest::HasHeader(const std::string& name) const
{
    return FindHeader(headers, name) != nullptr;
}

struct HttpTestServer::Connection {
    int fd = -1;
    std::thread thread;
    std::string received;  // bytes read and not parsed yet
};

HttpTestServer::HttpTestServer() = default;

HttpTestServer::~HttpTestServer()
{
    Stop();
}

bool HttpTestServer::Start()
{
    if (m_listener >= 0)
        return true;
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listener < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    int pipeFds[2];
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(m_listener, 64) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::pipe2(pipeFds, O_CLOEXEC) != 0) {
        ::close(m_listener);
        m_listener = -1;
        return false;
    }
    m_wakeRead = pipeFds[0];
    m_wakeWrite = pipeFds[1];
    m_port = ntohs(address.sin_port);
    m_stopping = false;
    m_acceptThread = std::thread([this] { AcceptLoop(); });
    return true;
}

void HttpTestServer::Stop()
{
    if (m_listener < 0)
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    const char wake = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_wakeWrite, &wake, 1);
    m_acceptThread.join();

    std::vector<std::unique_ptr<Connection>> open;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        open.swap(m_open);
    }
    for (auto& connection : open)
        ::shutdown(connection->fd, SHUT_RDWR);
    for (auto& connection : open) {
        connection->thread.join();
        ::close(connection->fd);
    }
    ::close(m_listener);
    ::close(m_wakeRead);
    ::close(m_wakeWrite);
    m_listener = m_wakeRead = m_wakeWrite = -1;
}

std::string HttpTestServer::Url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

void HttpTestServer::Route(const std::string& path, Handler handler)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_routes[path] = std::move(handler);
}

void HttpTestServer::Route(const std::string& path, HttpTestResponse response)
{
    Route(path, [response](const HttpTestRequest&) { return response; });
}

std::vector<HttpTestRequest> HttpTestServer::Requests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_log;
}

bool HttpTestServer::WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] { return m_log.size() >= count; });
}

void HttpTestServer::AcceptLoop()
{
    while (!m_stopping) {
        pollfd fds[2] = {{m_listener, POLLIN, 0}, {m_wakeRead, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0)
            continue;
        if (fds[1].revents || m_stopping)
            return;
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        ++m_connections;
        auto connection = std::make_unique<Connection>();
        connection->fd = fd;
        Connection* raw = connection.get();
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open.push_back(std::move(connection));
        raw->thread = std::thread([this, raw] { Serve(*raw); });
    }
}

void HttpTestServer::Serve(Connection& connection)
{
    // The peer sees the end of the connection when serving ends; the
    // descriptor itself is closed by Stop, after this thread is joined.
    struct EndOfConnection {
        int fd;
        ~EndOfConnection() { ::shutdown(fd, SHUT_RDWR); }
    } endOfConnection{connection.fd};

    // Reads until `ready` holds; false when the peer closed, the server
    // stops, the connection idled too long or `limit` bytes are exceeded.
    const auto readUntil = [&](auto ready, std::size_t limit) {
        auto idleSince = std::chrono::steady_clock::now();
        while (!ready()) {
            if (m_stopping || connection.received.size() > limit ||
                std::chrono::steady_clock::now() - idleSince > kIdleLimit)
                return false;
            pollfd fd{connection.fd, POLLIN, 0};
            if (::poll(&fd, 1, kPollSliceMs) <= 0)
                continue;
            char chunk[16 * 1024];
            const ssize_t n = ::recv(connection.fd, chunk, sizeof(chunk), 0);
            if (n <= 0)
                return false;
            connection.received.append(chunk, static_cast<size_t>(n));
            idleSince = std::chrono::steady_clock::now();
        }
        return true;
    };
    const auto refuse = [&](int status, const char* reason) {
        HttpTestResponse response;
        response.status = status;
        response.reason = reason;
        SendResponse(connection, response, false, false);
    };

    // What is not a request line (a TLS handshake, binary noise) is refused
    // at its first byte rather than waited on.
    const auto notHttp = [&] {
        return !connection.received.empty() && (connection.received[0] < 'A' || connection.received[0] > 'Z');
    };
    for (;;) {
        size_t headerEnd = std::string::npos;
        const bool gotHeaders = readUntil(
            [&] {
                return notHttp() || (headerEnd = connection.received.find("\r\n\r\n")) != std::string::npos;
            },
            kMaxHeaderBytes);
        if (gotHeaders && notHttp()) {
            refuse(400, "Bad Request");
            return;
        }
        if (!gotHeaders) {
            if (connection.received.size() > kMaxHeaderBytes)
                refuse(431, "Request Header Fields Too Large");
            return;
        }
        if (headerEnd > kMaxHeaderBytes) {
            refuse(431, "Request Header Fields Too Large");
            return;
        }

        HttpTestRequest request;
        const std::string head = connection.received.substr(0, headerEnd);
        connection.received.erase(0, headerEnd + 4);
        const size_t lineEnd = std::min(head.find("\r\n"), head.size());
        const std::string requestLine = head.substr(0, lineEnd);
        const size_t firstSpace = requestLine.find(' ');
        const size_t secondSpace = requestLine.find(' ', firstSpace + 1);
        if (firstSpace == std::string::npos || secondSpace == std::string::npos ||
            requestLine.compare(secondSpace + 1, 5, "HTTP/") != 0) {
            refuse(400, "Bad Request");
            return;
        }
        request.method = requestLine.substr(0, firstSpace);
        request.target = requestLine.substr(firstSpace + 1, secondSpace - firstSpace - 1);
        const bool http10 = requestLine.compare(secondSpace + 1, std::string::npos, "HTTP/1.0") == 0;
        const size_t question = request.target.find('?');
        request.path = request.target.substr(0, question);
        if (question != std::string::npos)
            request.query = request.target.substr(question + 1);

        size_t position = lineEnd + 2;
        while (position < head.size()) {
            const size_t end = std::min(head.find("\r\n", position), head.size());
            const std::string line = head.substr(position, end - position);
            position = end + 2;
            const size_t colon = line.find(':');
            if (colon == std::string::npos || colon == 0) {
                refuse(400, "Bad Request");
                return;
            }
            request.headers.emplace_back(line.substr(0, colon), Trim(line.substr(colon + 1)));
        }

        if (request.HasHeader("Transfer-Encoding")) {
            refuse(411, "Length Required");
            return;
        }
        size_t bodyLength = 0;
        if (request.HasHeader("Content-Length")) {
            const std::string length = request.Header("Content-Length");
            if (length.empty() || length.size() > 9 ||
                !std::all_of(length.begin(), length.end(), [](char c) { return c >= '0' && c <= '9'; })) {
                refuse(400, "Bad Request");
                return;
            }
            bodyLength = std::stoul(length);
            if (bodyLength > kMaxBodyBytes) {
                refuse(413, "Content Too Large");
                return;
            }
        }
        if (!readUntil([&] { return connection.received.size() >= bodyLength; }, kMaxBodyBytes + kMaxHeaderBytes))
            return;
        request.body = connection.received.substr(0, bodyLength);
        connection.received.erase(0, bodyLength);

        Record(request);
        const HttpTestResponse response = Answer(request);
        const bool keepAlive = !http10 && !EqualsNoCase(request.Header("Connection"), "close") &&
                               response.framing != HttpTestResponse::Framing::CloseDelimited;
        if (!SendResponse(connection, response, request.method == "HEAD", keepAlive) || !keepAlive)
            return;
    }
}

HttpTestResponse HttpTestServer::Answer(const HttpTestRequest& request)
{
    Handler handler;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto route = m_routes.find(request.path);
        if (route != m_routes.end())
            handler = route->second;
    }
    if (!handler) {
        HttpTestResponse missing;
        missing.status = 404;
        missing.reason = "Not Found";
        missing.body = "not found";
        return missing;
    }
    return handler(request);
}

bool HttpTestServer::SendResponse(Connection& connection, const HttpTestResponse& response, bool headOnly,
                                  bool keepAlive)
{
    using Framing = HttpTestResponse::Framing;
    const bool noBody = headOnly || response.status == 204 || response.status == 304 ||
                        (response.status >= 100 && response.status < 200);
    std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " + response.reason + "\r\n";
    for (const auto& [name, value] : response.headers)
        head += name + ": " + value + "\r\n";
    if (response.framing == Framing::ContentLength && !FindHeader(response.headers, "Content-Length") &&
        response.status != 204 && response.status != 304)
        head += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
    if (response.framing == Framing::Chunked && !noBody)
        head += "Transfer-Encoding: chunked\r\n";
    if (!keepAlive)
        head += "Connection: close\r\n";
    head += "\r\n";
    if (!SendAll(connection, head))
        return false;
    if (noBody)
        return true;

    const std::string& body = response.body;
    const size_t pieceSize = response.pieceSize ? response.pieceSize : std::max<size_t>(body.size(), 1);
    for (size_t offset = 0; offset < body.size(); offset += pieceSize) {
        const std::string piece = body.substr(offset, pieceSize);
        if (response.framing == Framing::Chunked) {
            char size[32];
            std::snprintf(size, sizeof(size), "%zx\r\n", piece.size());
            if (!SendAll(connection, size + piece + "\r\n"))
                return false;
        } else if (!SendAll(connection, piece)) {
            return false;
        }
        if (response.pause.count() > 0 && !PauseUnlessStopping(response.pause))
            return false;
    }
    if (response.framing == Framing::Chunked)
        return SendAll(connection, "0\r\n\r\n");
    return true;
}

bool HttpTestServer::SendAll(Connection& connection, const std::string& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        if (m_stopping)
            return false;
        const ssize_t n = ::send(connection.fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

void HttpTestServer::Record(const HttpTestRequest& request)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_log.push_back(request);
    }
    m_changed.notify_all();
}

bool HttpTestServer::PauseUnlessStopping(std::chrono::milliseconds duration)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return !m_changed.wait_for(lock, duration, [this] { return m_stopping.load(); });
}

}  // namespace coralink::testing
