#include "qbclient/core/net/UrlLoader.h"

#include "platform/Error.h"
#include "qbclient/core/buffers/Buffer.h"

#include <algorithm>
#include <limits>

namespace {

// The rooms the values are read into, in characters with the terminator.
constexpr int kContentDispositionChars = 260;
constexpr int kStatusTextChars = 1024;

bool IsSuccessStatus(int status)
{
    return status >= 200 && status <= 299;
}

}  // namespace

CUrlLoader::CUrlLoader() = default;
CUrlLoader::~CUrlLoader() = default;

void CUrlLoader::SetTimeouts(DWORD connectSeconds, DWORD sendSeconds, DWORD receiveSeconds)
{
    m_connectTimeout = connectSeconds;
    m_sendTimeout = sendSeconds;
    m_receiveTimeout = receiveSeconds;
}

void CUrlLoader::Report(DWORD error)
{
    m_lastError = error;
    if (m_callback)
        m_callback->OnUrlLoaderError(this, error);
}

bool CUrlLoader::Progress(DWORD loaded, bool& cancel)
{
    if (m_callback)
        m_callback->OnUrlLoaderProgress(this, loaded, m_contentLength, cancel);
    return !cancel;
}

bool CUrlLoader::Load(CBuffer& buffer, const CString& url, const char16_t* headers, DWORD openFlags, DWORD capture)
{
    m_lastError = 0;
    m_statusCode = 0;
    m_statusText.Empty();
    m_contentDisposition.Empty();
    buffer.SetSize(0);
    m_loaded = 0;
    m_contentLength = 0;
    bool cancel = false;

    if (m_callback)
        m_callback->OnUrlLoaderStarting(this, url, openFlags);
    if (!m_session) {
        m_session = std::make_unique<winx::CHttpSession>(m_userAgent.ToUtf8());
        m_session->SetConnectTimeout(m_connectTimeout * 1000);
        m_session->SetSendTimeout(m_sendTimeout * 1000);
        m_session->SetReceiveTimeout(m_receiveTimeout * 1000);
    }
    const bool result = Fetch(buffer, url, headers, capture, cancel);
    if (m_callback)
        m_callback->OnUrlLoaderFinished(this, cancel);
    return result;
}

bool CUrlLoader::Fetch(CBuffer& buffer, const CString& url, const char16_t* headers, DWORD capture, bool& cancel)
{
    winx::CHttpRequest request(*m_session);
    DWORD error = request.Open("GET", url.ToUtf8());
    if (!error && headers && *headers)
        error = request.AddHeaders(CString(headers).ToUtf8());
    if (!error)
        error = request.Send();
    if (error)
        return Fail(error);

    if (capture & HTTP_QUERY_CONTENT_DISPOSITION) {
        const std::optional<std::string> disposition = request.Header("Content-Disposition");
        const CString text = disposition ? CString(std::string_view(*disposition)) : CString();
        if (!disposition)
            Report(ERROR_HTTP_HEADER_NOT_FOUND);
        else if (text.GetLength() >= kContentDispositionChars)
            Report(ERROR_INSUFFICIENT_BUFFER);
        else
            m_contentDisposition = text;
    }

    if (const std::optional<std::uint64_t> length = request.ContentLength())
        m_contentLength = static_cast<UINT>(std::min<std::uint64_t>(*length, std::numeric_limits<UINT>::max()));
    else
        Report(ERROR_HTTP_HEADER_NOT_FOUND);

    if (m_contentLength == 0) {
        m_statusCode = request.StatusCode();
        if (!m_statusTextOptional) {
            m_statusText = CString(std::string_view(request.StatusText()));
            if (m_statusText.IsEmpty() || m_statusText.GetLength() >= kStatusTextChars)
                return false;
        }
        if (m_statusCode == 204)
            return true;
    }

    if (!Progress(0, cancel))
        return false;
    return ReadBody(request, buffer, cancel);
}

bool CUrlLoader::ReadBody(winx::CHttpRequest& request, CBuffer& buffer, bool& cancel)
{
    for (;;) {
        std::size_t available = 0;
        if (const DWORD error = request.QueryDataAvailable(available))
            return Fail(error);
        UINT n = static_cast<UINT>(std::min<std::size_t>(available, std::numeric_limits<UINT>::max() / 2));
        bool lastRead = false;
        if (m_limit != 0 && static_cast<std::uint64_t>(buffer.GetSize()) + n > m_limit) {
            n = m_limit > buffer.GetSize() ? m_limit - buffer.GetSize() : 0;
            lastRead = true;
        }
        // Never read past the room the buffer has: a buffer that cannot grow
        // ends the load.
        if (n > 0 && !buffer.Reserve(n))
            return Fail(ERROR_NOT_ENOUGH_MEMORY);
        std::size_t read = 0;
        if (n > 0) {
            if (const DWORD error = request.Read(buffer.GetData() + buffer.GetSize(), n, read))
                return Fail(error);
        }
        if (!Progress(m_loaded + static_cast<UINT>(read), cancel))
            return false;
        if (read > 0) {
            buffer.SetSize(buffer.GetSize() + static_cast<UINT>(read));
            m_loaded += static_cast<UINT>(read);
            if (!lastRead)
                continue;
        }
        return StatusSucceeded(request);
    }
}

bool CUrlLoader::StatusSucceeded(const winx::CHttpRequest& request)
{
    m_statusCode = request.StatusCode();
    if (m_statusTextOptional)
        return IsSuccessStatus(m_statusCode);
    m_statusText = CString(std::string_view(request.StatusText()));
    return !m_statusText.IsEmpty() && m_statusText.GetLength() < kStatusTextChars && IsSuccessStatus(m_statusCode);
}

bool CUrlLoader::SetCookie(const CString& url, const CString& name, const CString& value, bool secureHttpOnly)
{
    const DWORD flags = secureHttpOnly ? (INTERNET_COOKIE_HTTPONLY | INTERNET_COOKIE_IS_SECURE) : 0;
    const DWORD error = winx::SetCookie(url.ToUtf8(), name.ToUtf8(), value.ToUtf8(), flags);
    if (error)
        return Fail(error);
    return true;
}
