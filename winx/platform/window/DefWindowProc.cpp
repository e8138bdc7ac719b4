// The window core: the default answers of every window.
#include "platform/window/WindowCore.h"

#include "platform/window/WindowIpc.h"
#include "platform/Display.h"

using namespace winx::detail;

namespace {

POINT PointFrom(LPARAM lParam)
{
    return POINT{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
}

HBRUSH ClassBackground(HWND window)
{
    HBRUSH brush = nullptr;
    CWindowTable::Instance().With(window, [&](CWindowRecord& r) { brush = r.windowClass->info.hbrBackground; });
    return brush;
}

HCURSOR ClassCursor(HWND window)
{
    HCURSOR cursor = nullptr;
    CWindowTable::Instance().With(window, [&](CWindowRecord& r) { cursor = r.windowClass->info.hCursor; });
    return cursor;
}

// The cursor the frame shows over a sizing edge.
HCURSOR SizingCursor(LRESULT hit)
{
    switch (hit) {
    case HTLEFT:
    case HTRIGHT:
        return LoadCursorW(nullptr, IDC_SIZEWE);
    case HTTOP:
    case HTBOTTOM:
        return LoadCursorW(nullptr, IDC_SIZENS);
    case HTTOPLEFT:
    case HTBOTTOMRIGHT:
        return LoadCursorW(nullptr, IDC_SIZENWSE);
    case HTTOPRIGHT:
    case HTBOTTOMLEFT:
        return LoadCursorW(nullptr, IDC_SIZENESW);
    default:
        return LoadCursorW(nullptr, IDC_ARROW);
    }
}

bool IsChildWindow(HWND window)
{
    return (GetWindowLongPtrW(window, GWL_STYLE) & WS_CHILD) && GetAncestor(window, GA_PARENT);
}

LRESULT DefaultSetCursor(HWND window, WPARAM wParam, LPARAM lParam)
{
    // A parent may decide the cursor for its children.
    if (IsChildWindow(window)) {
        if (SendMessageW(GetAncestor(window, GA_PARENT), WM_SETCURSOR, wParam, lParam))
            return TRUE;
    }
    const auto hit = static_cast<SHORT>(LOWORD(lParam));
    if (hit == HTCLIENT) {
        if (const HCURSOR cursor = ClassCursor(window)) {
            SetCursor(cursor);
            return TRUE;
        }
        return FALSE;
    }
    if (hit == HTERROR || hit == HTNOWHERE)
        return FALSE;
    SetCursor(SizingCursor(hit));
    return TRUE;
}

LRESULT DefaultMouseActivate(HWND window, WPARAM wParam, LPARAM lParam)
{
    if (IsChildWindow(window)) {
        if (const LRESULT parent = SendMessageW(GetAncestor(window, GA_PARENT), WM_MOUSEACTIVATE, wParam, lParam))
            return parent;
    }
    return MA_ACTIVATE;
}

LRESULT DefaultSysCommand(HWND window, WPARAM wParam, LPARAM lParam)
{
    switch (wParam & 0xFFF0) {
    case SC_MOVE:
    case SC_SIZE: {
        POINT start{};
        GetCursorPos(&start);
        if (lParam)
            start = PointFrom(lParam);
        RunMoveSizeLoop(window, (wParam & 0xFFF0) == SC_MOVE ? 0 : static_cast<UINT>(wParam & 0x000F), start);
        return 0;
    }
    case SC_CLOSE:
        SendMessageW(window, WM_CLOSE, 0, 0);
        return 0;
    case SC_MINIMIZE:
        ShowWindow(window, SW_MINIMIZE);
        return 0;
    case SC_MAXIMIZE:
        ShowWindow(window, SW_MAXIMIZE);
        return 0;
    case SC_RESTORE:
        ShowWindow(window, SW_RESTORE);
        return 0;
    default:
        return 0;
    }
}

LRESULT DefaultNcLButtonDown(HWND window, WPARAM hit, LPARAM lParam)
{
    if (static_cast<LRESULT>(hit) == HTCAPTION)
        return SendMessageW(window, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, lParam);
    if (static_cast<LRESULT>(hit) >= HTLEFT && static_cast<LRESULT>(hit) <= HTBOTTOMRIGHT)
        return SendMessageW(window, WM_SYSCOMMAND, SC_SIZE | (hit - HTLEFT + 1), lParam);
    return 0;
}

void DefaultWindowPosChanged(HWND window, const WINDOWPOS* position)
{
    if (!position)
        return;
    RECT client{};
    GetClientRect(window, &client);
    if (!(position->flags & SWP_NOMOVE)) {
        POINT origin{0, 0};
        ClientToScreen(window, &origin);
        if (const HWND parent = IsChildWindow(window) ? GetAncestor(window, GA_PARENT) : nullptr)
            ScreenToClient(parent, &origin);
        SendMessageW(window, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(origin.x), static_cast<WORD>(origin.y)));
    }
    if (!(position->flags & SWP_NOSIZE)) {
        const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
        const WPARAM kind = (style & WS_MAXIMIZE)   ? SIZE_MAXIMIZED
                            : (style & WS_MINIMIZE) ? SIZE_MINIMIZED
                                                    : SIZE_RESTORED;
        SendMessageW(window, WM_SIZE, kind,
                     MAKELPARAM(static_cast<WORD>(client.right), static_cast<WORD>(client.bottom)));
    }
}

LRESULT DefaultEraseBackground(HWND window, HDC dc)
{
    const HBRUSH brush = ClassBackground(window);
    if (!brush)
        return 0;
    RECT client{};
    GetClientRect(window, &client);
    FillRect(dc, &client, brush);
    return 1;
}

}  // namespace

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
    case WM_NCCALCSIZE:
        return DefaultNcCalcSize(window, wParam, lParam);
    case WM_NCHITTEST:
        return DefaultNcHitTest(window, PointFrom(lParam));
    case WM_NCPAINT:
        DefaultNcPaint(window, GetAncestor(window, GA_ROOT) == GetActiveWindow());
        return 0;
    case WM_NCACTIVATE:
        // The frame shows the new state at once; the client area is left
        // alone. WM_ACTIVATE comes after this, so the state is given by
        // wParam rather than read.
        DefaultNcPaint(window, wParam != FALSE);
        return TRUE;
    case WM_NCLBUTTONDOWN:
        return DefaultNcLButtonDown(window, wParam, lParam);
    case WM_SYSCOMMAND:
        return DefaultSysCommand(window, wParam, lParam);
    case WM_SETCURSOR:
        return DefaultSetCursor(window, wParam, lParam);
    case WM_MOUSEACTIVATE:
        return DefaultMouseActivate(window, wParam, lParam);
    case WM_WINDOWPOSCHANGING: {
        // A window the user can size keeps within its tracking limits.
        auto* position = reinterpret_cast<WINDOWPOS*>(lParam);
        const auto style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
        if (position && !(position->flags & SWP_NOSIZE) && (style & WS_THICKFRAME) && !(style & WS_MAXIMIZE)) {
            const MINMAXINFO limits = QueryMinMaxInfo(window);
            position->cx = std::clamp<int>(position->cx, limits.ptMinTrackSize.x, limits.ptMaxTrackSize.x);
            position->cy = std::clamp<int>(position->cy, limits.ptMinTrackSize.y, limits.ptMaxTrackSize.y);
        }
        return 0;
    }
    case WM_RBUTTONUP: {
        // The context menu is asked for with the pointer's screen position.
        POINT screen = PointFrom(lParam);
        ClientToScreen(window, &screen);
        SendMessageW(window, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(window),
                     MAKELPARAM(static_cast<WORD>(screen.x), static_cast<WORD>(screen.y)));
        return 0;
    }
    case WM_CONTEXTMENU:
        // A child that does not answer leaves it to its parent.
        if (IsChildWindow(window))
            SendMessageW(GetAncestor(window, GA_PARENT), WM_CONTEXTMENU, wParam, lParam);
        return 0;
    case WM_WINDOWPOSCHANGED:
        DefaultWindowPosChanged(window, reinterpret_cast<const WINDOWPOS*>(lParam));
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        BeginPaint(window, &paint);
        EndPaint(window, &paint);
        return 0;
    }
    case WM_ERASEBKGND:
        return DefaultEraseBackground(window, reinterpret_cast<HDC>(wParam));
    case WM_PRINT: {
        const auto dc = reinterpret_cast<HDC>(wParam);
        if (lParam & PRF_ERASEBKGND)
            SendMessageW(window, WM_ERASEBKGND, wParam, 0);
        if (lParam & PRF_CLIENT)
            SendMessageW(window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), lParam);
        return 0;
    }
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

