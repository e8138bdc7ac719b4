#include "qbclient/telemetry/update/HTTPFile.h"

#include "qbclient/core/buffers/Buffer.h"
#include "qbclient/core/diagnostics/Logger.h"
#include "qbclient/core/files/File.h"
#include "qbclient/core/net/Url.h"

#include "platform/Error.h"
#include "platform/Network.h"

#include <algorithm>

namespace {

// How long a connection may take, and how long a transfer may make no
// progress, before the fetch fails: no wait on the network is unbounded.
constexpr DWORD kConnectTimeoutMs = 30000;
constexpr DWORD kReceiveTimeoutMs = 60000;
constexpr DWORD kWholeBodyChunk = 2048;

std::mutex g_userAgentLock;
CString g_userAgent;

// The position just after "scheme://" and the end of the authority.
bool FindAuthority(const CString& url, int& start, int& end)
{
    const int scheme = url.Find(u"://");
    if (scheme < 0)
        return false;
    start = scheme + 3;
    end = start;
    while (end < url.GetLength() && url[end] != u'/' && url[end] != u'?' && url[end] != u'#')
        ++end;
    return true;
}

// The URL without "user:password@".
CString WithoutUserInfo(const CString& url)
{
    int start = 0;
    int end = 0;
    if (!FindAuthority(url, start, end))
        return url;
    int at = -1;
    for (int i = start; i < end; ++i)
        if (url[i] == u'@')
            at = i;
    if (at < 0)
        return url;
    return url.Left(start) + url.Mid(at + 1);
}

}  // namespace

CHTTPFile::CHTTPFile(ILogger& logger) : m_logger(logger) {}

CHTTPFile::~CHTTPFile()
{
    Close();
}

void CHTTPFile::SetUserAgent(const CString& userAgent)
{
    std::lock_guard<std::mutex> lock(g_userAgentLock);
    g_userAgent = userAgent;
}

CString CHTTPFile::GetUserAgent()
{
    std::lock_guard<std::mutex> lock(g_userAgentLock);
    return g_userAgent;
}

CString CHTTPFile::UrlForLog(const CString& url)
{
    return WithoutUserInfo(url);
}

void CHTTPFile::Cancel()
{
    std::lock_guard<std::mutex> lock(m_requestLock);
    m_cancelled = true;
    if (m_request)
        m_request->Cancel();
}

void CHTTPFile::Close()
{
    std::unique_ptr<winx::CHttpRequest> request;
    {
        std::lock_guard<std::mutex> lock(m_requestLock);
        request = std::move(m_request);
    }
    request.reset();
    m_session.reset();
}

bool CHTTPFile::IsFileUrl() const
{
    return m_url.Left(5).CompareNoCase(u"file:") == 0;
}

DWORD CHTTPFile::Canonicalize(const CString& url)
{
    CString canonical = url;
    CUrlComponents parts;
    if (!CanonicalizeUrl(canonical) || !CrackUrl(canonical, parts)) {
        const DWORD error = GetLastError() ? GetLastError() : ERROR_INTERNET_INVALID_URL;
        m_logger.Error(u"[CHTTPFile] Unable to parse URL %s: %d", UrlForLog(url).GetString(), error);
        return error;
    }
    m_url = canonical;
    return 0;
}

