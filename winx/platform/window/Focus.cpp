// The window core: activation and keyboard focus of each thread, and cursors.
#include "platform/window/WindowCore.h"

#include "platform/Display.h"

#include <atomic>

using namespace winx::detail;

namespace {

struct CThreadFocus {
    HWND active = nullptr;
    HWND focus = nullptr;
};

thread_local CThreadFocus t_focus;

struct CThreadCaret {
    HWND window = nullptr;
    SIZE size{0, 0};
    POINT place{0, 0};  // client coordinates
};

thread_local CThreadCaret t_caret;

// Tells the display where the thread's caret is now.
void ShowCaretPlace()
{
    if (!t_caret.window) {
        winx::Display().PlaceCaret(nullptr, RECT{0, 0, 0, 0});
        return;
    }
    POINT screen = t_caret.place;
    ClientToScreen(t_caret.window, &screen);
    winx::Display().PlaceCaret(t_caret.window,
                               RECT{screen.x, screen.y, screen.x + t_caret.size.cx, screen.y + t_caret.size.cy});
}

std::atomic<HCURSOR> g_cursor{nullptr};

}  // namespace

namespace winx::detail {

HWND ActivateOnThisThread(HWND window)
{
    const HWND previous = t_focus.active;
    if (window == previous)
        return previous;
    if (previous && IsWindow(previous)) {
        SendMessageW(previous, WM_NCACTIVATE, FALSE, 0);
        SendMessageW(previous, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), reinterpret_cast<LPARAM>(window));
    }
    t_focus.active = window;
    if (window) {
        SetKeyboardThread(GetCurrentThreadId());
        winx::Display().ActivateWindow(window);
        SendMessageW(window, WM_NCACTIVATE, TRUE, 0);
        SendMessageW(window, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), reinterpret_cast<LPARAM>(previous));
    } else {
        SetFocus(nullptr);
    }
    return previous;
}

void OnWindowDestroying(HWND window)
{
    if (t_caret.window && (t_caret.window == window || IsChild(window, t_caret.window)))
        DestroyCaret();
    if (t_focus.focus && (t_focus.focus == window || IsChild(window, t_focus.focus))) {
        // The focus leaves quietly for the window's owner side: the window
        // that loses it still gets WM_KILLFOCUS.
        SetFocus(nullptr);
    }
    if (t_focus.active == window) {
        // The owner, when there is one, becomes active in its place.
        const HWND owner = GetWindow(window, GW_OWNER);
        ActivateOnThisThread(owner && IsWindowVisible(owner) && IsWindowEnabled(owner) ? owner : nullptr);
    }
}

}  // namespace winx::detail

HWND GetActiveWindow()
{
    if (t_focus.active && !IsWindow(t_focus.active))
        t_focus.active = nullptr;
    return t_focus.active;
}

HWND SetActiveWindow(HWND window)
{
    const std::shared_ptr<CWindowRecord> record = CWindowTable::Instance().Find(window);
    if (window && !record) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    if (record && record->threadId != GetCurrentThreadId()) {
        // The thread that owns the window activates it; asking never waits
        // on that thread.
        const HWND target = TopLevelOf(window);
        winx::PostCallToThread(record->threadId, [target] { ActivateOnThisThread(target); });
        return nullptr;
    }
    return ActivateOnThisThread(window ? TopLevelOf(window) : nullptr);
}

HWND GetFocus()
{
    if (t_focus.focus && !IsWindow(t_focus.focus))
        t_focus.focus = nullptr;
    return t_focus.focus;
}

HWND SetFocus(HWND window)
{
    if (window && !IsOwnWindow(window)) {
        SetLastError(window && IsLiveWindow(window) ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    const HWND previous = GetFocus();
    if (window == previous)
        return previous;
    if (window) {
        const HWND top = TopLevelOf(window);
        if (top != t_focus.active)
            ActivateOnThisThread(top);
    }
    t_focus.focus = window;
    if (previous)
        SendMessageW(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
    if (window && t_focus.focus == window)
        SendMessageW(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
    return previous;
}

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name)
{
    const ULONG_PTR id = reinterpret_cast<ULONG_PTR>(name);
    if (instance || !IS_INTRESOURCE(name) || id < 32512 || id > 32650)
        return nullptr;
    return reinterpret_cast<HCURSOR>(id);
}

HCURSOR SetCursor(HCURSOR cursor)
{
    const HCURSOR previous = g_cursor.exchange(cursor);
    if (previous != cursor)
        winx::Display().ShowCursor(cursor);
    return previous;
}

HCURSOR GetCursor()
{
    return g_cursor.load();
}

BOOL CreateCaret(HWND window, HBITMAP, int width, int height)
{
    if (!IsOwnWindow(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    t_caret.window = window;
    t_caret.size = SIZE{width > 0 ? width : GetSystemMetrics(SM_CXBORDER),
                        height > 0 ? height : GetSystemMetrics(SM_CYBORDER)};
    t_caret.place = POINT{0, 0};
    ShowCaretPlace();
    return TRUE;
}

BOOL DestroyCaret()
{
    if (!t_caret.window)
        return FALSE;
    t_caret = CThreadCaret{};
    ShowCaretPlace();
    return TRUE;
}

BOOL SetCaretPos(int x, int y)
{
    if (!t_caret.window)
        return FALSE;
    t_caret.place = POINT{x, y};
    ShowCaretPlace();
    return TRUE;
}

BOOL GetCaretPos(POINT* point)
{
    if (!point || !t_caret.window)
        return FALSE;
    *point = t_caret.place;
    return TRUE;
}
