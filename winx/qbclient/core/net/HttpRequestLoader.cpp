#include "qbclient/core/net/HttpRequestLoader.h"

#include "platform/Error.h"
#include "platform/Http.h"
#include "qbclient/core/net/Url.h"

#include <algorithm>
#include <vector>

bool CHttpRequestLoader::Fail(const char16_t* step, DWORD error)
{
    m_lastStep = step;
    m_lastError = error;
    return false;
}

bool CHttpRequestLoader::Download(const CString& url, const CString& headers, ICallback& callback)
{
    m_lastStep.Empty();
    m_lastError = 0;

    CUrlComponents components;
    if (!CrackUrl(url, components))
        return Fail(u"cracking url", ERROR_INTERNET_INVALID_URL);

    // A session of its own: the connection lives as long as this download.
    winx::CHttpSession session(m_userAgent.ToUtf8());
    winx::CHttpRequest request(session);
    if (const DWORD error = request.Open("GET", url.ToUtf8()))
        return Fail(u"opening request", error);
    request.SetHeader("Pragma", "no-cache");
    if (!headers.IsEmpty()) {
        if (const DWORD error = request.AddHeaders(headers.ToUtf8()))
            return Fail(u"adding headers", error);
    }
    if (!callback.OnTransferStart(this, url))
        return Fail(u"opening request", ERROR_INTERNET_OPERATION_CANCELLED);

    const bool success = Transfer(request, url, callback);
    callback.OnTransferEnd(this, success);
    return success;
}

bool CHttpRequestLoader::Transfer(winx::CHttpRequest& request, const CString& url, ICallback& callback)
{
    if (const DWORD error = request.Send())
        return Fail(u"sending request", error);
    const int status = request.StatusCode();
    if (status < 200 || status > 299)
        return Fail(u"checking status code", ERROR_INVALID_FUNCTION);
    const std::optional<std::uint64_t> length = request.ContentLength();
    if (!length)
        return Fail(u"retrieving content length", ERROR_HTTP_HEADER_NOT_FOUND);
    if (*length == 0)
        return Fail(u"retrieving content length", ERROR_INVALID_DATA);
    if (!callback.OnTransferLength(this, url, *length))
        return Fail(u"opened request", ERROR_INTERNET_OPERATION_CANCELLED);

    std::vector<BYTE> block(static_cast<size_t>(std::min<std::uint64_t>(*length, kBlockSize)));
    ULONGLONG offset = 0;
    while (offset < *length) {
        std::size_t available = 0;
        if (const DWORD error = request.QueryDataAvailable(available))
            return Fail(u"retrieving data", error);
        const auto wanted = static_cast<size_t>(std::min<std::uint64_t>(*length - offset, kBlockSize));
        std::size_t read = 0;
        if (const DWORD error = request.Read(block.data(), wanted, read))
            return Fail(u"reading data", error);
        if (read == 0)
            return Fail(u"reading data", ERROR_INTERNET_CONNECTION_ABORTED);
        if (!callback.OnTransferData(this, offset, block.data(), static_cast<DWORD>(read)))
            return Fail(u"saving data", ERROR_INTERNET_OPERATION_CANCELLED);
        offset += read;
    }
    return true;
}
