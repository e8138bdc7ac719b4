#pragma once
// HTTP requests and the process-wide cookie store, in the shape of the
// Windows internet functions the program was written against, over libcurl.
//
// Transport rules that no caller can loosen:
//   - Plain HTTP goes only to loopback hosts (127.0.0.0/8, ::1, "localhost").
//     An http URL for any other host is refused with
//     ERROR_INTERNET_INVALID_URL before anything is sent; it is not upgraded,
//     so a caller never talks to a host on a scheme it did not name.
//   - The scheme decides TLS, never the port: https://host:8080/ is TLS.
//   - Certificates and host names are always verified. Only a test program
//     linked with the tests' trust setting (testing/HttpTestTrust.h) can
//     name other anchors (its test CA) and route host names to loopback
//     ports; no option, variable or registry value reaches that setting.
//   - A request that carries credentials (an "auth", "Authorization" or
//     "Cookie" header, user credentials, or a cookie of the store for its
//     URL) follows no redirect: the 3xx response is handed back as it is.
//     Other requests follow up to 10 redirects, each target checked by the
//     rules above (a redirect from https to a plain http host fails with
//     ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR).
//   - HTTP/1.1 only, so a response has a status text; when a server sends
//     none, the standard reason phrase of the code stands in for it.
//   - Only http and https; proxies come from the environment (http_proxy,
//     https_proxy, no_proxy), never for loopback hosts.
// Failures are WinINet error numbers (ERROR_INTERNET_*), 0 on success.
//
// Text is UTF-8 (the ANSI code page here): URLs, header lines, cookies.

#include "platform/Types.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// ---------------------------------------------------------------------------
// WinINet error numbers

inline constexpr DWORD INTERNET_ERROR_BASE = 12000;
inline constexpr DWORD ERROR_INTERNET_OUT_OF_HANDLES = 12001;
inline constexpr DWORD ERROR_INTERNET_TIMEOUT = 12002;
inline constexpr DWORD ERROR_INTERNET_EXTENDED_ERROR = 12003;
inline constexpr DWORD ERROR_INTERNET_INTERNAL_ERROR = 12004;
inline constexpr DWORD ERROR_INTERNET_INVALID_URL = 12005;
inline constexpr DWORD ERROR_INTERNET_UNRECOGNIZED_SCHEME = 12006;
inline constexpr DWORD ERROR_INTERNET_NAME_NOT_RESOLVED = 12007;
inline constexpr DWORD ERROR_INTERNET_INVALID_OPTION = 12009;
inline constexpr DWORD ERROR_INTERNET_LOGIN_FAILURE = 12015;
inline constexpr DWORD ERROR_INTERNET_INVALID_OPERATION = 12016;
inline constexpr DWORD ERROR_INTERNET_OPERATION_CANCELLED = 12017;
inline constexpr DWORD ERROR_INTERNET_INCORRECT_HANDLE_TYPE = 12018;
inline constexpr DWORD ERROR_INTERNET_INCORRECT_HANDLE_STATE = 12019;
inline constexpr DWORD ERROR_INTERNET_ITEM_NOT_FOUND = 12028;
inline constexpr DWORD ERROR_INTERNET_CANNOT_CONNECT = 12029;
inline constexpr DWORD ERROR_INTERNET_CONNECTION_ABORTED = 12030;
inline constexpr DWORD ERROR_INTERNET_CONNECTION_RESET = 12031;
inline constexpr DWORD ERROR_INTERNET_SEC_CERT_DATE_INVALID = 12037;
inline constexpr DWORD ERROR_INTERNET_SEC_CERT_CN_INVALID = 12038;
inline constexpr DWORD ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR = 12040;
inline constexpr DWORD ERROR_INTERNET_INVALID_CA = 12045;
inline constexpr DWORD ERROR_INTERNET_SEC_CERT_REV_FAILED = 12057;
inline constexpr DWORD ERROR_HTTP_HEADER_NOT_FOUND = 12150;
inline constexpr DWORD ERROR_HTTP_INVALID_SERVER_RESPONSE = 12152;
inline constexpr DWORD ERROR_HTTP_INVALID_HEADER = 12153;
inline constexpr DWORD ERROR_HTTP_REDIRECT_FAILED = 12156;
inline constexpr DWORD ERROR_INTERNET_SECURITY_CHANNEL_ERROR = 12157;
inline constexpr DWORD ERROR_INTERNET_PROXY_SERVER_UNREACHABLE = 12165;
inline constexpr DWORD ERROR_INTERNET_SEC_INVALID_CERT = 12169;
inline constexpr DWORD ERROR_INTERNET_DECODING_FAILED = 12175;

