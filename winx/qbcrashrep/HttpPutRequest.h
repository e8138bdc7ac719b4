#pragma once
// The signed PUT that stores one object of a crash report.
//
// The Authorization header follows the object storage's scheme: an
// HMAC-SHA-1 signature over the method, the object path and a one-hour key
// time, made with the storage account's secret key, and the account's
// access key identifier in clear:
//   q-sign-algorithm=sha1&q-ak=<id>&q-sign-time=<start>;<end>&q-key-time=
//   <start>;<end>&q-header-list=&q-url-param-list=&q-signature=<hex>
// The keys are settings (CCrashUploadSettings); none is built in.
//
// A PUT counts only when the storage answers 2xx: a refusal is a failure.
// Plain HTTP goes only to loopback hosts (the platform's rule); every other
// host is reached over TLS, whatever its port.
//
// Threads: one request on one thread; Send blocks it.

#include "platform/String.h"
#include "platform/Types.h"

#include <cstdint>
#include <string>

struct CStorageKeys {
    std::string accessKeyId;
    std::string secretKey;
};

// "<start>;<end>" for a time in 100-nanosecond units since 1970 (UTC).
std::string FormatKeyTime(uint64_t unixTime100ns);

// The value of the Authorization header for a method and an (unescaped) URL
// path, with the key time of `unixTime100ns`.
std::string FormatObjectStorageAuthorization(const std::string& method, const std::string& path,
                                             const CStorageKeys& keys, uint64_t unixTime100ns);
// The same for the present time.
std::string FormatObjectStorageAuthorization(const std::string& method, const std::string& path,
                                             const CStorageKeys& keys);

// The header block of an object's PUT: "Accept-Encoding: gzip",
// "Content-type: text/plain" and the Authorization header, each ending in
// CR LF. Empty when the URL has no path.
std::string BuildUploadHeaders(const std::string& url, const CStorageKeys& keys);

// The URL's path, percent-decoded; false when the URL does not parse.
bool CrackUrlPath(const std::string& url, std::string& path);

class CHttpPutRequest {
public:
    explicit CHttpPutRequest(std::string userAgent) : m_userAgent(std::move(userAgent)) {}

    // Puts `body` to `url` with the header block. False at the first step
    // that fails ("cracking url", "opening request", "adding headers",
    // "sending request", "storing object"), which LastFailedStep names.
    bool Send(const std::string& url, const std::string& headers, const std::string& body);

    const std::string& LastFailedStep() const { return m_lastFailedStep; }
    // The WinINet error of the failed step, or the HTTP status of a refusal.
    DWORD LastError() const { return m_lastError; }

private:
    bool Fail(const char* step, DWORD error);

    std::string m_userAgent;
    std::string m_lastFailedStep;
    DWORD m_lastError = 0;
};
