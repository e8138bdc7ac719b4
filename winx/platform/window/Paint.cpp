// The window core: update regions, the WM_PAINT protocol, device contexts
// over the backing stores, window shapes and layered opacity.
#include "platform/window/WindowCore.h"

#include "platform/Display.h"

using namespace winx::detail;
using winx::CRegion;

namespace {

using CRecordPtr = std::shared_ptr<CWindowRecord>;

LONG Width(const RECT& rect)
{
    return rect.right - rect.left;
}

LONG Height(const RECT& rect)
{
    return rect.bottom - rect.top;
}

RECT ClientArea(const CWindowRecord& record)
{
    return RECT{0, 0, Width(record.client), Height(record.client)};
}

std::shared_ptr<winx::CSurface> SurfaceOf(HWND topLevel)
{
    std::shared_ptr<winx::CSurface> surface;
    CWindowTable::Instance().With(topLevel, [&](CWindowRecord& r) { surface = r.surface; });
    return surface;
}

// Wakes the thread that owns the window, so that its wait sees the paint.
void WakeOwner(HWND window)
{
    if (const CRecordPtr record = CWindowTable::Instance().Find(window))
        record->queue->Notify();
}

bool NeedsPaint(const CWindowRecord& record)
{
    return !record.update.IsEmpty() || record.framePending;
}

// A context over part of a window's top-level backing store.
HDC MakeWindowDc(HWND window, bool whole, const CRegion* within)
{
    const HWND top = TopLevelOf(window);
    const std::shared_ptr<winx::CSurface> surface = top ? SurfaceOf(top) : nullptr;
    if (!surface)
        return nullptr;
    CRegion clip = PaintableRegion(window, whole);
    if (within)
        clip.Intersect(*within);
    const POINT origin = whole ? WindowOffsetInTop(window) : ClientOffsetInTop(window);
    return winx::MakeSurfaceDc(surface, origin, clip, window);
}

// Hands what a context may have touched to the display and frees it.
void FinishWindowDc(HWND window, HDC dc)
{
    PresentWindow(TopLevelOf(window), winx::DeviceClipBounds(dc));
    winx::FreeSurfaceDc(dc);
}

void Depth(const CWindowTable& table, HWND window, int& depth)
{
    depth = 0;
    for (CRecordPtr record = table.FindLocked(window); record && record->IsChild();
         record = table.FindLocked(record->parent))
        ++depth;
}

}  // namespace

namespace winx::detail {

void InvalidateWindow(HWND window, const CRegion* area, bool erase, bool frame, bool allChildren)
{
    CRegion added;
    DWORD style = 0;
    RECT client{};
    const bool found = CWindowTable::Instance().With(window, [&](CWindowRecord& r) {
        added = area ? *area : CRegion(ClientArea(r));
        added.Intersect(ClientArea(r));
        r.update.Add(added);
        r.erasePending = r.erasePending || (erase && !added.IsEmpty());
        r.framePending = r.framePending || frame;
        style = r.style;
        client = r.client;
    });
    if (!found)
        return;
    WakeOwner(window);
    if (!allChildren && (style & WS_CLIPCHILDREN))
        return;
    // The children under the invalidated area are invalid too.
    for (HWND child : ChildrenTopFirst(window)) {
        RECT rect{};
        RECT childClient{};
        CWindowTable::Instance().With(child, [&](CWindowRecord& r) {
            rect = r.rect;
            childClient = r.client;
        });
        CRegion under = area ? *area : CRegion(RECT{0, 0, Width(client), Height(client)});
        under.Intersect(rect);
        if (under.IsEmpty())
            continue;
        under.Offset(-rect.left - childClient.left, -rect.top - childClient.top);
        InvalidateWindow(child, &under, erase, true, allChildren);
    }
}

HWND FindWindowToPaint(DWORD threadId, const std::function<bool(HWND)>& filterTakes)
{
    CWindowTable& table = CWindowTable::Instance();
    std::vector<std::tuple<int, std::uint64_t, HWND>> candidates;
    table.Locked([&] {
        table.ForEachLocked([&](HWND window, const CWindowRecord& record) {
            if (record.threadId != threadId || record.destroying || !NeedsPaint(record))
                return;
            int depth = 0;
            Depth(table, window, depth);
            candidates.emplace_back(depth, record.serial, window);
        });
    });
    std::sort(candidates.begin(), candidates.end());
    for (const auto& [depth, serial, window] : candidates) {
        if (IsShownOnScreen(window) && filterTakes(window))
            return window;
    }
    return nullptr;
}

void PresentWindow(HWND topLevel, const RECT& dirty)
{
    std::shared_ptr<winx::CSurface> surface;
    BYTE alpha = 255;
    CWindowTable::Instance().With(topLevel, [&](CWindowRecord& r) {
        surface = r.surface;
        alpha = r.alpha;
    });
    if (surface && IsShownOnScreen(topLevel) && !IsRectEmpty(&dirty))
        winx::Display().Present(topLevel, *surface, dirty, alpha);
}

}  // namespace winx::detail