// ---------------------------------------------------------------------------
// Flags the callers pass on. There is no cache here, so the cache flags are
// accepted and change nothing.

inline constexpr DWORD INTERNET_FLAG_RELOAD = 0x80000000;
inline constexpr DWORD INTERNET_FLAG_NO_CACHE_WRITE = 0x04000000;
inline constexpr DWORD INTERNET_FLAG_PRAGMA_NOCACHE = 0x00000100;
inline constexpr DWORD INTERNET_FLAG_SECURE = 0x00800000;

inline constexpr DWORD HTTP_QUERY_CONTENT_DISPOSITION = 47;

inline constexpr DWORD INTERNET_COOKIE_IS_SECURE = 0x00000001;
inline constexpr DWORD INTERNET_COOKIE_HTTPONLY = 0x00002000;

inline constexpr WORD INTERNET_DEFAULT_HTTP_PORT = 80;
inline constexpr WORD INTERNET_DEFAULT_HTTPS_PORT = 443;

namespace winx {

// ---------------------------------------------------------------------------
// Transport rules

// Whether the host (as in a URL: "[::1]" or "::1", "127.0.0.5", "localhost")
// is this machine's loopback. Names other than "localhost" are not resolved.
bool IsLoopbackHost(std::string_view host);

// Checks a URL against the transport rules: 0 when a request may be made,
// else ERROR_INTERNET_UNRECOGNIZED_SCHEME (not http or https),
// ERROR_INTERNET_INVALID_URL (malformed, or plain http to a host that is not
// loopback).
DWORD CheckRequestUrl(std::string_view url);

// The WinINet number of a libcurl result (CURLcode).
DWORD WinInetErrorFromCurl(int curlCode);

// The standard reason phrase of an HTTP status ("Not Found"); for a code
// without one, the code in decimal.
std::string StandardReasonPhrase(int status);

// ---------------------------------------------------------------------------
// Sessions and requests

// What an internet handle stands for: the user agent, the time-outs and the
// connections kept open for the next request. One thread uses a session at
// a time, with one request in flight.
class CHttpSession {
public:
    explicit CHttpSession(std::string userAgent = {});
    ~CHttpSession();
    CHttpSession(const CHttpSession&) = delete;
    CHttpSession& operator=(const CHttpSession&) = delete;

    const std::string& UserAgent() const { return m_userAgent; }

    // Milliseconds; 0 keeps the default (60 seconds each). The connect
    // time-out bounds making the connection (TLS included); the send and
    // receive time-outs bound how long a transfer may make no progress.
    void SetConnectTimeout(DWORD ms) { m_connectTimeoutMs = ms; }
    void SetSendTimeout(DWORD ms) { m_sendTimeoutMs = ms; }
    void SetReceiveTimeout(DWORD ms) { m_receiveTimeoutMs = ms; }

private:
    friend class CHttpRequest;
    struct Connections;

    std::string m_userAgent;
    DWORD m_connectTimeoutMs = 0;
    DWORD m_sendTimeoutMs = 0;
    DWORD m_receiveTimeoutMs = 0;
    std::unique_ptr<Connections> m_connections;
    bool m_busy = false;
};

// One request: Open, add headers and a body, Send (which returns once the
// final response's headers are in), then read the body. Every call that can
// fail returns 0 or a WinINet number, which LastError() keeps too.
class CHttpRequest {
public:
    explicit CHttpRequest(CHttpSession& session);
    ~CHttpRequest();
    CHttpRequest(const CHttpRequest&) = delete;
    CHttpRequest& operator=(const CHttpRequest&) = delete;

    // Sets the method ("GET", "POST", "PUT", "HEAD", ...) and the URL, which
    // is sent as given: path and query. Spaces, control characters and
    // non-ASCII characters in it are percent-encoded (as UTF-8).
    DWORD Open(std::string_view method, std::string_view url);

    // Sets a header, replacing one of the same name (names compare without
    // case); an empty value removes it. ERROR_HTTP_INVALID_HEADER for a name
    // that is not a token or a value holding CR, LF or NUL.
    DWORD SetHeader(std::string_view name, std::string_view value);
    // Adds "Name: value" lines separated by CR LF (or LF); empty lines are
    // skipped. All or nothing: a malformed line gives
    // ERROR_HTTP_INVALID_HEADER and adds none.
    DWORD AddHeaders(std::string_view block);
    // HTTP basic credentials (the request then carries credentials).
    void SetCredentials(std::string_view user, std::string_view password);
    // Marks a request whose body carries credentials (a token in a service
    // call): like one with credential headers, it follows no redirect.
    void SetBodyCarriesCredentials() { m_bodyCredentials = true; }
    void SetBody(std::string body) { m_body = std::move(body); m_hasBody = true; }

