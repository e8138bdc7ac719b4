#include "qbclient/app/base/requests/HttpReqThread.h"

#include "platform/Http.h"
#include "qbclient/app/base/identity/Context.h"
#include "qbclient/core/net/AuthTokenSource.h"
#include "qbclient/core/buffers/Buffer.h"
#include "qbclient/core/diagnostics/Logger.h"
#include "qbclient/core/net/ServiceEndpoint.h"
#include "qbclient/core/net/Url.h"
#include "qbclient/core/net/UrlLoader.h"
#include "qbclient/core/net/WinInetErrorName.h"

namespace {

// Splits "name", "name:port", "[v6]" or "[v6]:port"; false for a malformed
// port.
bool SplitHostAndPort(const CString& text, CString& host, WORD& port, WORD defaultPort)
{
    int colon = -1;
    if (!text.IsEmpty() && text[0] == u'[') {
        const int close = text.Find(u']');
        if (close < 0)
            return false;
        host = text.Left(close + 1);
        if (close + 1 < text.GetLength()) {
            if (text[close + 1] != u':')
                return false;
            colon = close + 1;
        }
    } else {
        colon = text.Find(u':');
        host = colon < 0 ? text : text.Left(colon);
    }
    port = defaultPort;
    if (colon >= 0) {
        const CString digits = text.Mid(colon + 1);
        if (digits.IsEmpty() || digits.GetLength() > 5)
            return false;
        unsigned value = 0;
        for (const char16_t ch : digits.View()) {
            if (ch < u'0' || ch > u'9')
                return false;
            value = value * 10 + (ch - u'0');
        }
        if (value == 0 || value > 65535)
            return false;
        port = static_cast<WORD>(value);
    }
    return !host.IsEmpty();
}

}  // namespace

bool CHttpReqThread::MayCarryAuthCookie(const CString& url)
{
    const auto endpoint = qb::GetServiceEndpoint();
    CUrlComponents components;
    if (!endpoint || !CrackUrl(url, components))
        return false;
    const bool secure = components.scheme.CompareNoCase(u"https") == 0;
    const bool localService = components.scheme.CompareNoCase(u"http") == 0 &&
                              endpoint->GetServiceScheme() == "http" &&
                              winx::IsLoopbackHost(components.host.ToUtf8());
    if (!secure && !localService)
        return false;
    CString serviceHost;
    WORD servicePort = 0;
    const WORD defaultPort = secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT;
    if (!SplitHostAndPort(CString(std::string_view(endpoint->GetServiceHost())), serviceHost, servicePort,
                          defaultPort))
        return false;
    return components.host.CompareNoCase(serviceHost) == 0 && components.port == servicePort;
}

bool CHttpReqThread::Start(IHttpDownloadNotificationHandler* handler)
{
    m_handler.store(handler);
    return StartWorker(u"CHttpReqThread");
}

void CHttpReqThread::AddTask(int identifier, const CString& url, int parameter, bool authCookie,
                             bool statusTextOptional)
{
    Enqueue(new CRequestTask(identifier, url, parameter, authCookie, statusTextOptional));
}

void CHttpReqThread::Stop()
{
    StopWorker();
    m_handler.store(nullptr);
}

void CHttpReqThread::Serve(CRequestTask& task)
{
    IHttpDownloadNotificationHandler* handler = m_handler.load();
    if (handler && handler->OnDownloadStart(task.GetIdentifier(), task.GetUrl(), task.GetParameter())) {
        qb::ProcessLogger().Info(u"CHttpReqThread::DownloadTask cancel download");
        return;
    }
    if (task.GetUrl().IsEmpty())
        return;

    ILogger& log = qb::ProcessLogger();
    // Log lines show scheme, host and path only: a query may carry a token.
    const CString urlForLog = GetUrlForLog(task.GetUrl());
    CUrlLoader loader;
    loader.SetUserAgent(Context::GetUserAgent());
    loader.SetStatusTextOptional(task.IsStatusTextOptional());

    if (task.WantsAuthCookie()) {
        if (!MayCarryAuthCookie(task.GetUrl())) {
            log.Info(u"CHttpReqThread: auth cookie withheld from a host outside the service: %s",
                     urlForLog.GetString());
        } else {
            const auto source = qb::GetAuthTokenSource();
            const CString token(std::string_view(source ? source->GetAuthToken() : std::string()));
            if (!loader.SetCookie(task.GetUrl(), u"auth", token, true)) {
                log.Error(u"CHttpReqThread: Failed to set cookie error = %s",
                          GetWinInetErrorName(loader.GetLastError()).GetString());
                log.Error(u"* request: %s", urlForLog.GetString());
                return;
            }
        }
    }

    CBuffer buffer;
    if (loader.Load(buffer, task.GetUrl(), nullptr, INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE, 0)) {
        if (handler)
            handler->OnDownloadEnd(task.GetIdentifier(), buffer, task.GetUrl(), task.GetParameter());
        return;
    }
    log.Error(u"CHttpReqThread Image download failed * error = %s)",
              GetWinInetErrorName(loader.GetLastError()).GetString());
    log.Error(u"* statusCode = %u,  statusText = %s", static_cast<UINT>(loader.GetStatusCode()),
              loader.GetStatusText().GetString());
    log.Error(u"* request: %s", urlForLog.GetString());
}