DWORD CHTTPFile::Open()
{
    if (!InternetGetConnectedState(nullptr, 0)) {
        m_logger.Error(u"[CHTTPFile] The system is off line.");
        return NERR_UseNotFound;
    }
    CUrlComponents parts;
    if (!CrackUrl(m_url, parts)) {
        m_logger.Error(u"[CHTTPFile] Unable to parse URL %s: %d", UrlForLog(m_url).GetString(),
                       ERROR_INTERNET_INVALID_URL);
        return ERROR_INTERNET_INVALID_URL;
    }
    Close();
    m_session = std::make_unique<winx::CHttpSession>(GetUserAgent().ToUtf8());
    m_session->SetConnectTimeout(kConnectTimeoutMs);
    m_session->SetReceiveTimeout(kReceiveTimeoutMs);
    m_session->SetSendTimeout(kReceiveTimeoutMs);
    auto request = std::make_unique<winx::CHttpRequest>(*m_session);
    DWORD error = request->Open("GET", WithoutUserInfo(m_url).ToUtf8());
    if (error) {
        m_logger.Error(u"[CHTTPFile] Unable to open HTTP request: %d", error);
        return error;
    }
    if (!parts.user.IsEmpty() || !parts.password.IsEmpty())
        request->SetCredentials(parts.user.ToUtf8(), parts.password.ToUtf8());
    (void)request->SetHeader("Accept", "*/*");
    (void)request->SetHeader("Pragma", "no-cache");
    (void)request->SetHeader("Cache-Control", "no-cache");
    winx::CHttpRequest* sending = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_requestLock);
        if (m_cancelled)
            return ERROR_INTERNET_OPERATION_CANCELLED;
        m_request = std::move(request);
        sending = m_request.get();
    }
    error = sending->Send();
    if (error == ERROR_INTERNET_CANNOT_CONNECT || error == ERROR_INTERNET_NAME_NOT_RESOLVED ||
        error == ERROR_INTERNET_TIMEOUT) {
        m_logger.Error(u"[CHTTPFile] Unable to connect to %s", parts.host.GetString());
        Close();
        return error;
    }
    if (error) {
        m_logger.Error(u"[CHTTPFile] Unable to send HTTP request: %d", error);
        Close();
        return error;
    }
    const int status = sending->StatusCode();
    m_logger.Info(u"[CHTTPFile] Received status code %d when accessing URL %s", status, UrlForLog(m_url).GetString());
    if (status >= 200 && status <= 299)
        return 0;
    Close();
    if (status == 401 || status == 403 || status == 407)
        return ERROR_INTERNET_INCORRECT_PASSWORD;
    return ERROR_FILE_NOT_FOUND;
}

DWORD CHTTPFile::LocalFileLength(DWORD& length)
{
    length = 0;
    CUrlComponents parts;
    if (!CrackUrl(m_url, parts))
        return ERROR_INTERNET_INVALID_URL;
    CFile file;
    if (!file.Open(parts.path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING))
        return file.GetErrorCode() ? file.GetErrorCode() : ERROR_FILE_NOT_FOUND;
    ULONGLONG size = 0;
    if (!file.GetSize64(size))
        return file.GetErrorCode() ? file.GetErrorCode() : ERROR_INVALID_DATA;
    if (size > kMaxWholeFileBytes)
        return ERROR_FILE_TOO_LARGE;
    length = static_cast<DWORD>(size);
    return 0;
}

DWORD CHTTPFile::ReadLocalFile(CBuffer& buffer)
{
    DWORD length = 0;
    if (const DWORD error = LocalFileLength(length))
        return error;
    CUrlComponents parts;
    if (!CrackUrl(m_url, parts))
        return ERROR_INTERNET_INVALID_URL;
    if (!CFile::ReadAll(parts.path, buffer))
        return GetLastError() ? GetLastError() : ERROR_READ_FAULT;
    return 0;
}

DWORD CHTTPFile::Download(const CString& url, CBuffer& buffer)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (const DWORD error = Canonicalize(url))
        return error;
    if (IsFileUrl())
        return ReadLocalFile(buffer);
    if (const DWORD error = Open())
        return error;
    BYTE chunk[kWholeBodyChunk];
    DWORD result = 0;
    UINT total = 0;
    for (;;) {
        std::size_t read = 0;
        const DWORD error = m_request->Read(chunk, sizeof chunk, read);
        if (error || read == 0) {
            result = error;
            break;
        }
        total += static_cast<UINT>(read);
        if (total > kMaxWholeFileBytes) {
            result = ERROR_INVALID_DATA;
            break;
        }
        if (!buffer.Append(chunk, static_cast<UINT>(read))) {
            result = ERROR_NOT_ENOUGH_MEMORY;
            break;
        }
    }
    Close();
    return result;
}

DWORD CHTTPFile::GetLength(const CString& url, DWORD& length)
{
    std::lock_guard<std::mutex> lock(m_lock);
    length = 0;
    if (const DWORD error = Canonicalize(url))
        return error;
    if (IsFileUrl())
        return LocalFileLength(length);
    if (const DWORD error = Open())
        return error;
    const auto contentLength = m_request->ContentLength();
    if (contentLength)
        length = static_cast<DWORD>(std::min<std::uint64_t>(*contentLength, 0xFFFFFFFFu));
    return 0;
}

DWORD CHTTPFile::Read(BYTE* chunk, DWORD capacity, DWORD& count)
{
    std::lock_guard<std::mutex> lock(m_lock);
    count = 0;
    if (!m_request || capacity < 2)
        return ERROR_INVALID_HANDLE;
    std::size_t read = 0;
    if (const DWORD error = m_request->Read(chunk, capacity - 1, read)) {
        Close();
        return error;
    }
    if (read == 0) {
        Close();
        return 0;
    }
    count = static_cast<DWORD>(read);
    return 0;
}
