#include "qbclient/app/base/options/CloudConfigRequestThread.h"

#include "platform/Com.h"
#include "platform/Thread.h"
#include "qbclient/app/base/identity/Context.h"
#include "qbclient/core/diagnostics/Logger.h"
#include "qbclient/core/net/ServiceEndpoint.h"
#include "qbclient/core/net/XMLHTTPRequest.h"

#include <atomic>

namespace {

// The apartment this feature's threads ask for; switched after a failed
// creation, so that the next attempt tries the other one.
std::atomic<DWORD> g_comInitFlag{COINIT_APARTMENTTHREADED};

}  // namespace

CCloudConfigRequestThread::CCloudConfigRequestThread(ICloudConfigRequestDelegate* delegate) : m_delegate(delegate)
{
}

CCloudConfigRequestThread::~CCloudConfigRequestThread()
{
    Stop();
}

bool CCloudConfigRequestThread::StartRequestCloudConfig()
{
    QB_LOG_DEBUG(u"CCloudConfigRequestThread::StartRequestCloudConfig");
    SetName(u"CCloudConfigRequestThread");
    return Start(&ThreadProc, this);
}

DWORD CCloudConfigRequestThread::ThreadProc(void* self)
{
    return static_cast<CCloudConfigRequestThread*>(self)->Run();
}

CString CCloudConfigRequestThread::GetConfigUrl()
{
    const auto endpoint = qb::GetServiceEndpoint();
    if (!endpoint || endpoint->GetServiceHost().empty())
        return CString();
    CString url = CString(std::string_view(endpoint->GetServiceScheme())) + u"://" +
                  CString(std::string_view(endpoint->GetServiceHost()));
    url += u"/configfiles/json/";
    url += kCloudConfigAppId;
    url += u"/default/application";
    return url;
}

DWORD CCloudConfigRequestThread::Run()
{
    const HRESULT comResult = CoInitializeEx(nullptr, g_comInitFlag.load());
    struct CComScope {
        HRESULT result;
        ~CComScope()
        {
            if (result == S_OK || result == S_FALSE)
                CoUninitialize();
        }
    } comScope{comResult};

    CXMLHTTPRequest request;
    request.Create();
    if (!request.IsCreated()) {
        const DWORD flag = g_comInitFlag.load();
        g_comInitFlag.store(flag == COINIT_APARTMENTTHREADED ? COINIT_DISABLE_OLE1DDE : COINIT_APARTMENTTHREADED);
        return 1;
    }
    m_delegate->OnRequestStart();

    ILogger& log = qb::ProcessLogger();
    const CString url = GetConfigUrl();
    if (!request.Open(u"GET", url)) {
        log.Error(u"CCloudConfigRequestThread::Run");
        log.Error(u"error: XmlHttpRequest Open, error: %08x", static_cast<UINT>(request.GetLastResult()));
        log.Error(u"* request: %s", url.GetString());
        m_delegate->OnRequestFinished(1);
        return 1;
    }
    request.SetRequestHeader(u"User-Agent", Context::GetUserAgent());
    request.SetRequestHeader(u"Cache-Control", u"no-cache");
    request.SetRequestHeader(u"If-Modified-Since", u"0");
    if (!request.Send()) {
        log.Error(u"CCloudConfigRequestThread::Run");
        log.Error(u"error: Failed to send request, error: %08x", static_cast<UINT>(request.GetLastResult()));
        log.Error(u"* request: %s", url.GetString());
        m_delegate->OnRequestFinished(2);
        return 1;
    }

    LONG status = 0;
    if (!request.GetStatus(status))
        status = 0;
    if (status == 200) {
        CString text;
        request.GetResponseText(text);
        m_delegate->OnSetRequestResultData(200, text);
        m_delegate->OnRequestFinished(0);
    } else {
        QB_LOG_DEBUG(u"CCloudConfigRequestThread::Run:\n");
        QB_LOG_DEBUG(u"xmlhttpRequest.Send return stauts %d tid = %04x\n", static_cast<int>(status),
                     GetCurrentThreadId());
    }
    m_delegate->OnRequestFinished(2);
    return 0;
}
