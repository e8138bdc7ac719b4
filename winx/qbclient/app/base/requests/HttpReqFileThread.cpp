#include "qbclient/app/base/requests/HttpReqFileThread.h"

#include "platform/Http.h"
#include "qbclient/core/buffers/Buffer.h"
#include "qbclient/core/diagnostics/Logger.h"
#include "qbclient/core/files/Paths.h"
#include "qbclient/core/net/Url.h"
#include "qbclient/core/encoding/Utf8ToCString.h"
#include "qbclient/core/net/WinInetErrorName.h"

namespace {

// The text after the first `marker` up to the end of the line; empty when
// the marker is absent.
CString ValueAfter(const CString& header, const char16_t* marker)
{
    const int at = header.Find(marker);
    if (at < 0)
        return CString();
    CString value = header.Mid(at + CString(marker).GetLength());
    const int lineEnd = value.FindOneOf(u"\r\n");
    if (lineEnd >= 0)
        value.Truncate(lineEnd);
    return value;
}

// The parameter value alone: a quoted value up to its closing quote, else
// up to the next parameter.
CString FirstParameterValue(CString value)
{
    value.TrimLeft(u" \t");
    if (!value.IsEmpty() && value[0] == u'"') {
        const int close = value.Find(u'"', 1);
        return close < 0 ? value.Mid(1) : value.Mid(1, close - 1);
    }
    const int semicolon = value.Find(u';');
    if (semicolon >= 0)
        value.Truncate(semicolon);
    return value.TrimRight(u" \t");
}

bool IsOnlyDots(const CString& name)
{
    for (const char16_t ch : name.View()) {
        if (ch != u'.')
            return false;
    }
    return true;
}

}  // namespace

CString GetContentDispositionFileName(const CString& header)
{
    CString value = ValueAfter(header, u"filename=");
    if (value.IsEmpty())
        value = ValueAfter(header, u"UTF-8''");
    value = FirstParameterValue(value);
    if (value.IsEmpty())
        return CString();

    const CString suggested = Utf8ToCString(FormUrlDecode(value.ToUtf8()).c_str());
    CString name = suggested;
    // Decoding may have made separators ("%2F"): only the last part is a name.
    name.Replace(u'\\', u'/');
    StripPath(name);
    if (IsOnlyDots(name))
        return CString();
    MakeValidFileName(name);
    // A suggestion with nothing usable in it names no file: the receiver
    // then takes a name of its own rather than the placeholder.
    if (name == kPlaceholderFileName && suggested.Find(kPlaceholderFileName) < 0)
        return CString();
    return name;
}

bool CHttpReqFileThread::Start(IHttpDownloadFileNotificationHandler* handler, int connectTimeout, int sendTimeout,
                               int receiveTimeout)
{
    m_handler.store(handler);
    m_connectTimeout.store(connectTimeout);
    m_sendTimeout.store(sendTimeout);
    m_receiveTimeout.store(receiveTimeout);
    return StartWorker(u"CHttpReqFileThread");
}

void CHttpReqFileThread::AddTask(const CString& url, int parameter)
{
    Enqueue(new CRequestFileTask(url, parameter));
}

void CHttpReqFileThread::CancelAll()
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_current)
        m_current->Cancel();
    for (const auto& task : m_queue)
        task->Cancel();
}

void CHttpReqFileThread::Stop()
{
    StopWorker();
    m_handler.store(nullptr);
}

void CHttpReqFileThread::Serve(CRequestFileTask& task)
{
    const DownloadResult result = DownloadTask(task);
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_current = nullptr;
    }
    IHttpDownloadFileNotificationHandler* handler = m_handler.load();
    if (result == kFailed && handler)
        handler->OnDownloadFailed(task.GetUrl(), task.GetParameter());
}

CHttpReqFileThread::DownloadResult CHttpReqFileThread::DownloadTask(CRequestFileTask& task)
{
    IHttpDownloadFileNotificationHandler* handler = m_handler.load();
    if ((handler && handler->OnDownloadStart(task.GetUrl(), task.GetParameter())) || task.IsCancelled()) {
        qb::ProcessLogger().Info(u"CHttpReqThread::DownloadTask  cancel  download!!!");
        return kSkipped;
    }
    if (task.GetUrl().IsEmpty())
        return kFailed;

    CUrlLoader loader;
    loader.SetCallback(&task);
    loader.SetUserAgent(CString());
    loader.SetTimeouts(static_cast<DWORD>(m_connectTimeout.load()), static_cast<DWORD>(m_sendTimeout.load()),
                       static_cast<DWORD>(m_receiveTimeout.load()));
    CBuffer buffer;
    if (!loader.Load(buffer, task.GetUrl(), nullptr, INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE,
                     HTTP_QUERY_CONTENT_DISPOSITION)) {
        // The query may carry a signed token: the line shows scheme, host
        // and path only.
        qb::ProcessLogger().Error(
            u"CHttpDownloadFileThread download failed, error=%s, statusCode=%u,  statusText=%s, url=%s",
            GetWinInetErrorName(loader.GetLastError()).GetString(), static_cast<UINT>(loader.GetStatusCode()),
            loader.GetStatusText().GetString(), GetUrlForLog(task.GetUrl()).GetString());
        return task.IsCancelled() ? kSkipped : kFailed;
    }
    if (task.IsCancelled())
        return kSkipped;
    if (handler) {
        const CString fileName = GetContentDispositionFileName(loader.GetContentDisposition());
        handler->OnDownloadEnd(buffer, task.GetUrl(), fileName, task.GetParameter());
    }
    return kDelivered;
}
