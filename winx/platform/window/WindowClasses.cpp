// The window core: window classes.
#include "platform/window/WindowCore.h"

using namespace winx::detail;

// ---------------------------------------------------------------------------
// Classes

ATOM RegisterClassExW(const WNDCLASSEXW* windowClass)
{
    if (!windowClass || windowClass->cbSize != sizeof(WNDCLASSEXW) || !windowClass->lpszClassName ||
        IS_INTRESOURCE(windowClass->lpszClassName) || !*windowClass->lpszClassName || windowClass->cbWndExtra < 0 ||
        windowClass->cbClsExtra < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return CClassTable::Instance().Register(*windowClass);
}

BOOL UnregisterClassW(LPCWSTR className, HINSTANCE)
{
    const std::shared_ptr<const CWindowClass> windowClass = CClassTable::Instance().Find(className);
    if (!windowClass) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    if (CWindowTable::Instance().HasWindowsOfClass(*windowClass)) {
        SetLastError(ERROR_CLASS_HAS_WINDOWS);
        return FALSE;
    }
    CClassTable::Instance().Remove(*windowClass);
    return TRUE;
}

BOOL GetClassInfoExW(HINSTANCE, LPCWSTR className, WNDCLASSEXW* windowClass)
{
    const std::shared_ptr<const CWindowClass> found = CClassTable::Instance().Find(className);
    if (!found || !windowClass) {
        SetLastError(found ? ERROR_INVALID_PARAMETER : ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    *windowClass = found->info;
    return found->atom;
}

