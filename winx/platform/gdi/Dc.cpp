// The device-context core: surfaces, contexts over them, brushes, FillRect.
#include "platform/GdiDc.h"

#include "platform/Error.h"
#include "platform/gdi/HandleTable.h"
#include "platform/Display.h"

#include <png.h>

#include <algorithm>

namespace winx {

// ---------------------------------------------------------------------------
// Surfaces

CSurface::CSurface(int width, int height)
    : m_width(std::max(width, 0)),
      m_height(std::max(height, 0)),
      m_pixels(static_cast<size_t>(m_width) * static_cast<size_t>(m_height), 0xFF000000u)
{
}

void CSurface::Resize(int width, int height)
{
    width = std::max(width, 0);
    height = std::max(height, 0);
    std::lock_guard lock(m_mutex);
    if (width == m_width && height == m_height)
        return;
    std::vector<DWORD> pixels(static_cast<size_t>(width) * static_cast<size_t>(height), 0xFF000000u);
    const int keepWidth = std::min(width, m_width);
    for (int y = 0; y < std::min(height, m_height); ++y)
        std::copy_n(m_pixels.begin() + static_cast<ptrdiff_t>(y) * m_width, keepWidth,
                    pixels.begin() + static_cast<ptrdiff_t>(y) * width);
    m_pixels.swap(pixels);
    m_width = width;
    m_height = height;
}

DWORD CSurface::Pixel(int x, int y) const
{
    std::lock_guard lock(m_mutex);
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return 0;
    return m_pixels[static_cast<size_t>(y) * static_cast<size_t>(m_width) + static_cast<size_t>(x)];
}

void CSurface::SetPixel(int x, int y, DWORD pixel)
{
    std::lock_guard lock(m_mutex);
    if (x >= 0 && y >= 0 && x < m_width && y < m_height)
        m_pixels[static_cast<size_t>(y) * static_cast<size_t>(m_width) + static_cast<size_t>(x)] = pixel;
}

void CSurface::Fill(const RECT& rect, const CRegion& clip, DWORD pixel)
{
    CRegion area(rect);
    area.Intersect(clip);
    std::lock_guard lock(m_mutex);
    area.Intersect(RECT{0, 0, m_width, m_height});
    for (const RECT& r : area.Rects()) {
        for (LONG y = r.top; y < r.bottom; ++y) {
            auto row = m_pixels.begin() + static_cast<ptrdiff_t>(y) * m_width;
            std::fill(row + r.left, row + r.right, pixel);
        }
    }
}

std::vector<DWORD> CSurface::Pixels() const
{
    std::lock_guard lock(m_mutex);
    return m_pixels;
}

bool CSurface::SavePng(const std::string& path) const
{
    const std::vector<DWORD> pixels = Pixels();
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(m_width);
    image.height = static_cast<png_uint_32>(m_height);
    image.format = PNG_FORMAT_BGRA;
    const bool written = png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return written;
}

// ---------------------------------------------------------------------------
// GDI objects: brushes and contexts, found by handle.

namespace {

struct CBrush {
    COLORREF color;
};

struct CDcState {
    std::shared_ptr<CSurface> surface;
    POINT origin;         // surface position of logical (0, 0), device part
    POINT viewport{0, 0};  // SetViewportOrgEx's offset on top
    CRegion area;         // what the context was made with
    CRegion clip;         // the clip in surface coordinates
    HWND window;
};

// Brushes and contexts, by handle.
class CObjects {
public:
    static CObjects& Instance()
    {
        static CObjects objects;
        return objects;
    }

    HBRUSH AddBrush(COLORREF color) { return m_brushes.Add(std::make_unique<CBrush>(CBrush{color})); }
    bool BrushColor(HBRUSH handle, COLORREF& color)
    {
        const CBrush* brush = m_brushes.Find(handle);
        if (brush)
            color = brush->color;
        return brush != nullptr;
    }
    bool RemoveBrush(HBRUSH handle) { return m_brushes.Remove(handle); }

    HDC AddDc(std::unique_ptr<CDcState> state) { return m_dcs.Add(std::move(state)); }
    CDcState* Dc(HDC handle) { return m_dcs.Find(handle); }
    bool RemoveDc(HDC handle) { return m_dcs.Remove(handle); }

private:
    detail::CHandleTable<HBRUSH, CBrush> m_brushes;
    detail::CHandleTable<HDC, CDcState> m_dcs;
};

// System-colour brushes: (HBRUSH)(index + 1), as window classes name them.
constexpr ULONG_PTR kSystemBrushLimit = 32;

POINT DeviceOrigin(const CDcState& state)
{
    return POINT{state.origin.x + state.viewport.x, state.origin.y + state.viewport.y};
}

RECT ToDevice(const CDcState& state, const RECT& rect)
{
    RECT device = rect;
    const POINT origin = DeviceOrigin(state);
    OffsetRect(&device, origin.x, origin.y);
    return device;
}

}  // namespace

HDC MakeSurfaceDc(std::shared_ptr<CSurface> surface, POINT origin, const CRegion& clip, HWND window)
{
    if (!surface)
        return nullptr;
    auto state = std::make_unique<CDcState>();
    state->surface = std::move(surface);
    state->origin = origin;
    state->area = clip;
    state->clip = clip;
    state->window = window;
    return CObjects::Instance().AddDc(std::move(state));
}

bool FreeSurfaceDc(HDC dc)
{
    return CObjects::Instance().RemoveDc(dc);
}

HWND WindowOfDc(HDC dc)
{
    const CDcState* state = CObjects::Instance().Dc(dc);
    return state ? state->window : nullptr;
}

RECT DeviceClipBounds(HDC dc)
{
    const CDcState* state = CObjects::Instance().Dc(dc);
    return state ? state->clip.Bounds() : RECT{0, 0, 0, 0};
}

bool BrushColor(HBRUSH brush, COLORREF& color)
{
    const auto value = reinterpret_cast<ULONG_PTR>(brush);
    if (value >= 1 && value <= kSystemBrushLimit) {
        color = GetSysColor(static_cast<int>(value - 1));
        return true;
    }
    return CObjects::Instance().BrushColor(brush, color);
}

}  // namespace winx

