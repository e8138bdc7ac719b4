// The window core: the default answers of every window.
#include "platform/window/WindowCore.h"

#include "platform/WindowIpc.h"

using namespace winx::detail;

LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    const auto setText = [window](LPCWSTR text) {
        std::u16string value = text && !IS_INTRESOURCE(text) ? std::u16string(text) : std::u16string();
        const std::u16string title = value;
        if (CWindowTable::Instance().With(window, [&](CWindowRecord& r) { r.text = std::move(value); }))
            winx::ipc::OnWindowTextChanged(window, title);
    };
    switch (message) {
    case WM_NCCREATE: {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        setText(create ? create->lpszName : nullptr);
        return TRUE;
    }
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case WM_ACTIVATE:
        // The window that becomes active takes the focus.
        if (LOWORD(wParam) != WA_INACTIVE)
            SetFocus(window);
        return 0;
    case WM_SETTEXT:
        setText(reinterpret_cast<LPCWSTR>(lParam));
        return TRUE;
    case WM_GETTEXT: {
        std::u16string text;
        CWindowTable::Instance().With(window, [&](CWindowRecord& r) { text = r.text; });
        return CopyText(text, reinterpret_cast<LPWSTR>(lParam), static_cast<int>(std::min<WPARAM>(wParam, 0x7FFFFFFF)));
    }
    case WM_GETTEXTLENGTH: {
        LRESULT length = 0;
        CWindowTable::Instance().With(window, [&](CWindowRecord& r) { length = static_cast<LRESULT>(r.text.size()); });
        return length;
    }
    case WM_QUERYENDSESSION:
        return TRUE;
    default:
        return 0;
    }
}

LRESULT CallWindowProcW(WNDPROC procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return procedure ? procedure(window, message, wParam, lParam) : 0;
}

