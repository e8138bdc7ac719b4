#pragma once
// CDialogResize: moves and sizes a window's controls as the window is
// sized, by a map of the controls' ids and how each follows the client
// area's growth (in width, in height, or moving along with it), and keeps
// the window from being dragged smaller than it was at the start.
//
// T derives from it and from the window, and gives its map:
//   static std::span<const DialogResizeEntry> GetDialogResizeMap();
// It calls DlgResize_Init once its controls are laid out, and hands its
// messages to ProcessDialogResizeMessage (WM_SIZE, WM_GETMINMAXINFO).
//
// The size grip a dialog shows at its lower-right corner is not drawn: the
// platform has no scroll-bar control yet, and the window's own sizing
// border sizes it.

#include "platform/Controls.h"
#include "platform/Window.h"

#include <algorithm>
#include <span>
#include <vector>

inline constexpr DWORD DLSZ_SIZE_X = 0x00000001;
inline constexpr DWORD DLSZ_SIZE_Y = 0x00000002;
inline constexpr DWORD DLSZ_MOVE_X = 0x00000004;
inline constexpr DWORD DLSZ_MOVE_Y = 0x00000008;

struct DialogResizeEntry {
    int controlId;
    DWORD flags;  // DLSZ_*
};

template <class T>
class CDialogResize {
public:
    // Remembers where each control of the map lies now and the client
    // area's size; with `useMinTrackSize` the window's present size is the
    // smallest it can be dragged to. `forceStyle` is added to the window's
    // style (clip children, so that moving controls do not flicker).
    void DlgResize_Init(bool useMinTrackSize = true, DWORD forceStyle = WS_CLIPCHILDREN)
    {
        const HWND window = static_cast<T*>(this)->m_hWnd;
        if (forceStyle)
            SetWindowLongPtrW(window, GWL_STYLE, GetWindowLongPtrW(window, GWL_STYLE) | forceStyle);
        RECT client{};
        GetClientRect(window, &client);
        m_initialClient = SIZE{client.right, client.bottom};
        RECT bounds{};
        GetWindowRect(window, &bounds);
        m_minTrackSize = useMinTrackSize ? SIZE{bounds.right - bounds.left, bounds.bottom - bounds.top} : SIZE{0, 0};
        m_controls.clear();
        for (const DialogResizeEntry& entry : T::GetDialogResizeMap()) {
            const HWND control = GetDlgItem(window, entry.controlId);
            RECT rect{};
            if (!control || !GetWindowRect(control, &rect))
                continue;
            MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&rect), 2);
            m_controls.push_back({control, entry.flags, rect});
        }
    }

    // Keeps the smallest size within `most` on each side.
    void DlgResize_LimitMinTrackSize(SIZE most)
    {
        m_minTrackSize.cx = std::min(m_minTrackSize.cx, most.cx);
        m_minTrackSize.cy = std::min(m_minTrackSize.cy, most.cy);
    }

    // Places the controls for a client area of this size.
    void DlgResize_UpdateLayout(int width, int height)
    {
        const LONG dx = width - m_initialClient.cx;
        const LONG dy = height - m_initialClient.cy;
        for (const Control& control : m_controls) {
            RECT rect = control.initial;
            if (control.flags & DLSZ_SIZE_X)
                rect.right += dx;
            if (control.flags & DLSZ_SIZE_Y)
                rect.bottom += dy;
            if (control.flags & DLSZ_MOVE_X)
                OffsetRect(&rect, dx, 0);
            if (control.flags & DLSZ_MOVE_Y)
                OffsetRect(&rect, 0, dy);
            SetWindowPos(control.window, nullptr, rect.left, rect.top, std::max<LONG>(0, rect.right - rect.left),
                         std::max<LONG>(0, rect.bottom - rect.top), SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }

    // WM_SIZE lays the controls out (the message goes on to the window);
    // WM_GETMINMAXINFO gives the smallest size. True when the message is
    // answered here.
    bool ProcessDialogResizeMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
    {
        if (message == WM_SIZE && wParam != SIZE_MINIMIZED && !m_controls.empty()) {
            DlgResize_UpdateLayout(LOWORD(static_cast<DWORD>(lParam)), HIWORD(static_cast<DWORD>(lParam)));
            return false;
        }
        if (message == WM_GETMINMAXINFO && m_minTrackSize.cx > 0) {
            auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
            info->ptMinTrackSize = POINT{m_minTrackSize.cx, m_minTrackSize.cy};
            result = 0;
            return true;
        }
        return false;
    }

private:
    struct Control {
        HWND window;
        DWORD flags;
        RECT initial;  // in the window's client coordinates
    };
    std::vector<Control> m_controls;
    SIZE m_initialClient{};
    SIZE m_minTrackSize{};
};
