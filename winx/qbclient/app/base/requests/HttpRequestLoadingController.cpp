#include "qbclient/app/base/requests/HttpRequestLoadingController.h"

#include "platform/Network.h"
#include "qbclient/app/base/program/DialogService.h"
#include "qbclient/app/base/program/Global.h"
#include "qbclient/core/diagnostics/Logger.h"

#include <cstdint>

CLoadingViewNotificationListener::~CLoadingViewNotificationListener()
{
    QB_LOG_DEBUG(u"CLoadingViewNotificationListener::dtor: %08x\n", qb::AddressForLog(this));
}

CHttpRequestLoadingController::CHttpRequestLoadingController()
{
    QB_LOG_DEBUG(u"CHttpRequestLoadingController::ctor: %08x\n", qb::AddressForLog(this));
}

CHttpRequestLoadingController::~CHttpRequestLoadingController()
{
    QB_LOG_DEBUG(u"CHttpRequestLoadingController::dtor: %08x\n", qb::AddressForLog(this));
}

bool CHttpRequestLoadingController::SetRequest(ILoadingViewNotificationListener* listener,
                                               const char16_t* requestName)
{
    CCriticalSectionScope lock(m_lock);
    m_listener = listener;
    m_requestName = requestName;
    return true;
}

void CHttpRequestLoadingController::SetTimeout(int milliseconds)
{
    m_timeoutMs = milliseconds;
}

bool CHttpRequestLoadingController::RunModal(const CString& loadingText, const CString& startArgument,
                                             bool translate)
{
    if (!InternetGetConnectedState(nullptr, 0)) {
        MessageBoxRequest request;
        request.name = u"CantConnectToQuillbox";
        request.buttons = {u"OK"};
        request.defaultButton = u"OK";
        GetDialogService().ShowMessageBox(request);
        return false;
    }
    m_startArgument = startArgument;
    CHttpRequestLoadingView view(loadingText, this, translate, m_services);
    return view.DoModal(Global::Instance().GetMainWindow()) == CHttpRequestLoadingView::kResultOk;
}

void CHttpRequestLoadingController::ShowResult(bool success, const CString& text, int delayMs)
{
    if (!m_view)
        return;
    if (delayMs == -1)
        delayMs = success ? 0 : kDefaultFailureDelayMs;
    if (delayMs == 0)
        m_view->Hide();
    m_view->SetResult(success, text);
    m_view->StartCloseTimer(static_cast<UINT>(delayMs < 0 ? 0 : delayMs));
}

bool CHttpRequestLoadingController::Reset(ILoadingViewNotificationListener*)
{
    CCriticalSectionScope lock(m_lock);
    m_listener = nullptr;
    m_view = nullptr;
    m_requestName.Empty();
    return true;
}

void CHttpRequestLoadingController::OnViewCreated(IHttpRequestLoadingView* view)
{
    m_view = view;
    view->StartTimeoutTimer(static_cast<UINT>(m_timeoutMs < 0 ? 0 : m_timeoutMs));
}

void CHttpRequestLoadingController::OnViewDestroyed(IHttpRequestLoadingView* view)
{
    if (m_view == view)
        m_view = nullptr;
}

bool CHttpRequestLoadingController::OnViewStart(IHttpRequestLoadingView*)
{
    ILoadingViewNotificationListener* listener;
    {
        CCriticalSectionScope lock(m_lock);
        listener = m_listener;
    }
    if (!listener)
        return false;
    listener->OnLoadingViewStart(m_startArgument);
    return true;
}
