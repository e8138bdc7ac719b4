#include "qbclient/api/wire/ServiceTransport.h"

#include "qbclient/api/wire/TransportKind.h"

#include "qbclient/core/net/WinInetErrorName.h"

#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/Http.h"
#include "platform/Registry.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace apache::thrift::transport {

namespace {

constexpr std::size_t kChunkBytes = 1024;
// Bodies are held whole in memory; beyond this a response cannot be one of
// the service's (the largest resource is well below it).
constexpr std::uint64_t kMaxResponseBytes = 0x7FFFFFFF;

[[noreturn]] void Fail(TransportKind kind, const std::string& message)
{
    throw COrbisTransportException(kind, message);
}

[[noreturn]] void FailOutOfMemory()
{
    Fail(TransportKind::Unknown, "Out of memory.");
}

std::string WithLastError(std::string message, DWORD lastError)
{
    if (lastError != 0)
        message += ", last error: " + TWinINetHttpClient::ErrorText(lastError);
    return message;
}

}  // namespace

TWinINetHttpClient::TWinINetHttpClient(std::string host, std::string path, int port, std::string userAgent)
    : userAgent_(std::move(userAgent)), host_(std::move(host)), path_(std::move(path)), port_(port == 0 ? 80 : port)
{
    writeBuffer_.reserve(kInitialBufferSize);
    readBuffer_.reserve(kInitialBufferSize);
}

TWinINetHttpClient::~TWinINetHttpClient()
{
    close();
}

bool TWinINetHttpClient::isOpen() const
{
    return session_ != nullptr && connected_;
}

void TWinINetHttpClient::open()
{
    if (isOpen())
        Fail(TransportKind::AlreadyOpen, "open");
    if (IsInternetOffline())
        Fail(TransportKind::BadArgs, "Windows Internet subsystem is in offline mode");
    if (!IsAcceptableHost(host_))
        Fail(TransportKind::BadArgs, "Can't connect Internet, error: " + ErrorText(ERROR_INTERNET_INVALID_URL));
    // Name resolution and connecting happen with the first post, as the
    // connection of the handles below is made lazily.
    try {
        const std::string& agent = userAgent_.empty() ? std::string(kDefaultUserAgent) : userAgent_;
        auto session = std::make_unique<winx::CHttpSession>(agent);
        // The set is chosen now: an open transport keeps the time-outs of
        // its opening.
        openedTimeouts_ = shortTimeouts_ ? kShortTimeouts : kNormalTimeouts;
        session->SetConnectTimeout(openedTimeouts_.connectMs);
        session->SetSendTimeout(openedTimeouts_.sendMs);
        session->SetReceiveTimeout(openedTimeouts_.receiveMs);
        session_ = std::move(session);
        connected_ = true;
    } catch (const std::bad_alloc&) {
        Fail(TransportKind::BadArgs, "Can't open Internet, error: " + ErrorText(ERROR_NOT_ENOUGH_MEMORY));
    }
}

void TWinINetHttpClient::close()
{
    DropRequest();
    connected_ = false;
    session_.reset();
}

bool TWinINetHttpClient::IsAcceptableHost(const std::string& host)
{
    // Anything that could end the authority or start a path, query or
    // fragment would send the token-bearing body to another host or place.
    if (host.empty())
        return false;
    for (const char c : host) {
        const auto unit = static_cast<unsigned char>(c);
        if (unit < 0x20 || unit == 0x7F || std::strchr("@#/?\\", c))
            return false;
    }
    return true;
}

std::string TWinINetHttpClient::Url() const
{
    if (!IsAcceptableHost(host_))
        return std::string();
    // TLS unless the host is this machine's loopback (and the port is not
    // the TLS one): no token or password travels in clear to another host.
    const bool tls = port_ == INTERNET_DEFAULT_HTTPS_PORT || !winx::IsLoopbackHost(host_);
    const bool bracket = host_.find(':') != std::string::npos && host_.front() != '[';
    std::string url = tls ? "https://" : "http://";
    url += bracket ? "[" + host_ + "]" : host_;
    url += ":" + std::to_string(port_);
    url += path_.empty() || path_.front() != '/' ? "/" + path_ : path_;
    return url;
}

void TWinINetHttpClient::write(const uint8_t* buffer, uint32_t length)
{
    if (!isOpen())
        Fail(TransportKind::NotOpen, "write");
    try {
        writeBuffer_.append(reinterpret_cast<const char*>(buffer), length);
    } catch (const std::bad_alloc&) {
        FailOutOfMemory();
    } catch (const std::length_error&) {
        FailOutOfMemory();
    }
}

