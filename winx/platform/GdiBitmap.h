#pragma once
// Bitmaps and what draws with them: compatible bitmaps and 32-bit DIB
// sections (either row order) over CSurface, memory device contexts, the
// objects a context selects (bitmap, brush, pen, font), saved context
// states, aliased shapes, and the blits: BitBlt, StretchBlt, AlphaBlend,
// TransparentBlt, GradientFill, GetDIBits. Global memory blocks (GlobalAlloc)
// carry packed DIBs to the clipboard.
//
// Every blit is our own pixel loop with one rounding rule, documented here
// once and the same on every surface:
// - Scaling (StretchBlt, TransparentBlt, AlphaBlend with different sizes)
//   samples the nearest source pixel: destination column i of w takes
//   source column sx + (2i + 1) * sw / (2w), rows alike (the centre of the
//   destination pixel mapped into the source, rounded down).
// - AlphaBlend treats the source as premultiplied (AC_SRC_ALPHA) and scales
//   it by the constant alpha first; each division by 255 rounds to nearest:
//   d = s' + d * (255 - s'.alpha) / 255. Without AC_SRC_ALPHA it mixes by the
//   constant alpha alone: d = (s * C + d * (255 - C)) / 255, alpha included.
// - GradientFill interpolates the 16-bit vertex channels linearly: pixel i
//   of n gets v0 + (v1 - v0) * i / n (truncated), of which the high byte is
//   written, alpha included. Empty or inverted rectangles draw nothing.
// - Plain GDI (BitBlt of a colour, FillRect, SetPixel, pens, text) leaves
//   the alpha byte 0 in a bitmap (CSurface::Kind::Bitmap); BitBlt and
//   StretchBlt copy the source's alpha byte. A window's backing store stands
//   for the screen, which has no alpha: whatever is written there is opaque.
// Blits clip to both surfaces and to the destination's clip: pixels read
// from outside the source are not written, and GetPixel outside answers
// CLR_INVALID.

#include "platform/GdiDc.h"

#include <memory>

struct HBITMAP__;
using HBITMAP = HBITMAP__*;
struct HPEN__;
using HPEN = HPEN__*;
struct HFONT__;
using HFONT = HFONT__*;
struct HPALETTE__;
using HPALETTE = HPALETTE__*;
using HGLOBAL = void*;

inline constexpr DWORD SRCCOPY = 0x00CC0020;
inline constexpr DWORD BLACKNESS = 0x00000042;
inline constexpr DWORD WHITENESS = 0x00FF0062;
inline constexpr DWORD PATCOPY = 0x00F00021;

inline constexpr int BLACKONWHITE = 1;
inline constexpr int WHITEONBLACK = 2;
inline constexpr int COLORONCOLOR = 3;
inline constexpr int HALFTONE = 4;

inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;

inline constexpr int PS_SOLID = 0;
inline constexpr int PS_NULL = 5;

inline constexpr DWORD BI_RGB = 0;
inline constexpr UINT DIB_RGB_COLORS = 0;

inline constexpr BYTE AC_SRC_OVER = 0x00;
inline constexpr BYTE AC_SRC_ALPHA = 0x01;

inline constexpr ULONG GRADIENT_FILL_RECT_H = 0;
inline constexpr ULONG GRADIENT_FILL_RECT_V = 1;

// GetDeviceCaps indices.
inline constexpr int HORZRES = 8;
inline constexpr int VERTRES = 10;
inline constexpr int BITSPIXEL = 12;
inline constexpr int PLANES = 14;
inline constexpr int LOGPIXELSX = 88;
inline constexpr int LOGPIXELSY = 90;

// Stock objects.
inline constexpr int WHITE_BRUSH = 0;
inline constexpr int BLACK_BRUSH = 4;
inline constexpr int NULL_BRUSH = 5;
inline constexpr int WHITE_PEN = 6;
inline constexpr int BLACK_PEN = 7;
inline constexpr int NULL_PEN = 8;
inline constexpr int DEFAULT_PALETTE = 15;
inline constexpr int DEFAULT_GUI_FONT = 17;

inline constexpr UINT GMEM_FIXED = 0x0000;
inline constexpr UINT GMEM_MOVEABLE = 0x0002;
inline constexpr UINT GMEM_ZEROINIT = 0x0040;
inline constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;

#pragma pack(push, 2)
struct BITMAPFILEHEADER {
    WORD bfType;
    DWORD bfSize;
    WORD bfReserved1;
    WORD bfReserved2;
    DWORD bfOffBits;
};
#pragma pack(pop)

struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct RGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};

struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};

struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    void* bmBits;
};

struct BLENDFUNCTION {
    BYTE BlendOp;
    BYTE BlendFlags;
    BYTE SourceConstantAlpha;
    BYTE AlphaFormat;
};

