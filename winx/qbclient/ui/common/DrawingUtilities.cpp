// The drawing utilities: memory contexts, the status font, DrawImage,
// nine-grids, three-slice images and selection frames.

#include "qbclient/ui/common/DrawingUtilities.h"

#include "platform/Window.h"
#include "qbclient/core/resources/Images.h"
#include "qbclient/ui/common/Gradient.h"
#include "qbclient/ui/common/ScratchDib.h"

#include <cstdint>
#include <cstring>
#include <string>

// ---- CMemoryBitmapDC ----------------------------------------------------------------

bool CMemoryBitmapDC::Create(HDC dc, int width, int height)
{
    Release(true);
    m_dc = CreateCompatibleDC(dc);
    m_bitmap = m_dc ? CreateCompatibleBitmap(dc, width, height) : nullptr;
    if (!m_dc || !m_bitmap) {
        Release(true);
        return false;
    }
    m_previous = SelectObject(m_dc, m_bitmap);
    return true;
}

bool CMemoryBitmapDC::CreateForWindow(HWND window, int width, int height)
{
    const HDC client = GetDC(window);
    const bool created = Create(client, width, height);
    if (client)
        ReleaseDC(window, client);
    return created;
}

void CMemoryBitmapDC::Release(bool deleteBitmap)
{
    if (m_dc) {
        if (m_previous)
            SelectObject(m_dc, m_previous);
        DeleteDC(m_dc);
    }
    if (m_bitmap && deleteBitmap)
        DeleteObject(m_bitmap);
    m_dc = nullptr;
    m_bitmap = nullptr;
    m_previous = nullptr;
}

// ---- Fonts -----------------------------------------------------------------------------

void GetSystemStatusFont(LOGFONTW& font)
{
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
        font = metrics.lfStatusFont;
    else
        font = LOGFONTW{};
}

// ---- Images ----------------------------------------------------------------------------

bool DrawImage(HDC dc, int x, int y, int width, int height, const CImage& image, int sx, int sy, int sw, int sh)
{
    if (image.GetBPP() == 32 && image.HasAlphaChannel()) {
        const CImageDcScope source(image);
        return source.Get() && BlendImageRect(dc, x, y, width, height, source.Get(), sx, sy, sw, sh);
    }
    if (!dc || image.IsNull())
        return false;
    return image.Draw(dc, x, y, width, height, sx, sy, sw, sh) != FALSE;
}

bool DrawImageNineGrid(HDC dc, int x, int y, int width, int height, const CImage& image, int left, int top,
                       int right, int bottom)
{
    const int w = image.GetWidth();
    const int h = image.GetHeight();
    if (!dc || image.IsNull() || image.GetBPP() != 32 || width < left + right || height < top + bottom ||
        w < left + right || h < top + bottom || width <= 0 || height <= 0)
        return false;
    CScratchDib composed(width, height);
    CScratchDib below(width, height);
    const CImageDcScope source(image);
    if (!composed.IsValid() || !below.IsValid() || !source.Get())
        return false;
    struct Piece {
        int dx, dy, dw, dh, sx, sy, sw, sh;
    };
    const Piece pieces[] = {
        {0, 0, left, top, 0, 0, left, top},
        {width - right, 0, right, top, w - right, 0, right, top},
        {0, height - bottom, left, bottom, 0, h - bottom, left, bottom},
        {width - right, height - bottom, right, bottom, w - right, h - bottom, right, bottom},
        {0, top, left, height - top - bottom, 0, top, left, h - top - bottom},
        {left, 0, width - left - right, top, left, 0, w - left - right, top},
        {width - right, top, right, height - top - bottom, w - right, top, right, h - top - bottom},
        {left, height - bottom, width - left - right, bottom, left, h - bottom, w - left - right, bottom},
        {left, top, width - left - right, height - top - bottom, left, top, w - left - right, h - top - bottom},
    };
    for (const Piece& p : pieces) {
        if (p.dw <= 0 || p.dh <= 0 || p.sw <= 0 || p.sh <= 0)
            continue;
        if (!StretchBlt(composed.Dc(), p.dx, p.dy, p.dw, p.dh, source.Get(), p.sx, p.sy, p.sw, p.sh, SRCCOPY))
            return false;
    }
    if (!BitBlt(below.Dc(), 0, 0, width, height, dc, x, y, SRCCOPY))
        return false;
    BlendOver(composed, below);
    return BitBlt(dc, x, y, width, height, composed.Dc(), 0, 0, SRCCOPY) != FALSE;
}

// ---- CThreeSliceImage ---------------------------------------------------------------------

bool CThreeSliceImage::Load(const char16_t* name, int leftWidth, int rightWidth, bool opaque)
{
    if (!LoadImageResource(*this, name, true))
        return false;
    m_left = leftWidth;
    m_right = rightWidth;
    m_opaque = opaque;
    return true;
}

bool CThreeSliceImage::Draw(HDC dc, const RECT& rect) const
{
    if (IsNull())
        return false;
    const CImageDcScope source(*this);
    if (!source.Get())
        return false;
    const int w = GetWidth();
    const int h = GetHeight();
    const auto put = [&](int x, int sx, int width) {
        if (width <= 0)
            return;
        if (m_opaque)
            static_cast<void>(BitBlt(dc, x, rect.top, width, h, source.Get(), sx, 0, SRCCOPY));
        else
            static_cast<void>(BlendImageRect(dc, x, rect.top, width, h, source.Get(), sx, 0, width, h));
    };
    put(rect.left, 0, m_left);
    put(rect.right - m_right, w - m_right, m_right);
    // One gradient per row of the rectangle. (Rows past its bottom are not
    // the rectangle's: they are left alone.)
    const int x0 = rect.left + m_left;
    const int x1 = rect.right - m_right;
    for (LONG y = rect.top; y < rect.bottom; ++y)
        FillGradientRect(dc, RECT{x0, y, x1, y + 1}, GetPixel(dc, x0 - 1, y), GetPixel(dc, x1, y),
                         GRADIENT_FILL_RECT_H);
    return true;
}

// ---- CSelectionFrameImages -----------------------------------------------------------------

bool CSelectionFrameImages::Load(const char16_t* prefix, int corner, int edge)
{
    if (!prefix || reinterpret_cast<std::uintptr_t>(prefix) <= 0xFFFF)
        return false;
    const std::u16string base(prefix);
    if (!normal.Load((base + u"Normal.png").c_str(), corner, corner, edge, edge))
        return false;
    const std::pair<CImageStrip*, const char16_t*> others[] = {
        {&focus, u"Focus.png"},
        {&hover, u"Hover.png"},
        {&normalInactive, u"NormalInactive.png"},
        {&focusInactive, u"FocusInactive.png"},
        {&hoverInactive, u"HoverInactive.png"},
    };
    for (const auto& [strip, suffix] : others)
        static_cast<void>(strip->Load((base + suffix).c_str(), corner, corner, edge, edge));  // optional
    return true;
}