void TWinINetHttpClient::flush()
{
    if (!isOpen())
        Fail(TransportKind::NotOpen, "flush");
    if (deferFlush_)
        return;
    // What is left of the previous response (a reply abandoned midway)
    // belongs to that post: the next reads are the new response's.
    readBuffer_.clear();
    readPosition_ = 0;
    OpenRequest();
    SendRequest();
    lastUsed_ = GetTickCount();
}

void TWinINetHttpClient::DropRequest()
{
    if (request_ && abort_)
        abort_->Detach(*request_);
    request_.reset();
}

void TWinINetHttpClient::OpenRequest()
{
    DropRequest();
    auto request = std::make_unique<winx::CHttpRequest>(*session_);
    const std::string url = Url();
    if (url.empty())
        Fail(TransportKind::BadArgs, "Can't open HTTP request, error: " + ErrorText(ERROR_INTERNET_INVALID_URL));
    if (const DWORD error = request->Open("POST", url))
        Fail(TransportKind::BadArgs, "Can't open HTTP request, error: " + ErrorText(error));
    std::string headers[] = {"Content-Type: application/x-thrift", "Accept: application/x-thrift",
                             "X-Feature-Version: 2", closeConnection_ ? "Connection: close" : ""};
    closeConnection_ = false;
    for (const std::string& header : headers) {
        if (header.empty())
            continue;
        if (const DWORD error = request->AddHeaders(header))
            Fail(TransportKind::BadArgs,
                 "Can't add HTTP request header: \"" + header + "\", error: " + ErrorText(error));
    }
    // Registered before it is sent: an abort from now on cancels it.
    if (abort_ && !abort_->Attach(*request)) {
        lastError_ = ERROR_INTERNET_OPERATION_CANCELLED;
        Fail(TransportKind::Interrupted, "Can't send HTTP request, error: " + ErrorText(lastError_));
    }
    request_ = std::move(request);
}

void TWinINetHttpClient::SendRequest()
{
    // The body's Content-Length (0 for an empty one) is written by the
    // request itself.
    const std::size_t length = writeBuffer_.size();
    lastError_ = 0;
    // The body carries the account's token: a redirect is not followed (it
    // would repeat the token to another host), it fails at the first read.
    request_->SetBodyCarriesCredentials();
    // The bytes of this post are never sent again: a failed call is not
    // repeated by the next call on the transport.
    request_->SetBody(std::exchange(writeBuffer_, std::string()));

    const DWORD sendError = request_->Send();
    if (sendError == 0) {
        statusCode_ = request_->StatusCode();
        // Any status is a successful post; the first read judges it. No
        // credentials dialog exists here: 401, 403 and 407 reach the read.
        bytesSent_ += length;
        return;
    }

    lastError_ = sendError;
    const std::string failure = "Can't send HTTP request, error: " + ErrorText(lastError_);
    if (lastError_ == ERROR_INTERNET_OPERATION_CANCELLED)
        Fail(TransportKind::Interrupted, failure);
    if (lastError_ == ERROR_INTERNET_CONNECTION_RESET) {
        DrainResponse();
    } else {
        if (request_->StatusCode() == 0)
            Fail(TransportKind::BadArgs,
                 WithLastError("Can't query HTTP request info (status code), error: " +
                                   ErrorText(ERROR_HTTP_HEADER_NOT_FOUND),
                               lastError_));
        statusCode_ = request_->StatusCode();
    }
    // Certificate and redirect errors have no override: the post fails.
    Fail(statusCode_ >= 400 ? TransportKind::TimedOut : TransportKind::BadArgs, failure);
}

void TWinINetHttpClient::DrainResponse()
{
    if (!request_)
        return;
    char scratch[kChunkBytes];
    std::size_t got = 0;
    while (request_->Read(scratch, sizeof scratch, got) == 0 && got > 0) {
    }
}

uint32_t TWinINetHttpClient::read(uint8_t* buffer, uint32_t length)
{
    if (!isOpen() || !request_)
        Fail(TransportKind::NotOpen, "read");
    if (readPosition_ >= readBuffer_.size()) {
        readBuffer_.clear();
        readPosition_ = 0;
        if (ReceiveResponse() == 0)
            return 0;
    }
    const std::size_t count = std::min<std::size_t>(length, readBuffer_.size() - readPosition_);
    std::memcpy(buffer, readBuffer_.data() + readPosition_, count);
    readPosition_ += count;
    return static_cast<uint32_t>(count);
}

