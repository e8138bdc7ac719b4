#include "qbclient/ui/WindowUtilities.h"

#include "platform/Display.h"

namespace {

// The shift along one axis that brings [low, high) into [first, last): the
// low edge wins when both stick out.
LONG ShiftInto(LONG low, LONG high, LONG first, LONG last)
{
    if (low < first)
        return first - low;
    if (high > last)
        return last - high;
    return 0;
}

}  // namespace

bool MoveRectIntoWorkArea(RECT& rect)
{
    HMONITOR monitor = MonitorFromPoint(POINT{rect.left, rect.top}, MONITOR_DEFAULTTONULL);
    if (!monitor)
        monitor = MonitorFromRect(&rect, MONITOR_DEFAULTTONULL);
    if (!monitor)
        return false;
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (!GetMonitorInfoW(monitor, &info))
        return false;
    const RECT& work = info.rcWork;
    RECT inside{};
    IntersectRect(&inside, &rect, &work);
    if (EqualRect(&inside, &rect))
        return false;
    OffsetRect(&rect, ShiftInto(rect.left, rect.right, work.left, work.right),
               ShiftInto(rect.top, rect.bottom, work.top, work.bottom));
    return true;
}

bool HandleAccessibleWindowMessage(IAccessibleDelegate& owner, HWND, UINT message, WPARAM wParam, LPARAM lParam,
                                   LRESULT& result, DWORD mapId)
{
    if (mapId != 0)
        return false;
    if (message == WM_DESTROY) {
        owner.DisconnectAccessible();
        return false;
    }
    // The object id is a 32-bit number, however lParam carried it.
    if (message == WM_GETOBJECT && static_cast<LONG>(static_cast<DWORD>(lParam)) == OBJID_CLIENT) {
        if (IAccessible* accessible = owner.GetAccessible()) {
            result = LresultFromObject(IID_IAccessible, wParam, accessible);
            accessible->Release();
            return true;
        }
    }
    result = 0;
    return false;
}

const CUIColor& GetWindowTextColor()
{
    // A function-local static: made once, thread-safe, destroyed at exit.
    static const CUIColor color = CUIColor::FromSystem(COLOR_WINDOWTEXT);
    return color;
}
