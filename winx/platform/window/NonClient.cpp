// The window core: the frame we draw around windows with WS_BORDER,
// WS_CAPTION or WS_THICKFRAME (top-level windows have no frame of the
// screen's), its size, hit testing and painting.
#include "platform/window/WindowCore.h"

#include "platform/Display.h"

using namespace winx::detail;

namespace winx::detail {

RECT FrameInsets(DWORD style, DWORD)
{
    int frame = 0;
    if (style & WS_THICKFRAME)
        frame = GetSystemMetrics(SM_CXFRAME);
    else if ((style & WS_CAPTION) == WS_CAPTION || (style & WS_DLGFRAME))
        frame = GetSystemMetrics(SM_CXDLGFRAME);
    else if (style & WS_BORDER)
        frame = GetSystemMetrics(SM_CXBORDER);
    const int caption = (style & WS_CAPTION) == WS_CAPTION ? GetSystemMetrics(SM_CYCAPTION) : 0;
    return RECT{frame, frame + caption, frame, frame};
}

LRESULT DefaultNcCalcSize(HWND window, WPARAM, LPARAM lParam)
{
    // Both forms start with the window rectangle and end with the client one.
    auto* rect = reinterpret_cast<RECT*>(lParam);
    if (!rect)
        return 0;
    const RECT insets = FrameInsets(static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)),
                                    static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE)));
    rect->left += insets.left;
    rect->top += insets.top;
    rect->right = std::max(rect->left, rect->right - insets.right);
    rect->bottom = std::max(rect->top, rect->bottom - insets.bottom);
    return 0;
}

LRESULT DefaultNcHitTest(HWND window, POINT screen)
{
    RECT rect{};
    if (!GetWindowRect(window, &rect) || !PtInRect(&rect, screen))
        return HTNOWHERE;
    POINT client = screen;
    ScreenToClient(window, &client);
    RECT clientRect{};
    GetClientRect(window, &clientRect);
    if (PtInRect(&clientRect, client))
        return HTCLIENT;
    const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
    const RECT insets = FrameInsets(style, 0);
    const LONG x = screen.x - rect.left;
    const LONG y = screen.y - rect.top;
    const LONG width = rect.right - rect.left;
    const LONG height = rect.bottom - rect.top;
    if ((style & WS_THICKFRAME) && !(style & WS_MAXIMIZE)) {
        const int frame = insets.left;
        // Corners take a caption's height along each edge, as on Windows.
        const int corner = std::max(frame, GetSystemMetrics(SM_CYCAPTION));
        const bool left = x < frame;
        const bool right = x >= width - frame;
        const bool top = y < frame;
        const bool bottom = y >= height - frame;
        const bool nearLeft = x < corner;
        const bool nearRight = x >= width - corner;
        const bool nearTop = y < corner;
        const bool nearBottom = y >= height - corner;
        if ((top && nearLeft) || (left && nearTop))
            return HTTOPLEFT;
        if ((top && nearRight) || (right && nearTop))
            return HTTOPRIGHT;
        if ((bottom && nearLeft) || (left && nearBottom))
            return HTBOTTOMLEFT;
        if ((bottom && nearRight) || (right && nearBottom))
            return HTBOTTOMRIGHT;
        if (left)
            return HTLEFT;
        if (right)
            return HTRIGHT;
        if (top)
            return HTTOP;
        if (bottom)
            return HTBOTTOM;
    }
    if ((style & WS_CAPTION) == WS_CAPTION && y < insets.top && y >= insets.left)
        return HTCAPTION;
    return HTBORDER;
}

MINMAXINFO QueryMinMaxInfo(HWND window)
{
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT& work = monitor.rcWork;
    MINMAXINFO info{};
    info.ptMaxSize = POINT{work.right - work.left, work.bottom - work.top};
    info.ptMaxPosition = POINT{work.left, work.top};
    info.ptMinTrackSize = POINT{GetSystemMetrics(SM_CXMIN), GetSystemMetrics(SM_CYMIN)};
    info.ptMaxTrackSize = POINT{0x7FFF, 0x7FFF};
    SendMessageW(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    return info;
}

void DefaultNcPaint(HWND window, bool active)
{
    const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
    const RECT insets = FrameInsets(style, 0);
    if (insets.left == 0 && insets.top == 0)
        return;
    RECT rect{};
    GetWindowRect(window, &rect);
    OffsetRect(&rect, -rect.left, -rect.top);
    const HDC dc = GetWindowDC(window);
    if (!dc)
        return;
    RECT client{insets.left, insets.top, rect.right - insets.right, rect.bottom - insets.bottom};
    ExcludeClipRect(dc, client.left, client.top, client.right, client.bottom);
    FillRect(dc, &rect, GetSysColorBrush(active ? COLOR_ACTIVEBORDER : COLOR_INACTIVEBORDER));
    if ((style & WS_CAPTION) == WS_CAPTION) {
        const int frame = insets.left;
        RECT caption{frame, frame, rect.right - frame, insets.top};
        FillRect(dc, &caption, GetSysColorBrush(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
    }
    // The outer line.
    const HBRUSH line = GetSysColorBrush(COLOR_WINDOWFRAME);
    const RECT edges[] = {{0, 0, rect.right, 1}, {0, rect.bottom - 1, rect.right, rect.bottom},
                          {0, 0, 1, rect.bottom}, {rect.right - 1, 0, rect.right, rect.bottom}};
    for (const RECT& edge : edges)
        FillRect(dc, &edge, line);
    ReleaseDC(window, dc);
}

}  // namespace winx::detail

BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL, DWORD exStyle)
{
    if (!rect)
        return FALSE;
    const RECT insets = FrameInsets(style, exStyle);
    rect->left -= insets.left;
    rect->top -= insets.top;
    rect->right += insets.right;
    rect->bottom += insets.bottom;
    return TRUE;
}