std::uint64_t TWinINetHttpClient::RemainingInputBytes() const
{
    return readBuffer_.size() - std::min(readPosition_, readBuffer_.size());
}

uint32_t TWinINetHttpClient::ReceiveResponse()
{
    if (statusCode_ < 200 || statusCode_ > 299) {
        std::string message = "HTTP request failed, code: " + std::to_string(statusCode_);
        const std::string statusText = request_->StatusText().substr(0, 255);
        if (!statusText.empty())
            message += ", error: " + statusText;
        Fail(TransportKind::Interrupted, message);
    }

    const std::optional<std::string> contentType = request_->Header("Content-Type");
    if (!contentType)
        Fail(TransportKind::CorruptedData,
             WithLastError("Can't query HTTP request info (content type), error: " +
                               ErrorText(ERROR_HTTP_HEADER_NOT_FOUND),
                           lastError_));
    if (*contentType != "application/x-thrift") {
        std::string message = "Received unexpected http content type: " + contentType->substr(0, 255);
        if (contentType->compare(0, 9, "text/html") == 0) {
            std::string page(kHtmlExcerptBytes, '\0');
            std::size_t got = 0;
            if (request_->Read(page.data(), page.size(), got) == 0) {
                page.resize(got);
                message += "\n-----------\n" + page + "\n-----------\n";
            }
        }
        Fail(TransportKind::CorruptedData, message);
    }

    std::uint64_t total = 0;
    char chunk[kChunkBytes];
    for (;;) {
        std::size_t got = 0;
        if (const DWORD error = request_->Read(chunk, sizeof chunk, got)) {
            lastError_ = error;
            Fail(TransportKind::EndOfFile, "Can't read from Internet, error: " + ErrorText(error));
        }
        if (got == 0)
            break;
        total += got;
        if (total > kMaxResponseBytes)
            Fail(TransportKind::CorruptedData, "Received a response body too large to hold");
        try {
            readBuffer_.append(chunk, got);
        } catch (const std::bad_alloc&) {
            FailOutOfMemory();
        } catch (const std::length_error&) {
            FailOutOfMemory();
        }
    }
    bytesReceived_ += total;
    return static_cast<uint32_t>(total);
}

bool TWinINetHttpClient::IsReusable() const
{
    // A cancelled post leaves its connection in an unknown state.
    return lastError_ != ERROR_INTERNET_TIMEOUT && lastError_ != ERROR_INTERNET_INCORRECT_HANDLE_STATE &&
           lastError_ != ERROR_INTERNET_CONNECTION_RESET && lastError_ != ERROR_INTERNET_OPERATION_CANCELLED;
}

void TWinINetHttpClient::ResetForReuse()
{
    closeConnection_ = false;
    deferFlush_ = false;
    shortTimeouts_ = false;
    statusCode_ = 0;
    lastError_ = 0;
    if (request_ && abort_)
        abort_->Detach(*request_);
    abort_.reset();
    try {
        std::string freshWrite;
        std::string freshRead;
        freshWrite.reserve(kInitialBufferSize);
        freshRead.reserve(kInitialBufferSize);
        writeBuffer_.swap(freshWrite);
        readBuffer_.swap(freshRead);
        readPosition_ = 0;
    } catch (const std::bad_alloc&) {
        FailOutOfMemory();
    }
    lastUsed_ = GetTickCount();
}

std::string TWinINetHttpClient::ErrorText(DWORD code)
{
    // The system's message when it has one, else the WinINet name, else the
    // number.
    std::string text = winx::GetSystemErrorMessage(code).ToUtf8();
    if (text.empty())
        text = GetWinInetErrorName(code).ToUtf8();
    text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

}  // namespace apache::thrift::transport

namespace {

constexpr const char16_t* kInternetSettingsKey = u"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
constexpr const char16_t* kGlobalUserOffline = u"GlobalUserOffline";

}  // namespace

bool IsInternetOffline()
{
    winx::CRegKey key;
    if (key.Open(HKEY_CURRENT_USER, kInternetSettingsKey, KEY_READ) != ERROR_SUCCESS)
        return false;
    DWORD offline = 0;
    return key.QueryDWORDValue(kGlobalUserOffline, offline) == ERROR_SUCCESS && offline != 0;
}

void SetInternetOffline(bool offline)
{
    winx::CRegKey key;
    if (key.Create(HKEY_CURRENT_USER, kInternetSettingsKey) == ERROR_SUCCESS)
        key.SetDWORDValue(kGlobalUserOffline, offline ? 1 : 0);
}
