#pragma once
// TWinINetHttpClient: the transport of every Orbis call. The binary protocol
// writes the bytes of one or more calls into the write buffer; flush posts
// them as one HTTP POST body to the service URL; the protocol's reads are
// then served from the whole response body, which the first read after the
// post fetches in one go (with its status and content type judged first).
//
// One object serves one URL (host, path, port) and keeps its session open
// between posts, so consecutive calls share one kept-alive connection. The
// transport pool (TransportPool.h) creates, hands out again and frees them.
//
// Transport rules: plain HTTP only to a loopback host that is not on port
// 443; every other URL is TLS, whatever its port, with certificates always
// verified and never overridden; no redirect is followed (a 3xx answer is a
// failed status at the first read). No retries: a failed post fails the
// call, and its bytes are dropped so that the next call on the transport
// never sends them again.
//
// Failures are COrbisTransportException (TransportKind.h) with this
// system's kinds and messages; WinINet error numbers are kept in lastError_.
//
// A transport given an abort (TransportAbort.h) lets another thread stop its
// post in flight: the post fails with ERROR_INTERNET_OPERATION_CANCELLED at
// once, and so does every later one.

#include "qbclient/api/wire/RemainingInput.h"
#include "qbclient/api/wire/TransportAbort.h"

#include "platform/Types.h"

#include <thrift/transport/TVirtualTransport.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace winx {
class CHttpSession;
class CHttpRequest;
}  // namespace winx

namespace apache::thrift::transport {

class TWinINetHttpClient : public TVirtualTransport<TWinINetHttpClient>, public IRemainingInput {
public:
    // Sent when the user agent given is empty.
    static constexpr const char* kDefaultUserAgent = "HVTS CL/Windows";
    static constexpr std::size_t kInitialBufferSize = 1024;
    // Bytes of a text/html answer shown in the failure message.
    static constexpr std::size_t kHtmlExcerptBytes = 4096;

    struct Timeouts {
        DWORD connectMs;
        DWORD sendMs;
        DWORD receiveMs;
    };
    static constexpr Timeouts kNormalTimeouts{60000, 60000, 300000};
    static constexpr Timeouts kShortTimeouts{15000, 15000, 60000};

    // Port 0 means 80.
    TWinINetHttpClient(std::string host, std::string path, int port, std::string userAgent);
    ~TWinINetHttpClient() override;
    TWinINetHttpClient(const TWinINetHttpClient&) = delete;
    TWinINetHttpClient& operator=(const TWinINetHttpClient&) = delete;

    // ---- the Thrift transport ----
    bool isOpen() const override;
    bool peek() override { return isOpen(); }
    void open() override;
    void close() override;
    uint32_t read(uint8_t* buffer, uint32_t length);
    void write(const uint8_t* buffer, uint32_t length);
    void flush() override;

    // ---- IRemainingInput: unread bytes of the current response body ----
    std::uint64_t RemainingInputBytes() const override;

    // ---- its own operations ----
    // False after a time-out, a handle in the wrong state or a reset
    // connection: the pool never hands such a transport out again.
    bool IsReusable() const;
    // Prepares a pooled transport for its next user: flags, status, last
    // error and abort cleared, both buffers emptied with fresh storage, last
    // use now. Session and byte counters stay.
    void ResetForReuse();
    // The abort that stops this transport's posts from another thread (null:
    // none). Set by the thread that uses the transport, between posts.
    void SetAbort(std::shared_ptr<CTransportAbort> abort) { abort_ = std::move(abort); }
    const std::shared_ptr<CTransportAbort>& Abort() const { return abort_; }

    // The text of a WinINet or system error number: its system message
    // when the system has one, else its WinINet name
    // ("INTERNET_CANNOT_CONNECT"), else the number.
    static std::string ErrorText(DWORD code);

    // False for an empty host and for one holding "@", "#", "/", "?", "\\"
    // or a control character: such a transport never opens.
    static bool IsAcceptableHost(const std::string& host);

    // The URL this transport posts to; empty when the host is not
    // acceptable.
    std::string Url() const;
    const std::string& Host() const { return host_; }
    const std::string& Path() const { return path_; }
    int Port() const { return port_; }
    // The time-outs the session was opened with (the normal ones while closed).
    Timeouts OpenedTimeouts() const { return openedTimeouts_; }

    // Flags and counters, set and read by the transport's users.
    bool closeConnection_ = false;
    bool deferFlush_ = false;
    bool shortTimeouts_ = false;
    std::uint64_t bytesSent_ = 0;
    std::uint64_t bytesReceived_ = 0;
    int statusCode_ = 0;
    DWORD lastError_ = 0;
    // Written by the connection's thread, read by the pool's reaper.
    std::atomic<DWORD> lastUsed_{0};

private:
    void OpenRequest();
    // Destroys the request, first taking it back from the abort.
    void DropRequest();
    void SendRequest();
    // Reads and drops what is left of the response.
    void DrainResponse();
    // Fetches the whole body into the read buffer; its size (0 at the end).
    uint32_t ReceiveResponse();

    std::string userAgent_;
    std::string host_;
    std::string path_;
    int port_;
    std::unique_ptr<winx::CHttpSession> session_;
    bool connected_ = false;
    std::unique_ptr<winx::CHttpRequest> request_;
    std::shared_ptr<CTransportAbort> abort_;
    Timeouts openedTimeouts_ = kNormalTimeouts;
    std::string writeBuffer_;
    std::string readBuffer_;
    std::size_t readPosition_ = 0;
};

}  // namespace apache::thrift::transport

// Whether the platform's "work offline" switch is on (the per-user internet
// setting "GlobalUserOffline"): while it is, no transport opens.
bool IsInternetOffline();
void SetInternetOffline(bool offline);
