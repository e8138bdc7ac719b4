#pragma once
// The small modal "loading" pop-up shown while a request that the user must
// wait for runs: it starts the request once it is up, shows the outcome and
// closes by itself (the user cannot close it).
//
// IHttpRequestLoadingView is what its coordinator (the loading controller)
// uses of it. CHttpRequestLoadingView is the pop-up's window, its modal loop
// and its timers, and keeps what it shows (the loading text, or the success
// or failure text); drawing it (the layout, the animated image) belongs to
// the user-interface toolkit, which renders this state.

#include "platform/String.h"
#include "platform/Window.h"

#include <functional>

class IHttpRequestLoadingView {
public:
    // Shows the outcome in place of the loading text.
    virtual void SetResult(bool success, const CString& text) = 0;
    // (Re)starts the close timer: the pop-up closes after `delayMs`.
    virtual void StartCloseTimer(UINT delayMs) = 0;
    // (Re)starts the time-out timer: without an outcome by then, the pop-up
    // closes two seconds later as cancelled.
    virtual void StartTimeoutTimer(UINT delayMs) = 0;
    virtual void Hide() = 0;

protected:
    ~IHttpRequestLoadingView() = default;
};

// Implemented by the loading controller; all calls on the user-interface
// thread.
class IHttpRequestLoadViewDelegate {
public:
    virtual void OnViewCreated(IHttpRequestLoadingView* view) = 0;
    virtual void OnViewDestroyed(IHttpRequestLoadingView* view) = 0;
    // The pop-up is up: start the request. False closes it as cancelled.
    virtual bool OnViewStart(IHttpRequestLoadingView* view) = 0;

protected:
    ~IHttpRequestLoadViewDelegate() = default;
};

// What the pop-up needs from the rest of the program.
struct CLoadingViewServices {
    // The interface text of a string-table key; empty when there is none.
    std::function<CString(const CString& key)> lookUpText;
    // One step of the embedded browser's message loop, run every second
    // while the pop-up is up.
    std::function<void()> browserMessageLoopWork;
};

class CHttpRequestLoadingView : public IHttpRequestLoadingView {
public:
    // How the modal loop ended.
    static constexpr int kResultOk = 1;      // IDOK: a success was shown
    static constexpr int kResultCancel = 2;  // IDCANCEL

    static constexpr UINT_PTR kStartTimer = 1001;
    static constexpr UINT_PTR kCloseTimer = 1002;
    static constexpr UINT_PTR kTimeoutTimer = 1003;
    static constexpr UINT_PTR kPumpTimer = 1004;
    static constexpr UINT kPumpIntervalMs = 1000;
    static constexpr UINT kCloseAfterTimeoutMs = 2000;

    // With `translate`, the loading text is a string-table key.
    CHttpRequestLoadingView(const CString& loadingText, IHttpRequestLoadViewDelegate* delegate, bool translate,
                            CLoadingViewServices services = {});
    ~CHttpRequestLoadingView();
    CHttpRequestLoadingView(const CHttpRequestLoadingView&) = delete;
    CHttpRequestLoadingView& operator=(const CHttpRequestLoadingView&) = delete;

    // Creates the pop-up over `owner` and runs its modal loop until a timer
    // ends it; kResultOk or kResultCancel. A quit message ends it as
    // cancelled and is passed on to the outer loop.
    int DoModal(HWND owner);

    // IHttpRequestLoadingView
    void SetResult(bool success, const CString& text) override;
    void StartCloseTimer(UINT delayMs) override;
    void StartTimeoutTimer(UINT delayMs) override;
    void Hide() override { m_hidden = true; }

    // What the pop-up shows.
    HWND GetWindow() const { return m_window; }
    const CString& GetLoadingText() const { return m_loadingText; }
    bool IsShowingResult() const { return m_showingResult; }
    bool IsSuccess() const { return m_success; }
    const CString& GetSuccessText() const { return m_successText; }
    const CString& GetFailureText() const { return m_failureText; }
    bool IsHidden() const { return m_hidden; }

private:
    static LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void OnInitDialog();
    void OnTimer(UINT_PTR timer);
    void OnDestroy();
    void EndDialog(int result);
    CString LookUp(const CString& key) const;

    IHttpRequestLoadViewDelegate* m_delegate;
    CLoadingViewServices m_services;
    CString m_loadingText;
    CString m_successText;
    CString m_failureText;
    bool m_success = false;
    bool m_showingResult = false;
    bool m_hidden = false;
    HWND m_window = nullptr;
    bool m_ended = false;
    int m_result = kResultCancel;
};
