#include "qbcrashrep/HttpPutRequest.h"

#include "platform/Clock.h"
#include "platform/Http.h"

#include <curl/curl.h>
#include <memory>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

namespace {

// Seconds that one signature stays valid.
constexpr uint64_t kKeyLifetime100ns = 36000000000ull;
constexpr uint64_t k100nsPerSecond = 10000000ull;

std::string Hex(const unsigned char* bytes, size_t size)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        hex.push_back(kDigits[bytes[i] >> 4]);
        hex.push_back(kDigits[bytes[i] & 0xF]);
    }
    return hex;
}

std::string HmacSha1Hex(const std::string& key, const std::string& data)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
         data.size(), digest, &length);
    return Hex(digest, length);
}

std::string Sha1Hex(const std::string& data)
{
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest);
    return Hex(digest, sizeof digest);
}

uint64_t UnixTimeNow100ns()
{
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    const uint64_t since1601 = (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    constexpr uint64_t k1601To1970 = 116444736000000000ull;
    return since1601 - k1601To1970;
}

}  // namespace

std::string FormatKeyTime(uint64_t unixTime100ns)
{
    return std::to_string(unixTime100ns / k100nsPerSecond) + ";" +
           std::to_string((unixTime100ns + kKeyLifetime100ns) / k100nsPerSecond);
}

std::string FormatObjectStorageAuthorization(const std::string& method, const std::string& path,
                                             const CStorageKeys& keys, uint64_t unixTime100ns)
{
    const std::string keyTime = FormatKeyTime(unixTime100ns);
    const std::string signKey = HmacSha1Hex(keys.secretKey, keyTime);
    std::string lowerMethod = method;
    for (char& ch : lowerMethod)
        ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
    const std::string request = lowerMethod + "\n" + path + "\n" + "\n" + "\n";
    const std::string toSign = "sha1\n" + keyTime + "\n" + Sha1Hex(request) + "\n";
    const std::string signature = HmacSha1Hex(signKey, toSign);
    return "q-sign-algorithm=sha1&q-ak=" + keys.accessKeyId + "&q-sign-time=" + keyTime + "&q-key-time=" + keyTime +
           "&q-header-list=" + "&q-url-param-list=" + "&q-signature=" + signature;
}

std::string FormatObjectStorageAuthorization(const std::string& method, const std::string& path,
                                             const CStorageKeys& keys)
{
    return FormatObjectStorageAuthorization(method, path, keys, UnixTimeNow100ns());
}

bool CrackUrlPath(const std::string& url, std::string& path)
{
    if (url.empty())
        return false;
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), &curl_url_cleanup);
    char* part = nullptr;
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK ||
        curl_url_get(handle.get(), CURLUPART_PATH, &part, CURLU_URLDECODE) != CURLUE_OK)
        return false;
    path = part;
    curl_free(part);
    return true;
}

std::string BuildUploadHeaders(const std::string& url, const CStorageKeys& keys)
{
    std::string path;
    if (!CrackUrlPath(url, path))
        return {};
    return "Accept-Encoding: gzip\r\nContent-type: text/plain\r\nAuthorization: " +
           FormatObjectStorageAuthorization("PUT", path, keys) + "\r\n";
}

bool CHttpPutRequest::Fail(const char* step, DWORD error)
{
    m_lastFailedStep = step;
    m_lastError = error;
    return false;
}

bool CHttpPutRequest::Send(const std::string& url, const std::string& headers, const std::string& body)
{
    m_lastFailedStep.clear();
    m_lastError = 0;
    std::string path;
    if (!CrackUrlPath(url, path))
        return Fail("cracking url", ERROR_INTERNET_INVALID_URL);

    winx::CHttpSession session(m_userAgent);
    winx::CHttpRequest request(session);
    if (const DWORD error = request.Open("PUT", url))
        return Fail("opening request", error);
    if (!headers.empty())
        if (const DWORD error = request.AddHeaders(headers))
            return Fail("adding headers", error);
    request.SetBody(body);
    if (const DWORD error = request.Send())
        return Fail("sending request", error);
    const int status = request.StatusCode();
    if (status < 200 || status > 299)
        return Fail("storing object", static_cast<DWORD>(status));
    return true;
}
