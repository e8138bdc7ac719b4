#pragma once
// The device-context core: 32-bit surfaces, device contexts that draw into
// them through an origin and a clip region, brushes and FillRect. Bitmaps,
// memory contexts and blits are in GdiBitmap.h, text in GdiText.h, the GDI+
// subset in GdiPlus.h. The window
// core hands out device contexts over the backing store of each top-level
// window (GetDC, BeginPaint); the rest of GDI draws through the same
// contexts.
//
// Pixels are 32 bits in the byte order blue, green, red, alpha (the layout
// of a 32-bit DIB); rows are addressed top first, and lie in memory top
// first except in a bottom-up DIB section (GdiBitmap.h). A context's origin and clip are in the
// coordinates of its surface; drawing calls take logical coordinates, which
// the origin moves.
//
// Ownership: a context keeps its surface alive, so drawing through a context
// of a window destroyed meanwhile is harmless. Contexts from GetDC and
// BeginPaint are given back with ReleaseDC and EndPaint; brushes and regions
// with DeleteObject.
//
// Threads: any thread may draw through a context it holds (one thread per
// context at a time); each pixel operation holds its surface's lock.

#include "platform/Gdi.h"
#include "platform/Window.h"
#include "platform/GdiRegion.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct HDC__;
using HDC = HDC__*;
using HGDIOBJ = void*;

namespace winx {

class CSurface {
public:
    // What a surface backs: a window's backing store starts opaque black and
    // plain GDI writes opaque pixels into it; a bitmap starts zeroed and
    // plain GDI leaves the alpha byte of what it writes 0, as it does in a
    // 32-bit DIB (only GDI+, GradientFill and the alpha blits write alpha).
    enum class Kind { Window, Bitmap };

    CSurface(int width, int height, Kind kind = Kind::Window, bool bottomUp = false);

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    Kind SurfaceKind() const { return m_kind; }
    // Rows lie bottom row first in memory (a DIB with a positive height).
    bool BottomUp() const { return m_bottomUp; }
    // Changes the size, keeping the pixels that still fit (new ones are
    // opaque black).
    void Resize(int width, int height);

    // The pixel plain GDI writes for a colour on this surface.
    DWORD GdiPixel(COLORREF color) const;

    // 0xAARRGGBB (bytes B, G, R, A in memory); 0 outside.
    DWORD Pixel(int x, int y) const;
    void SetPixel(int x, int y, DWORD pixel);
    // Fills the part of `rect` inside `clip` (both in surface coordinates).
    void Fill(const RECT& rect, const CRegion& clip, DWORD pixel);
    // A copy of every pixel, row by row, top row first.
    std::vector<DWORD> Pixels() const;

    // The memory of the pixels (a DIB section's bits); its address stays
    // while the size does. Writers other than the drawing code take Lock().
    DWORD* Bits() { return m_pixels.data(); }
    const DWORD* Bits() const { return m_pixels.data(); }
    // Row y (0 = top) of the memory; the caller holds Lock().
    DWORD* Row(int y) { return m_pixels.data() + RowOffset(y); }
    const DWORD* Row(int y) const { return m_pixels.data() + RowOffset(y); }
    std::unique_lock<std::mutex> Lock() const { return std::unique_lock(m_mutex); }

    // Writes the surface as a PNG with its alpha channel; false when the
    // file cannot be written.
    bool SavePng(const std::string& path) const;

private:
    std::ptrdiff_t RowOffset(int y) const
    {
        return static_cast<std::ptrdiff_t>(m_bottomUp ? m_height - 1 - y : y) * m_width;
    }

    mutable std::mutex m_mutex;
    int m_width;
    int m_height;
    Kind m_kind;
    bool m_bottomUp;
    std::vector<DWORD> m_pixels;
};

// An opaque pixel of a colour.
constexpr DWORD PixelFromColor(COLORREF color)
{
    return 0xFF000000u | (static_cast<DWORD>(GetRValue(color)) << 16) | (static_cast<DWORD>(GetGValue(color)) << 8) |
           GetBValue(color);
}

// A device context over `surface`; `origin` is where logical (0, 0) lies
// and `clip` the pixels it may touch, both in surface coordinates. `window`
// is the window it was made for (null for none).
HDC MakeSurfaceDc(std::shared_ptr<CSurface> surface, POINT origin, const CRegion& clip, HWND window);
// Frees a context MakeSurfaceDc made; false for a handle that is not one.
bool FreeSurfaceDc(HDC dc);
// The window a context was made for (null for none or a bad handle).
HWND WindowOfDc(HDC dc);
// The bounds of what a context may touch, in its surface's coordinates;
// empty for a bad handle.
RECT DeviceClipBounds(HDC dc);

// The colour a brush paints; false for a handle that is no brush. A class
// background of the form (HBRUSH)(COLOR_* + 1) counts as that system
// colour's brush.
bool BrushColor(HBRUSH brush, COLORREF& color);

}  // namespace winx

HBRUSH CreateSolidBrush(COLORREF color);
// The shared brush of a system colour; it is never freed.
HBRUSH GetSysColorBrush(int index);
BOOL DeleteObject(HGDIOBJ object);

int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
COLORREF GetPixel(HDC dc, int x, int y);
COLORREF SetPixel(HDC dc, int x, int y, COLORREF color);

BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* previous);
BOOL GetViewportOrgEx(HDC dc, POINT* origin);
BOOL OffsetViewportOrgEx(HDC dc, int dx, int dy, POINT* previous);

// The clip region, in logical coordinates at the time of the call (null
// resets it to the whole area the context was made with).
int SelectClipRgn(HDC dc, HRGN region);
int GetClipBox(HDC dc, RECT* box);
int IntersectClipRect(HDC dc, int left, int top, int right, int bottom);
int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom);