HDC BeginPaint(HWND window, LPPAINTSTRUCT paint)
{
    if (!paint || !IsOwnWindow(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    bool frame = false;
    CWindowTable::Instance().With(window, [&](CWindowRecord& r) {
        frame = r.framePending;
        r.framePending = false;
    });
    if (frame)
        SendMessageW(window, WM_NCPAINT, 1, 0);
    CRegion update;
    bool erase = false;
    RECT client{};
    CWindowTable::Instance().With(window, [&](CWindowRecord& r) {
        update = std::move(r.update);
        r.update.Clear();
        erase = r.erasePending;
        r.erasePending = false;
        client = ClientArea(r);
    });
    CRegion within = update;
    const POINT offset = ClientOffsetInTop(window);
    within.Offset(offset.x, offset.y);
    const HDC dc = MakeWindowDc(window, false, &within);
    *paint = PAINTSTRUCT{};
    paint->hdc = dc;
    RECT bounds = update.Bounds();
    IntersectRect(&paint->rcPaint, &bounds, &client);
    if (dc && erase)
        paint->fErase = SendMessageW(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
    return dc;
}

BOOL EndPaint(HWND window, const PAINTSTRUCT* paint)
{
    if (!paint || !paint->hdc)
        return FALSE;
    FinishWindowDc(window, paint->hdc);
    return TRUE;
}

BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase)
{
    if (!window) {
        for (HWND top : ChildrenTopFirst(nullptr))
            InvalidateWindow(top, nullptr, erase != FALSE, true, true);
        return TRUE;
    }
    if (!IsLiveWindow(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (rect) {
        const CRegion area(*rect);
        InvalidateWindow(window, &area, erase != FALSE, false, false);
    } else {
        InvalidateWindow(window, nullptr, erase != FALSE, false, false);
    }
    return TRUE;
}

BOOL InvalidateRgn(HWND window, HRGN region, BOOL erase)
{
    if (!region)
        return InvalidateRect(window, nullptr, erase);
    const CRegion* area = winx::RegionFromHandle(region);
    if (!area || !IsLiveWindow(window))
        return FALSE;
    InvalidateWindow(window, area, erase != FALSE, false, false);
    return TRUE;
}

BOOL ValidateRect(HWND window, const RECT* rect)
{
    return CWindowTable::Instance().With(window, [&](CWindowRecord& r) {
        if (rect)
            r.update.Subtract(*rect);
        else
            r.update.Clear();
        if (r.update.IsEmpty())
            r.erasePending = false;
    }) ? TRUE : FALSE;
}

BOOL UpdateWindow(HWND window)
{
    if (!IsLiveWindow(window))
        return FALSE;
    bool needsPaint = false;
    CWindowTable::Instance().With(window, [&](CWindowRecord& r) { needsPaint = NeedsPaint(r); });
    if (needsPaint && IsShownOnScreen(window))
        SendMessageW(window, WM_PAINT, 0, 0);
    for (HWND child : ChildrenTopFirst(window))
        UpdateWindow(child);
    return TRUE;
}

BOOL RedrawWindow(HWND window, const RECT* rect, HRGN region, UINT flags)
{
    if (!window)
        window = nullptr;
    CRegion area;
    const CRegion* areaPtr = nullptr;
    if (region) {
        if (const CRegion* given = winx::RegionFromHandle(region)) {
            area = *given;
            areaPtr = &area;
        }
    } else if (rect) {
        area = CRegion(*rect);
        areaPtr = &area;
    }
    if (flags & RDW_INVALIDATE) {
        const bool allChildren = (flags & RDW_ALLCHILDREN) != 0;
        if (flags & RDW_NOCHILDREN) {
            CWindowTable::Instance().With(window, [&](CWindowRecord& r) {
                CRegion added = areaPtr ? *areaPtr : CRegion(ClientArea(r));
                added.Intersect(ClientArea(r));
                r.update.Add(added);
                r.erasePending = r.erasePending || (flags & RDW_ERASE);
                r.framePending = r.framePending || (flags & RDW_FRAME);
            });
            WakeOwner(window);
        } else {
            InvalidateWindow(window, areaPtr, (flags & RDW_ERASE) != 0, (flags & RDW_FRAME) != 0, allChildren);
        }
    }
    if (flags & RDW_VALIDATE) {
        if (areaPtr) {
            for (const RECT& r : areaPtr->Rects())
                ValidateRect(window, &r);
        } else {
            ValidateRect(window, nullptr);
        }
    }
    if (flags & (RDW_UPDATENOW | RDW_ERASENOW))
        UpdateWindow(window);
    return TRUE;
}

BOOL GetUpdateRect(HWND window, RECT* rect, BOOL)
{
    CRegion update;
    if (!CWindowTable::Instance().With(window, [&](CWindowRecord& r) { update = r.update; }))
        return FALSE;
    if (rect)
        *rect = update.Bounds();
    return update.IsEmpty() ? FALSE : TRUE;
}

HDC GetDC(HWND window)
{
    if (!window || !IsLiveWindow(window))
        return nullptr;
    return MakeWindowDc(window, false, nullptr);
}

HDC GetWindowDC(HWND window)
{
    if (!window || !IsLiveWindow(window))
        return nullptr;
    return MakeWindowDc(window, true, nullptr);
}

int ReleaseDC(HWND window, HDC dc)
{
    if (!dc || winx::WindowOfDc(dc) != window)
        return 0;
    FinishWindowDc(window, dc);
    return 1;
}

int SetWindowRgn(HWND window, HRGN region, BOOL redraw)
{
    std::optional<CRegion> shape;
    if (region) {
        const CRegion* given = winx::RegionFromHandle(region);
        if (!given)
            return 0;
        shape = *given;
    }
    bool child = false;
    HWND parent = nullptr;
    RECT rect{};
    if (!CWindowTable::Instance().With(window, [&](CWindowRecord& r) {
            r.shape = shape;
            child = r.IsChild();
            parent = r.parent;
            rect = r.rect;
        }))
        return 0;
    // The system owns the region from now on.
    if (region)
        DeleteObject(region);
    if (!child)
        winx::Display().ShapeWindow(window, shape ? shape->Rects() : std::vector<RECT>{});
    if (redraw) {
        InvalidateWindow(window, nullptr, true, true, true);
        if (child) {
            const CRegion old(rect);
            InvalidateWindow(parent, &old, true, false, true);
        }
    }
    return 1;
}

int GetWindowRgn(HWND window, HRGN region)
{
    CRegion* target = winx::RegionFromHandle(region);
    std::optional<CRegion> shape;
    if (!target || !CWindowTable::Instance().With(window, [&](CWindowRecord& r) { shape = r.shape; }) || !shape)
        return ERROR;
    *target = *shape;
    return target->Kind();
}

BOOL SetLayeredWindowAttributes(HWND window, COLORREF, BYTE alpha, DWORD flags)
{
    bool layered = false;
    RECT rect{};
    CWindowTable::Instance().With(window, [&](CWindowRecord& r) {
        layered = (r.exStyle & WS_EX_LAYERED) != 0 && !r.IsChild();
        if (layered && (flags & LWA_ALPHA))
            r.alpha = alpha;
        rect = r.rect;
    });
    if (!layered) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    PresentWindow(window, RECT{0, 0, Width(rect), Height(rect)});
    return TRUE;
}

BOOL GetLayeredWindowAttributes(HWND window, COLORREF* key, BYTE* alpha, DWORD* flags)
{
    BYTE value = 255;
    bool layered = false;
    CWindowTable::Instance().With(window, [&](CWindowRecord& r) {
        value = r.alpha;
        layered = (r.exStyle & WS_EX_LAYERED) != 0;
    });
    if (!layered)
        return FALSE;
    if (key)
        *key = 0;
    if (alpha)
        *alpha = value;
    if (flags)
        *flags = LWA_ALPHA;
    return TRUE;
}

BOOL PrintWindow(HWND window, HDC dc, UINT)
{
    if (!IsLiveWindow(window) || !dc)
        return FALSE;
    SendMessageW(window, WM_PRINT, reinterpret_cast<WPARAM>(dc), PRF_ERASEBKGND | PRF_CLIENT | PRF_NONCLIENT);
    return TRUE;
}

namespace winx {

bool SaveWindowImage(HWND window, const std::string& pngPath)
{
    const std::shared_ptr<CSurface> surface = SurfaceOf(TopLevelOf(window));
    return surface && surface->SavePng(pngPath);
}

DWORD WindowPixel(HWND window, int x, int y)
{
    const std::shared_ptr<CSurface> surface = SurfaceOf(TopLevelOf(window));
    if (!surface)
        return 0;
    const POINT offset = ClientOffsetInTop(window);
    return surface->Pixel(x + offset.x, y + offset.y);
}

}  // namespace winx
