#include "qbclient/core/net/CommonRequestBase.h"

#include "platform/Http.h"
#include "qbclient/core/net/AuthTokenSource.h"
#include "qbclient/core/diagnostics/Logger.h"
#include "qbclient/core/net/ServiceEndpoint.h"
#include "qbclient/core/net/Url.h"
#include "qbclient/core/net/XMLHTTPRequest.h"

CommonRequestBase::CommonRequestBase(int requestType)
    : m_method(requestType == kRequestTypeGet   ? u"GET"
               : requestType == kRequestTypePut ? u"PUT"
                                                : u"POST")
{
}

CommonRequestBase::~CommonRequestBase() = default;

void CommonRequestBase::PrepareHeaders()
{
    const std::shared_ptr<const IAuthTokenSource> tokens = qb::GetAuthTokenSource();
    const std::shared_ptr<const IServiceEndpoint> endpoint = qb::GetServiceEndpoint();
    m_headers[u"auth"] = tokens ? CString(std::string_view(tokens->GetAuthToken())) : CString();
    m_headers[u"User-Agent"] = endpoint ? CString(std::string_view(endpoint->GetUserAgent())) : CString();
    m_headers[u"Content-Type"] = u"application/json";
    m_headers[u"Cache-Control"] = u"no-cache";
    m_headers[u"If-Modified-Since"] = u"0";
}

void CommonRequestBase::BuildUrl()
{
    const std::shared_ptr<const IServiceEndpoint> endpoint = qb::GetServiceEndpoint();
    const CString scheme = endpoint ? CString(std::string_view(endpoint->GetServiceScheme())) : CString(u"https");
    const CString host = endpoint ? CString(std::string_view(endpoint->GetServiceHost())) : CString();
    m_url = scheme + u"://" + host;
    if (m_path.IsEmpty() || m_path[0] != u'/')
        m_url += u'/';
    m_url += m_path;
}

void CommonRequestBase::ApplyCookies()
{
    const std::string url = m_url.ToUtf8();
    for (const auto& [name, value] : m_cookies)
        winx::SetCookie(url, name.ToUtf8(), value.ToUtf8());
}

bool CommonRequestBase::Request()
{
    PrepareHeaders();
    BuildUrl();
    ApplyCookies();

    CXMLHTTPRequest request;
    request.Create();
    const bool result = Send(request);
    request.Release();
    return result;
}

bool CommonRequestBase::Send(CXMLHTTPRequest& request)
{
    ILogger& log = qb::ProcessLogger();
    const CString urlForLog = GetUrlForLog(m_url);
    if (!request.Open(m_method, m_url)) {
        log.Error(u"CommonRequestBase::Request: Failed: method:%s error: %08x", m_method.GetString(),
                  static_cast<unsigned>(request.GetLastResult()));
        log.Error(u"* request: %s", urlForLog.GetString());
        return false;
    }
    for (const auto& [name, value] : m_headers)
        request.SetRequestHeader(name, value);
    if (!request.Send(m_body)) {
        log.Error(u"Failed to send request, error: %08x", static_cast<unsigned>(request.GetLastResult()));
        return false;
    }
    LONG status = 0;
    if (!request.GetStatus(status))
        status = 0;
    m_statusCode = static_cast<DWORD>(status);
    if (m_statusCode == 200)
        return request.GetResponseText(m_responseText);
    log.Error(u"* request: %s", urlForLog.GetString());
    log.Error(u"* status: %u", m_statusCode);
    return false;
}
