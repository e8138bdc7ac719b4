#pragma once
// CWindowImplBase and CWindowImpl: a C++ object behind a window, in the
// shape the program's window classes are written in (a message map, a
// default procedure, a last call after the window is gone).
//
// The object is found from its window through the first pointer-sized
// extra word of the window (cbWndExtra), which the class reserves; the
// object's address reaches the window as the creation parameter.
//
// Ownership: the object owns nothing of the window system but its handle
// value; the window is destroyed by DestroyWindow (or its default WM_CLOSE),
// after which OnFinalMessage runs on the window's thread, the place where an
// object that lives only as long as its window may delete itself.
//
// Threads: built on any thread; created, used and destroyed on the thread
// that owns its window.

#include "platform/Window.h"

struct HBRUSH__;

// What the class of a CWindowImpl registers when its first window is made.
struct CWindowClassInfo {
    LPCWSTR className;
    UINT classStyle = 0;
    HBRUSH background = nullptr;
    HCURSOR cursor = nullptr;
};

class CWindowImplBase {
public:
    CWindowImplBase() = default;
    CWindowImplBase(const CWindowImplBase&) = delete;
    CWindowImplBase& operator=(const CWindowImplBase&) = delete;

    // The message map: TRUE when the message was handled, with its answer
    // in `result`. `mapId` 0 is the main map; others are alternate maps.
    virtual BOOL ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result,
                                      DWORD mapId) = 0;
    // The window must be gone (or never made) by now.
    virtual ~CWindowImplBase() = default;
    // The procedure the window is created with.
    virtual WNDPROC GetWindowProc() { return WindowProc; }
    // After WM_NCDESTROY, when m_hWnd is null again.
    virtual void OnFinalMessage(HWND window);

    // Registers the class once (a class of that name already registered is
    // used as it is) and creates the window on the calling thread; null with
    // the last error set when either fails.
    HWND Create(const CWindowClassInfo& windowClass, HWND parent, const RECT& rect, LPCWSTR windowName, DWORD style,
                DWORD exStyle);
    // The same with CW_USEDEFAULT allowed for each of the four numbers.
    HWND Create(const CWindowClassInfo& windowClass, HWND parent, int x, int y, int width, int height,
                LPCWSTR windowName, DWORD style, DWORD exStyle);

    // The default procedure for messages the map leaves.
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);

    static LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HWND m_hWnd = nullptr;
};

// Style and extended style a window class is created with by default.
template <DWORD Style, DWORD ExStyle>
struct CWinTraits {
    static constexpr DWORD kStyle = Style;
    static constexpr DWORD kExStyle = ExStyle;
};

template <class T, class Traits = CWinTraits<0, 0>>
class CWindowImpl : public CWindowImplBase {
public:
    HWND Create(HWND parent, const RECT& rect, LPCWSTR windowName)
    {
        return CWindowImplBase::Create(T::GetWndClassInfo(), parent, rect, windowName, Traits::kStyle,
                                       Traits::kExStyle);
    }
    HWND Create(HWND parent, int x, int y, int width, int height, LPCWSTR windowName)
    {
        return CWindowImplBase::Create(T::GetWndClassInfo(), parent, x, y, width, height, windowName,
                                       Traits::kStyle, Traits::kExStyle);
    }
};