struct TRIVERTEX {
    LONG x;
    LONG y;
    USHORT Red;
    USHORT Green;
    USHORT Blue;
    USHORT Alpha;
};

struct GRADIENT_RECT {
    ULONG UpperLeft;
    ULONG LowerRight;
};

namespace winx {

// The surface of a bitmap handle; null for a handle that is no bitmap.
std::shared_ptr<CSurface> SurfaceOfBitmap(HBITMAP bitmap);
// The surface a context draws into; null for a bad handle.
std::shared_ptr<CSurface> SurfaceOfDc(HDC dc);

}  // namespace winx

// ---- Bitmaps and memory contexts --------------------------------------------

// A memory context with a 1 × 1 bitmap selected, whatever `dc` is (null:
// the screen). Freed with DeleteDC.
HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);
// A 32-bit bitmap of the size, zeroed; null for sizes below 1 or past
// 2^27 pixels.
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
// A DIB section: 32 bits a pixel only (null otherwise), rows top first for
// a negative height and bottom first for a positive one; `*bits` receives
// the pixel memory, which lives as long as the bitmap.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, void* section, DWORD offset);
// A bitmap's fields (BITMAP) or a font's (LOGFONTW, GdiText.h); the bytes
// written, 0 for a bad handle or too small a buffer.
int GetObjectW(HGDIOBJ object, int size, void* buffer);
// Selects a bitmap (memory contexts only), brush, pen or font and returns
// the one it replaces; null when the handle is none of them.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
HGDIOBJ GetCurrentObject(HDC dc, UINT type);
HGDIOBJ GetStockObject(int index);

// Reads rows of a bitmap as a packed DIB: with `bits` null only the header
// is filled (size, BI_RGB, biSizeImage). 24 and 32 bits; the row order
// follows the sign of the header's height. The number of rows read, 0 on
// failure.
int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT usage);
// No palettes here: every answer is 0 entries.
UINT GetDIBColorTable(HDC dc, UINT start, UINT count, RGBQUAD* colors);
HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL background);

// ---- Context state -------------------------------------------------------------

// Pushes the context's state (objects, colours, modes, clip, origin);
// returns its level (1 for the first), 0 on failure. RestoreDC with a
// negative level pops that many, with a positive one back to that level.
int SaveDC(HDC dc);
BOOL RestoreDC(HDC dc, int level);
int SetBkMode(HDC dc, int mode);
int GetBkMode(HDC dc);
COLORREF SetTextColor(HDC dc, COLORREF color);
COLORREF GetTextColor(HDC dc);
COLORREF SetBkColor(HDC dc, COLORREF color);
COLORREF GetBkColor(HDC dc);
int SetStretchBltMode(HDC dc, int mode);
int GetStretchBltMode(HDC dc);
// With RGN_COPY and a null region, the clip is reset.
int ExtSelectClipRgn(HDC dc, HRGN region, int mode);
// The clip as a region in device coordinates: 1 when there is one, 0 when
// the whole area is open, -1 on failure.
int GetClipRgn(HDC dc, HRGN region);
// LOGPIXELSX/Y from the display, 32 bits a pixel, the screen's size.
int GetDeviceCaps(HDC dc, int index);

// ---- Pens, brushes and shapes (aliased) -------------------------------------

HPEN CreatePen(int style, int width, COLORREF color);
// A rectangle outlined with the selected pen and filled with the selected
// brush; right and bottom lie outside.
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
BOOL MoveToEx(HDC dc, int x, int y, POINT* previous);
BOOL LineTo(HDC dc, int x, int y);
int FrameRect(HDC dc, const RECT* rect, HBRUSH brush);

// ---- Blits ---------------------------------------------------------------------

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, DWORD rop);
BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, int sw, int sh,
                DWORD rop);
BOOL AlphaBlend(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, int sw, int sh,
                BLENDFUNCTION blend);
// Copies the source pixels whose colour is not `transparent`.
BOOL TransparentBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, int sw, int sh,
                    UINT transparent);
// Rectangle gradients only (GRADIENT_FILL_RECT_H or _V).
BOOL GradientFill(HDC dc, TRIVERTEX* vertices, ULONG vertexCount, void* meshes, ULONG meshCount, ULONG mode);

// ---- Global memory --------------------------------------------------------------

// Movable blocks: a handle, a lock that hands out the bytes, a size.
HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
HGLOBAL GlobalReAlloc(HGLOBAL block, SIZE_T bytes, UINT flags);
void* GlobalLock(HGLOBAL block);
BOOL GlobalUnlock(HGLOBAL block);
SIZE_T GlobalSize(HGLOBAL block);
// Null on success, the block on failure (a handle that is no block).
HGLOBAL GlobalFree(HGLOBAL block);
