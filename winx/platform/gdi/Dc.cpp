// The device-context core: surfaces, contexts over them, brushes, FillRect.
#include "platform/GdiDc.h"

#include "platform/Error.h"
#include "platform/gdi/DcState.h"
#include "platform/Display.h"

#include <png.h>

#include <algorithm>

namespace winx {

// ---------------------------------------------------------------------------
// Surfaces

CSurface::CSurface(int width, int height, Kind kind, bool bottomUp)
    : m_width(std::max(width, 0)),
      m_height(std::max(height, 0)),
      m_kind(kind),
      m_bottomUp(bottomUp),
      m_pixels(static_cast<size_t>(m_width) * static_cast<size_t>(m_height),
               kind == Kind::Window ? 0xFF000000u : 0u)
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
    for (int y = 0; y < std::min(height, m_height); ++y) {
        const ptrdiff_t to = static_cast<ptrdiff_t>(m_bottomUp ? height - 1 - y : y) * width;
        std::copy_n(m_pixels.begin() + RowOffset(y), keepWidth, pixels.begin() + to);
    }
    m_pixels.swap(pixels);
    m_width = width;
    m_height = height;
}

DWORD CSurface::GdiPixel(COLORREF color) const
{
    const DWORD opaque = PixelFromColor(color);
    return m_kind == Kind::Window ? opaque : (opaque & 0x00FFFFFFu);
}

DWORD CSurface::Pixel(int x, int y) const
{
    std::lock_guard lock(m_mutex);
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return 0;
    return m_pixels[static_cast<size_t>(RowOffset(y) + x)];
}

void CSurface::SetPixel(int x, int y, DWORD pixel)
{
    std::lock_guard lock(m_mutex);
    if (x >= 0 && y >= 0 && x < m_width && y < m_height)
        m_pixels[static_cast<size_t>(RowOffset(y) + x)] = pixel;
}

void CSurface::Fill(const RECT& rect, const CRegion& clip, DWORD pixel)
{
    CRegion area(rect);
    area.Intersect(clip);
    std::lock_guard lock(m_mutex);
    area.Intersect(RECT{0, 0, m_width, m_height});
    for (const RECT& r : area.Rects()) {
        for (LONG y = r.top; y < r.bottom; ++y) {
            auto row = m_pixels.begin() + RowOffset(y);
            std::fill(row + r.left, row + r.right, pixel);
        }
    }
}

std::vector<DWORD> CSurface::Pixels() const
{
    std::lock_guard lock(m_mutex);
    if (!m_bottomUp)
        return m_pixels;
    std::vector<DWORD> pixels(m_pixels.size());
    for (int y = 0; y < m_height; ++y)
        std::copy_n(m_pixels.begin() + RowOffset(y), m_width, pixels.begin() + static_cast<ptrdiff_t>(y) * m_width);
    return pixels;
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
// GDI objects: found by handle (DcState.h).

CObjects& CObjects::Instance()
{
    static CObjects objects;
    return objects;
}

namespace {

// System-colour brushes: (HBRUSH)(index + 1), as window classes name them.
constexpr ULONG_PTR kSystemBrushLimit = 32;
// Stock objects: GetStockObject(index) is kStockBase + index.
constexpr ULONG_PTR kStockBase = 0x100;
constexpr ULONG_PTR kStockLimit = kStockBase + 0x20;

bool IsStock(const void* handle)
{
    const auto value = reinterpret_cast<ULONG_PTR>(handle);
    return value >= kStockBase && value < kStockLimit;
}

int StockIndex(const void* handle)
{
    return IsStock(handle) ? static_cast<int>(reinterpret_cast<ULONG_PTR>(handle) - kStockBase) : -1;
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
    return CObjects::Instance().dcs.Add(std::move(state));
}

bool FreeSurfaceDc(HDC dc)
{
    return CObjects::Instance().dcs.Remove(dc);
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

bool FindBrush(HBRUSH brush, CBrushObject& out)
{
    const auto value = reinterpret_cast<ULONG_PTR>(brush);
    if (value >= 1 && value <= kSystemBrushLimit) {
        out = CBrushObject{GetSysColor(static_cast<int>(value - 1))};
        return true;
    }
    switch (StockIndex(brush)) {
    case WHITE_BRUSH:
        out = CBrushObject{RGB(255, 255, 255)};
        return true;
    case BLACK_BRUSH:
        out = CBrushObject{RGB(0, 0, 0)};
        return true;
    case NULL_BRUSH:
        out = CBrushObject{0, true};
        return true;
    default:
        break;
    }
    const CBrushObject* found = CObjects::Instance().brushes.Find(brush);
    if (found)
        out = *found;
    return found != nullptr;
}

bool FindPen(HPEN pen, CPenObject& out)
{
    switch (StockIndex(pen)) {
    case WHITE_PEN:
        out = CPenObject{PS_SOLID, 0, RGB(255, 255, 255)};
        return true;
    case BLACK_PEN:
        out = CPenObject{PS_SOLID, 0, RGB(0, 0, 0)};
        return true;
    case NULL_PEN:
        out = CPenObject{PS_NULL, 0, 0};
        return true;
    default:
        break;
    }
    const CPenObject* found = CObjects::Instance().pens.Find(pen);
    if (found)
        out = *found;
    return found != nullptr;
}

bool BrushColor(HBRUSH brush, COLORREF& color)
{
    CBrushObject found{};
    if (!FindBrush(brush, found) || found.hollow)
        return false;
    color = found.color;
    return true;
}

}  // namespace winx

using winx::CObjects;

HBRUSH CreateSolidBrush(COLORREF color)
{
    return CObjects::Instance().brushes.Add(std::make_unique<winx::CBrushObject>(winx::CBrushObject{color}));
}

HBRUSH GetSysColorBrush(int index)
{
    if (index < 0 || static_cast<ULONG_PTR>(index) >= winx::kSystemBrushLimit)
        return nullptr;
    return reinterpret_cast<HBRUSH>(static_cast<ULONG_PTR>(index + 1));
}

HGDIOBJ GetStockObject(int index)
{
    if (index < 0 || static_cast<ULONG_PTR>(index) >= winx::kStockLimit - winx::kStockBase)
        return nullptr;
    return reinterpret_cast<HGDIOBJ>(winx::kStockBase + static_cast<ULONG_PTR>(index));
}

BOOL DeleteObject(HGDIOBJ object)
{
    if (!object)
        return FALSE;
    if (reinterpret_cast<ULONG_PTR>(object) <= winx::kSystemBrushLimit || winx::IsStock(object))
        return TRUE;  // the shared system brushes and stock objects stay
    CObjects& objects = CObjects::Instance();
    if (objects.brushes.Remove(static_cast<HBRUSH>(object)) || objects.pens.Remove(static_cast<HPEN>(object)) ||
        objects.bitmaps.Remove(static_cast<HBITMAP>(object)) || objects.fonts.Remove(static_cast<HFONT>(object)))
        return TRUE;
    return winx::FreeRegionHandle(static_cast<HRGN>(object)) ? TRUE : FALSE;
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush)
{
    winx::CDcState* state = CObjects::Instance().Dc(dc);
    COLORREF color = 0;
    if (!state || !rect || !winx::BrushColor(brush, color))
        return 0;
    state->surface->Fill(winx::ToDevice(*state, *rect), state->clip, state->surface->GdiPixel(color));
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
    state->surface->SetPixel(device.x, device.y, state->surface->GdiPixel(color));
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
