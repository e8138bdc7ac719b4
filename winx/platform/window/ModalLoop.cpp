// The window core: modal loops, and the move and size loop of the frame.
#include "platform/window/WindowCore.h"

#include "platform/Display.h"

#include <cstdlib>

using namespace winx::detail;

namespace winx {

bool RunModalLoop(HWND owner, const std::function<bool(MSG&)>& handle, const std::function<bool()>& done)
{
    const bool disabledOwner = owner && IsWindow(owner) && !EnableWindow(owner, FALSE);
    bool ended = false;
    bool quit = false;
    int passCount = 0;
    bool doIdle = true;
    MSG msg{};
    while (!ended) {
        CMessageLoop* loop = CMessageLoop::Current();
        while (doIdle && !PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            if (!loop || !loop->OnIdle(passCount++))
                doIdle = false;
        }
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == -1)
            continue;
        if (!got) {
            quit = true;
            break;
        }
        const bool handled = (handle && handle(msg)) || (loop && loop->PreTranslateMessage(&msg));
        if (!handled) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (CMessageLoop::IsIdleMessage(&msg)) {
            doIdle = true;
            passCount = 0;
        }
        ended = done && done();
    }
    if (disabledOwner && IsWindow(owner))
        EnableWindow(owner, TRUE);
    if (quit)
        PostQuitMessage(static_cast<int>(msg.wParam));
    return !quit;
}

}  // namespace winx

namespace winx::detail {

// The frame's own move and size loop: the pointer drags the window (or, for
// a sizing edge 1 to 8 in WMSZ order, that edge) until the button is
// released; Escape puts it back.
void RunMoveSizeLoop(HWND window, UINT edge, POINT start)
{
    RECT original{};
    if (!GetWindowRect(window, &original))
        return;
    // A child moves within its parent's client coordinates.
    const HWND parent = GetAncestor(window, GA_PARENT);
    RECT placed = original;
    if (parent)
        MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&placed), 2);
    const MINMAXINFO limits = QueryMinMaxInfo(window);
    const LONG minWidth = limits.ptMinTrackSize.x;
    const LONG minHeight = limits.ptMinTrackSize.y;

    const auto moveTo = [&](POINT pointer) {
        const LONG dx = pointer.x - start.x;
        const LONG dy = pointer.y - start.y;
        RECT rect = placed;
        if (edge == 0) {
            OffsetRect(&rect, dx, dy);
        } else {
            // WMSZ: 1 left, 2 right, 3 top, 4 top-left, 5 top-right,
            // 6 bottom, 7 bottom-left, 8 bottom-right.
            if (edge == 1 || edge == 4 || edge == 7)
                rect.left = std::min(rect.left + dx, rect.right - minWidth);
            if (edge == 2 || edge == 5 || edge == 8)
                rect.right = std::max(rect.right + dx, rect.left + minWidth);
            if (edge == 3 || edge == 4 || edge == 5)
                rect.top = std::min(rect.top + dy, rect.bottom - minHeight);
            if (edge == 6 || edge == 7 || edge == 8)
                rect.bottom = std::max(rect.bottom + dy, rect.top + minHeight);
        }
        SetWindowPos(window, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                     SWP_NOZORDER | SWP_NOACTIVATE | (edge == 0 ? SWP_NOSIZE : 0));
    };

    SendMessageW(window, WM_ENTERSIZEMOVE, 0, 0);
    SetCapture(window);
    bool finished = false;
    RunModalLoop(
        nullptr,
        [&](MSG& msg) {
            switch (msg.message) {
            case WM_MOUSEMOVE:
            case WM_NCMOUSEMOVE:
                moveTo(msg.pt);
                return true;
            case WM_LBUTTONUP:
            case WM_NCLBUTTONUP:
                moveTo(msg.pt);
                finished = true;
                return true;
            case WM_KEYDOWN:
                if (msg.wParam == VK_ESCAPE) {
                    SetWindowPos(window, nullptr, placed.left, placed.top, placed.right - placed.left,
                                 placed.bottom - placed.top, SWP_NOZORDER | SWP_NOACTIVATE);
                    finished = true;
                }
                return true;
            case WM_CAPTURECHANGED:
                finished = true;
                return false;
            default:
                return false;
            }
        },
        [&] { return finished || !IsWindow(window) || GetCapture() != window; });
    if (GetCapture() == window)
        ReleaseCapture();
    if (IsWindow(window))
        SendMessageW(window, WM_EXITSIZEMOVE, 0, 0);
}

}  // namespace winx::detail
