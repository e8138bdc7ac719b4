#pragma once
// CHttpRequestLoadingController: coordinates the modal loading pop-up of
// commands that must wait for a service request (converting a note, reverting
// it from its history, group-space changes, share invitations).
//
// One request at a time, on the user-interface thread: SetRequest, then
// optionally SetTimeout, then RunModal (which blocks in the pop-up's loop);
// the listener starts its request when the pop-up is up and reports through
// ShowResult (from an idle-time call posted by its worker); the pop-up
// closes, RunModal returns, and the caller calls Reset. The time-out is
// kept until it is set again.

#include "platform/String.h"
#include "platform/Sync.h"
#include "qbclient/app/base/requests/HttpRequestLoadingView.h"
#include "qbclient/app/base/requests/LoadingViewNotificationListener.h"
#include "qbclient/core/lifetime/Singleton.h"

class CHttpRequestLoadingController : public IHttpRequestLoadViewDelegate {
public:
    static constexpr int kDefaultTimeoutMs = 60000;
    static constexpr int kDefaultFailureDelayMs = 2000;

    CHttpRequestLoadingController();
    virtual ~CHttpRequestLoadingController();
    CHttpRequestLoadingController(const CHttpRequestLoadingController&) = delete;
    CHttpRequestLoadingController& operator=(const CHttpRequestLoadingController&) = delete;

    // Always true.
    bool SetRequest(ILoadingViewNotificationListener* listener, const char16_t* requestName);
    void SetTimeout(int milliseconds);
    // Without a network connection: the message box "CantConnectToQuillbox"
    // and false, no pop-up. Otherwise shows the pop-up until it closes; true
    // when it closed after a success.
    bool RunModal(const CString& loadingText, const CString& startArgument, bool translate);
    // Shows the outcome and closes the pop-up after `delayMs` (-1: at once
    // for a success, 2 s for a failure; 0 hides it at once). Nothing happens
    // while no pop-up is up. The text may be a string-table key.
    void ShowResult(bool success, const CString& text, int delayMs = -1);
    // Forgets the listener, the pop-up and the request name. Always true.
    bool Reset(ILoadingViewNotificationListener* listener);

    // What the pop-ups need from the rest of the program, registered by the
    // application at start-up.
    void SetViewServices(CLoadingViewServices services) { m_services = std::move(services); }

    const CString& GetRequestName() const { return m_requestName; }
    int GetTimeout() const { return m_timeoutMs; }
    IHttpRequestLoadingView* GetView() const { return m_view; }

    // IHttpRequestLoadViewDelegate
    void OnViewCreated(IHttpRequestLoadingView* view) override;
    void OnViewDestroyed(IHttpRequestLoadingView* view) override;
    bool OnViewStart(IHttpRequestLoadingView* view) override;

private:
    CCriticalSection m_lock;  // the request name and the listener
    CString m_requestName;
    CString m_startArgument;
    int m_timeoutMs = kDefaultTimeoutMs;
    IHttpRequestLoadingView* m_view = nullptr;
    ILoadingViewNotificationListener* m_listener = nullptr;
    CLoadingViewServices m_services;
};
