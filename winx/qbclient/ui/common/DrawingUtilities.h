#pragma once
// Small drawing types and functions most views share: a memory context with
// its bitmap, guards that restore a context's background mode and text
// colour, the system status-bar font, and the image routines that draw
// 32-bit images with per-pixel alpha over what is already drawn (DrawImage,
// DrawImageNineGrid, three-slice images, selection frames).
//
// The screen's scale (GetScreenDpiPercent, CDpiScaledValue) and CUIColor are
// the application base's (qbclient/app/base/display/).

#include "platform/GdiBitmap.h"
#include "platform/GdiImage.h"
#include "platform/GdiText.h"
#include "qbclient/ui/common/ImageStrip.h"

// A memory context with a compatible bitmap of its own.
class CMemoryBitmapDC {
public:
    CMemoryBitmapDC() = default;
    CMemoryBitmapDC(const CMemoryBitmapDC&) = delete;
    CMemoryBitmapDC& operator=(const CMemoryBitmapDC&) = delete;
    ~CMemoryBitmapDC() { Release(true); }

    // Drops what it held, then makes a context compatible with `dc` (null:
    // the screen) and a bitmap of the size. False, and empty, on failure.
    [[nodiscard]] bool Create(HDC dc, int width, int height);
    // The same for a window's client context.
    [[nodiscard]] bool CreateForWindow(HWND window, int width, int height);
    // Puts the old bitmap back and deletes the context; deletes the bitmap
    // only when asked (otherwise the caller has taken it).
    void Release(bool deleteBitmap);

    HDC Dc() const { return m_dc; }
    HBITMAP Bitmap() const { return m_bitmap; }
    operator HDC() const { return m_dc; }

private:
    HDC m_dc = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_previous = nullptr;
};

// A window's paint context for a scope (BeginPaint, EndPaint).
class CPaintDC {
public:
    explicit CPaintDC(HWND window) : m_window(window), m_dc(BeginPaint(window, &m_paint)) {}
    CPaintDC(const CPaintDC&) = delete;
    CPaintDC& operator=(const CPaintDC&) = delete;
    ~CPaintDC()
    {
        if (m_dc)
            EndPaint(m_window, &m_paint);
    }
    operator HDC() const { return m_dc; }

private:
    HWND m_window;
    PAINTSTRUCT m_paint{};
    HDC m_dc;
};

// Sets a context's background mode for a scope.
class CSaveBkMode {
public:
    CSaveBkMode(HDC dc, int mode) : m_dc(dc), m_saved(SetBkMode(dc, mode)) {}
    CSaveBkMode(const CSaveBkMode&) = delete;
    CSaveBkMode& operator=(const CSaveBkMode&) = delete;
    ~CSaveBkMode()
    {
        if (m_saved != 0)
            SetBkMode(m_dc, m_saved);
    }

private:
    HDC m_dc;
    int m_saved;
};

// Sets a context's text colour for a scope.
class CSaveTextColor {
public:
    CSaveTextColor(HDC dc, COLORREF color) : m_dc(dc), m_saved(SetTextColor(dc, color)) {}
    CSaveTextColor(const CSaveTextColor&) = delete;
    CSaveTextColor& operator=(const CSaveTextColor&) = delete;
    ~CSaveTextColor()
    {
        if (m_saved != CLR_INVALID)
            SetTextColor(m_dc, m_saved);
    }

private:
    HDC m_dc;
    COLORREF m_saved;
};

// The status-bar font of the system's non-client metrics; all zero when
// they cannot be read.
void GetSystemStatusFont(LOGFONTW& font);

// Part of an image scaled into a rectangle: 32-bit images blended with
// BlendImageRect, others drawn with their transparent colour, alpha or a
// plain stretch.
bool DrawImage(HDC dc, int x, int y, int width, int height, const CImage& image, int sx, int sy, int sw, int sh);
// A 32-bit image drawn as a nine-grid (corners at their size, edges and
// centre stretched) and blended over the destination. False, drawing
// nothing, for a null context or image, another depth, or a rectangle or
// image smaller than its margins.
bool DrawImageNineGrid(HDC dc, int x, int y, int width, int height, const CImage& image, int left, int top,
                       int right, int bottom);

// An image with a left and a right cap and a gradient between them.
class CThreeSliceImage : public CImage {
public:
    bool Load(const char16_t* name, int leftWidth, int rightWidth, bool opaque);
    // The caps at their width; between them, each row of the rectangle a
    // gradient between the destination pixels beside it. False without a
    // bitmap.
    bool Draw(HDC dc, const RECT& rect) const;

private:
    int m_left = 0;
    int m_right = 0;
    bool m_opaque = false;
};

// The six selection-frame images of list views: normal, focus, hover and
// their inactive forms.
class CSelectionFrameImages {
public:
    // prefix + "Normal.png" must load (left = top = corner, right = bottom
    // = edge); the other five are optional. A string-table identifier names
    // no prefix here: false.
    bool Load(const char16_t* prefix, int corner, int edge);

    CImageStrip normal;
    CImageStrip focus;
    CImageStrip hover;
    CImageStrip normalInactive;
    CImageStrip focusInactive;
    CImageStrip hoverInactive;
};