using winx::CObjects;

HBRUSH CreateSolidBrush(COLORREF color)
{
    return CObjects::Instance().AddBrush(color);
}

HBRUSH GetSysColorBrush(int index)
{
    if (index < 0 || static_cast<ULONG_PTR>(index) >= winx::kSystemBrushLimit)
        return nullptr;
    return reinterpret_cast<HBRUSH>(static_cast<ULONG_PTR>(index + 1));
}

BOOL DeleteObject(HGDIOBJ object)
{
    if (!object || reinterpret_cast<ULONG_PTR>(object) <= winx::kSystemBrushLimit)
        return object ? TRUE : FALSE;  // the shared system brushes stay
    if (CObjects::Instance().RemoveBrush(static_cast<HBRUSH>(object)))
        return TRUE;
    return winx::FreeRegionHandle(static_cast<HRGN>(object)) ? TRUE : FALSE;
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush)
{
    winx::CDcState* state = CObjects::Instance().Dc(dc);
    COLORREF color = 0;
    if (!state || !rect || !winx::BrushColor(brush, color))
        return 0;
    state->surface->Fill(winx::ToDevice(*state, *rect), state->clip, winx::PixelFromColor(color));
    return 1;
}

namespace {

// The context of a logical point it may touch, with the point in surface
// coordinates; null for a bad handle or a point outside the clip.
winx::CDcState* PixelPlace(HDC dc, int x, int y, POINT& device)
{
    winx::CDcState* state = CObjects::Instance().Dc(dc);
    if (!state)
        return nullptr;
    const POINT origin = winx::DeviceOrigin(*state);
    device = POINT{x + origin.x, y + origin.y};
    return state->clip.Contains(device) ? state : nullptr;
}

}  // namespace

COLORREF GetPixel(HDC dc, int x, int y)
{
    POINT device{};
    const winx::CDcState* state = PixelPlace(dc, x, y, device);
    if (!state)
        return CLR_INVALID;
    const DWORD pixel = state->surface->Pixel(device.x, device.y);
    return RGB(static_cast<BYTE>(pixel >> 16), static_cast<BYTE>(pixel >> 8), static_cast<BYTE>(pixel));
}

COLORREF SetPixel(HDC dc, int x, int y, COLORREF color)
{
    POINT device{};
    winx::CDcState* state = PixelPlace(dc, x, y, device);
    if (!state)
        return CLR_INVALID;
    state->surface->SetPixel(device.x, device.y, winx::PixelFromColor(color));
    return color;
}

BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* previous)
{
    winx::CDcState* state = CObjects::Instance().Dc(dc);
    if (!state)
        return FALSE;
    if (previous)
        *previous = state->viewport;
    state->viewport = POINT{x, y};
    return TRUE;
}

BOOL GetViewportOrgEx(HDC dc, POINT* origin)
{
    const winx::CDcState* state = CObjects::Instance().Dc(dc);
    if (!state || !origin)
        return FALSE;
    *origin = state->viewport;
    return TRUE;
}

BOOL OffsetViewportOrgEx(HDC dc, int dx, int dy, POINT* previous)
{
    POINT origin{0, 0};
    return GetViewportOrgEx(dc, &origin) && SetViewportOrgEx(dc, origin.x + dx, origin.y + dy, previous);
}

int SelectClipRgn(HDC dc, HRGN region)
{
    winx::CDcState* state = CObjects::Instance().Dc(dc);
    if (!state)
        return ERROR;
    state->clip = state->area;
    if (region) {
        const winx::CRegion* selected = winx::RegionFromHandle(region);
        if (!selected)
            return ERROR;
        // The region is in device units of the window: moved by the
        // context's device origin, not by the viewport.
        winx::CRegion device = *selected;
        device.Offset(state->origin.x, state->origin.y);
        state->clip.Intersect(device);
    }
    return state->clip.Kind();
}

int GetClipBox(HDC dc, RECT* box)
{
    const winx::CDcState* state = CObjects::Instance().Dc(dc);
    if (!state || !box)
        return ERROR;
    *box = state->clip.Bounds();
    const POINT origin = winx::DeviceOrigin(*state);
    if (!IsRectEmpty(box))
        OffsetRect(box, -origin.x, -origin.y);
    return state->clip.Kind();
}

namespace {

// Narrows a context's clip by a logical rectangle: kept inside it or cut out.
int NarrowClip(HDC dc, const RECT& logical, bool keepInside)
{
    winx::CDcState* state = CObjects::Instance().Dc(dc);
    if (!state)
        return ERROR;
    const RECT device = winx::ToDevice(*state, logical);
    if (keepInside)
        state->clip.Intersect(device);
    else
        state->clip.Subtract(device);
    return state->clip.Kind();
}

}  // namespace

int IntersectClipRect(HDC dc, int left, int top, int right, int bottom)
{
    return NarrowClip(dc, RECT{left, top, right, bottom}, true);
}

int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom)
{
    return NarrowClip(dc, RECT{left, top, right, bottom}, false);
}