    // Sends the request and waits for the final response's headers.
    DWORD Send();

    // The response (valid after a successful Send).
    int StatusCode() const { return m_status; }
    // The server's status text, or the standard phrase when it sent none.
    std::string StatusText() const;
    // The value of the first header of that name (names compare without
    // case); nullopt when there is none.
    std::optional<std::string> Header(std::string_view name) const;
    const std::vector<std::pair<std::string, std::string>>& Headers() const { return m_headers; }
    // The headers as "Name: value\r\n" lines, in the order received.
    std::string RawHeaders() const;
    // Content-Length when the response has a valid one.
    std::optional<std::uint64_t> ContentLength() const;
    // The URL that answered (differs from the opened one after redirects).
    const std::string& EffectiveUrl() const { return m_url; }

    // The count of body bytes that can be read now without waiting, waiting
    // for some when there are none yet; 0 at the end of the body.
    DWORD QueryDataAvailable(std::size_t& available);
    // Reads until `size` bytes or the end of the body; `read` < `size` only
    // at the end.
    DWORD Read(void* buffer, std::size_t size, std::size_t& read);

    // Stops the request from any thread: the call in progress and every
    // later one fail with ERROR_INTERNET_OPERATION_CANCELLED.
    void Cancel();

    DWORD LastError() const { return m_lastError; }

private:
    struct Transfer;

    DWORD Fail(DWORD error) { return m_lastError = error; }
    DWORD StartTransfer();
    void StopTransfer();
    // Runs the transfer until `ready` holds or it ends; the transfer's error.
    template <class Ready>
    DWORD Pump(Ready ready);
    bool CarriesCredentials() const;
    bool IsRedirect() const;
    DWORD FollowRedirect();
    void OnHeaderLine(std::string_view line);
    // Keeps what an exception caught in a transfer callback means for the
    // transfer's result.
    void KeepCallbackFailure(std::exception_ptr failure) noexcept;
    friend struct TransferCallbacks;

    CHttpSession& m_session;
    std::unique_ptr<Transfer> m_transfer;
    std::string m_method;
    std::string m_url;
    std::vector<std::pair<std::string, std::string>> m_requestHeaders;
    std::string m_body;
    bool m_hasBody = false;
    bool m_credentials = false;
    bool m_bodyCredentials = false;
    std::string m_userPassword;
    int m_redirects = 0;

    int m_status = 0;
    std::string m_statusText;
    std::vector<std::pair<std::string, std::string>> m_headers;
    bool m_headersDone = false;
    std::string m_pending;  // body bytes received and not read yet
    std::size_t m_pendingStart = 0;
    bool m_finished = false;
    DWORD m_transferError = 0;
    DWORD m_callbackError = 0;  // what a callback could not do; the transfer's result then
    DWORD m_lastError = 0;
    std::atomic<bool> m_cancelled{false};
};

// ---------------------------------------------------------------------------
// The process-wide cookie store, shared by every request of the process:
// cookies that responses set are kept in it and sent with later requests.

// Sets a cookie for a URL (http or https) as InternetSetCookie does. `data`
// is the value, optionally followed by attributes ("v; path=/; expires=...;
// domain=example.com; secure; httponly"). Without a path attribute the
// cookie's path is the URL's directory; without a domain attribute it is
// sent to the URL's host only; a domain attribute must be the host or a
// parent of it. `flags` may add INTERNET_COOKIE_IS_SECURE and
// INTERNET_COOKIE_HTTPONLY. 0 or ERROR_INTERNET_INVALID_URL, or
// ERROR_INVALID_PARAMETER for an empty or malformed name, value or domain.
DWORD SetCookie(std::string_view url, std::string_view name, std::string_view data, DWORD flags = 0);

// The cookies that a request to `url` would carry, as "a=1; b=2" (longest
// path first), or only the one named; ERROR_NO_MORE_ITEMS when there is
// none. HTTP-only cookies are included when `withHttpOnly` is set. Secure
// cookies go to https URLs and, as a secure context, to loopback hosts.
DWORD GetCookie(std::string_view url, std::string_view name, std::string& cookies, bool withHttpOnly = false);

}  // namespace winx
