#include "qbclient/app/base/requests/HttpRequestLoadingView.h"

#include "qbclient/core/threads/OnIdleHandler.h"
#include "qbclient/core/lifetime/Singleton.h"

#include <mutex>

namespace {

constexpr const char16_t* kWindowClass = u"CoralinkHttpRequestLoadingView";
constexpr const char16_t* kSuccessTextKey = u"HttpRequestLoadingView_Saving_Success_text";
constexpr const char16_t* kFailureTextKey = u"HttpRequestLoadingView_Loading_Failed_Text";
// Shown when the string table has no text for the keys above.
constexpr const char16_t* kDefaultSuccessText = u"Saved successfully.";
constexpr const char16_t* kDefaultFailureText = u"Loading failed. Please try again later.";

bool RegisterWindowClass(WNDPROC procedure)
{
    static std::once_flag once;
    static bool registered = false;
    std::call_once(once, [&] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = procedure;
        windowClass.lpszClassName = kWindowClass;
        registered = RegisterClassExW(&windowClass) != 0;
    });
    return registered;
}

}  // namespace

CHttpRequestLoadingView::CHttpRequestLoadingView(const CString& loadingText, IHttpRequestLoadViewDelegate* delegate,
                                                 bool translate, CLoadingViewServices services)
    : m_delegate(delegate), m_services(std::move(services))
{
    m_loadingText = loadingText;
    if (translate) {
        const CString text = LookUp(loadingText);
        if (!text.IsEmpty())
            m_loadingText = text;
    }
    m_successText = LookUp(kSuccessTextKey);
    if (m_successText.IsEmpty())
        m_successText = kDefaultSuccessText;
    m_failureText = LookUp(kFailureTextKey);
    if (m_failureText.IsEmpty())
        m_failureText = kDefaultFailureText;
}

CHttpRequestLoadingView::~CHttpRequestLoadingView()
{
    if (m_window)
        DestroyWindow(m_window);
}

CString CHttpRequestLoadingView::LookUp(const CString& key) const
{
    return m_services.lookUpText ? m_services.lookUpText(key) : CString();
}

int CHttpRequestLoadingView::DoModal(HWND owner)
{
    if (!RegisterWindowClass(&WindowProc))
        return kResultCancel;
    // A pop-up with a border and without caption or sizing frame: the user
    // cannot close it, only its timers do.
    m_window = CreateWindowExW(0, kWindowClass, u"", WS_POPUP | WS_BORDER, 0, 0, 10, 10, owner, nullptr, nullptr,
                               this);
    if (!m_window)
        return kResultCancel;
    OnInitDialog();

    while (!m_ended) {
        MSG message{};
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) {
            PostQuitMessage(static_cast<int>(message.wParam));
            EndDialog(kResultCancel);
            break;
        }
        if (got < 0)
            break;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    DestroyWindow(m_window);
    m_window = nullptr;
    return m_result;
}

LRESULT CHttpRequestLoadingView::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* view = reinterpret_cast<CHttpRequestLoadingView*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!view)
        return DefWindowProcW(window, message, wParam, lParam);
    return view->HandleMessage(message, wParam, lParam);
}

LRESULT CHttpRequestLoadingView::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_TIMER:
        OnTimer(static_cast<UINT_PTR>(wParam));
        return 0;
    case WM_CLOSE:
        return 0;  // only the timers end the pop-up
    case WM_DESTROY:
        OnDestroy();
        return 0;
    default:
        return DefWindowProcW(m_window, message, wParam, lParam);
    }
}

void CHttpRequestLoadingView::OnInitDialog()
{
    if (m_delegate)
        m_delegate->OnViewCreated(this);
    SetTimer(m_window, kPumpTimer, kPumpIntervalMs, nullptr);
    SetTimer(m_window, kStartTimer, 0, nullptr);
}

void CHttpRequestLoadingView::OnTimer(UINT_PTR timer)
{
    switch (timer) {
    case kStartTimer:
        KillTimer(m_window, kStartTimer);
        if (!m_delegate || !m_delegate->OnViewStart(this))
            EndDialog(kResultCancel);
        break;
    case kCloseTimer:
        KillTimer(m_window, kCloseTimer);
        EndDialog(m_success ? kResultOk : kResultCancel);
        break;
    case kTimeoutTimer:
        KillTimer(m_window, kTimeoutTimer);
        StartCloseTimer(kCloseAfterTimeoutMs);
        break;
    case kPumpTimer:
        // Results of the request arrive as idle-time calls, which the outer
        // loop cannot run while this one does.
        if (m_services.browserMessageLoopWork)
            m_services.browserMessageLoopWork();
        if (COnIdleHandler* idle = CSingletonT<COnIdleHandler>::Instance())
            idle->ExecuteAll();
        break;
    default:
        break;
    }
}

void CHttpRequestLoadingView::OnDestroy()
{
    KillTimer(m_window, kPumpTimer);
    if (m_delegate)
        m_delegate->OnViewDestroyed(this);
}

void CHttpRequestLoadingView::EndDialog(int result)
{
    m_result = result;
    m_ended = true;
    PostMessageW(m_window, WM_NULL, 0, 0);  // wakes the loop
}

void CHttpRequestLoadingView::SetResult(bool success, const CString& text)
{
    m_success = success;
    if (!text.IsEmpty()) {
        const CString translated = LookUp(text);
        (success ? m_successText : m_failureText) = translated.IsEmpty() ? text : translated;
    }
    m_showingResult = true;
}

void CHttpRequestLoadingView::StartCloseTimer(UINT delayMs)
{
    if (m_window)
        SetTimer(m_window, kCloseTimer, delayMs, nullptr);
}

void CHttpRequestLoadingView::StartTimeoutTimer(UINT delayMs)
{
    if (m_window)
        SetTimer(m_window, kTimeoutTimer, delayMs, nullptr);
}
