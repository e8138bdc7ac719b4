// The window core: C++ objects behind windows.
#include "platform/window/WindowImpl.h"

#include "platform/Error.h"

void CWindowImplBase::OnFinalMessage(HWND) {}

HWND CWindowImplBase::Create(const CWindowClassInfo& windowClass, HWND parent, const RECT& rect, LPCWSTR windowName,
                             DWORD style, DWORD exStyle)
{
    return Create(windowClass, parent, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                  windowName, style, exStyle);
}

HWND CWindowImplBase::Create(const CWindowClassInfo& windowClass, HWND parent, int x, int y, int width, int height,
                             LPCWSTR windowName, DWORD style, DWORD exStyle)
{
    WNDCLASSEXW existing{};
    if (!GetClassInfoExW(nullptr, windowClass.className, &existing)) {
        WNDCLASSEXW info{};
        info.cbSize = sizeof info;
        info.style = windowClass.classStyle;
        info.lpfnWndProc = GetWindowProc();
        info.cbWndExtra = sizeof(LONG_PTR);
        info.hCursor = windowClass.cursor;
        info.hbrBackground = windowClass.background;
        info.lpszClassName = windowClass.className;
        if (!RegisterClassExW(&info) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
            return nullptr;
    }
    return CreateWindowExW(exStyle, windowClass.className, windowName, style, x, y, width, height,
                           parent, nullptr, nullptr, this);
}

LRESULT CWindowImplBase::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(m_hWnd, message, wParam, lParam);
}

LRESULT CWindowImplBase::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* self = reinterpret_cast<CWindowImplBase*>(GetWindowLongPtrW(window, 0));
    if (!self && message == WM_NCCREATE) {
        self = static_cast<CWindowImplBase*>(reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams);
        if (self) {
            self->m_hWnd = window;
            SetWindowLongPtrW(window, 0, reinterpret_cast<LONG_PTR>(self));
        }
    }
    if (!self)
        return DefWindowProcW(window, message, wParam, lParam);
    LRESULT result = 0;
    if (!self->ProcessWindowMessage(window, message, wParam, lParam, result, 0))
        result = DefWindowProcW(window, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(window, 0, 0);
        self->m_hWnd = nullptr;
        self->OnFinalMessage(window);
    }
    return result;
}
