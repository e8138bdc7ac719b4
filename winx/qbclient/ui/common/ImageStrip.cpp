// CImageStrip and CLiteButtonImageSet: loading, the nine-grid draws, and
// BlendImageRect.

#include "qbclient/ui/common/ImageStrip.h"

#include "qbclient/core/resources/Images.h"
#include "qbclient/ui/common/Gradient.h"
#include "qbclient/ui/common/ScratchDib.h"

#include <string>

bool BlendImageRect(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, int sw, int sh)
{
    if (width <= 0 || height <= 0)
        return false;
    CScratchDib composed(width, height);
    CScratchDib below(width, height);
    if (!composed.IsValid() || !below.IsValid())
        return false;
    if (!StretchBlt(composed.Dc(), 0, 0, width, height, source, sx, sy, sw, sh, SRCCOPY) ||
        !BitBlt(below.Dc(), 0, 0, width, height, dest, x, y, SRCCOPY))
        return false;
    BlendOver(composed, below);
    return BitBlt(dest, x, y, width, height, composed.Dc(), 0, 0, SRCCOPY) != FALSE;
}

namespace {

// The colour of a pixel as a gradient end (0x00BBGGRR; GetPixel has no
// alpha).
DWORD At(HDC dc, int x, int y)
{
    return GetPixel(dc, x, y);
}

void Horizontal(HDC dc, int left, int right, int y, DWORD from, DWORD to)
{
    FillGradientRect(dc, RECT{left, y, right, y + 1}, from, to, GRADIENT_FILL_RECT_H);
}

void Vertical(HDC dc, int x, int top, int bottom, DWORD from, DWORD to)
{
    FillGradientRect(dc, RECT{x, top, x + 1, bottom}, from, to, GRADIENT_FILL_RECT_V);
}


}  // namespace

bool CImageStrip::Load(const char16_t* name, int left, int top, int right, int bottom, bool opaque)
{
    if (!Load(name, left, top, right, bottom))
        return false;
    m_opaque = opaque;
    return true;
}

bool CImageStrip::Load(const char16_t* name, int left, int top, int right, int bottom)
{
    if (!LoadImageResource(*this, name, true))
        return false;
    SetMargins(left, top, right, bottom);
    return true;
}

bool CImageStrip::LoadCells(const char16_t* name, int cells)
{
    Clear();
    if (!LoadImageResource(*this, name, true))
        return false;
    m_left = cells;
    return true;
}

void CImageStrip::Clear()
{
    if (!IsNull())
        Destroy();
    m_left = 0;
}

void CImageStrip::Put(HDC dc, HDC image, int x, int y, int width, int height, int sx, int sy, bool blend) const
{
    if (width <= 0 || height <= 0)
        return;
    // A failed piece is skipped; the rest of the strip is still drawn.
    if (blend)
        static_cast<void>(BlendImageRect(dc, x, y, width, height, image, sx, sy, width, height));
    else
        static_cast<void>(BitBlt(dc, x, y, width, height, image, sx, sy, SRCCOPY));
}

bool CImageStrip::Draw(HDC dc, const RECT& rect, int mode) const
{
    if (IsNull())
        return false;
    const CImageDcScope image(*this);
    if (!image.Get())
        return false;
    const int w = GetWidth();
    const int h = GetHeight();
    const bool blend = !m_opaque;
    if (rect.right - rect.left == w && rect.bottom - rect.top == h) {
        Put(dc, image.Get(), rect.left, rect.top, w, h, 0, 0, blend);
        return true;
    }
    const int l = m_left;
    const int t = m_top;
    const int r = m_right;
    const int b = m_bottom;
    Put(dc, image.Get(), rect.left, rect.top, l, t, 0, 0, blend);
    Put(dc, image.Get(), rect.left, rect.bottom - b, l, b, 0, h - b, blend);
    Put(dc, image.Get(), rect.right - r, rect.top, r, t, w - r, 0, blend);
    Put(dc, image.Get(), rect.right - r, rect.bottom - b, r, b, w - r, h - b, blend);

    const int x0 = rect.left + l;
    const int x1 = rect.right - r;
    const int y0 = rect.top + t;
    const int y1 = rect.bottom - b;
    for (int i = 0; i < l; ++i) {
        const int x = rect.left + i;
        Vertical(dc, x, y0, y1, At(dc, x, y0 - 1), At(dc, x, y1));
    }
    for (int i = 0; i < r; ++i) {
        const int x = rect.right - 1 - i;
        Vertical(dc, x, y0, y1, At(dc, x, y0 - 1), At(dc, x, y1));
    }
    for (int i = 0; i < t; ++i) {
        const int y = rect.top + i;
        Horizontal(dc, x0, x1, y, At(dc, x0 - 1, y), At(dc, x1, y));
    }
    for (int i = 0; i < b; ++i) {
        const int y = rect.bottom - 1 - i;
        Horizontal(dc, x0, x1, y, At(dc, x0 - 1, y), At(dc, x1, y));
    }

    if (mode & kLeaveCentre)
        return true;
    if (mode & kSingleCentreGradient) {
        const int middle = y0 + (y1 - y0) / 2;
        FillGradientRect(dc, RECT{x0, y0, x1, y1}, At(dc, x0 - 1, middle), At(dc, x1, middle), GRADIENT_FILL_RECT_H);
    } else {
        for (int y = y0; y < y1; ++y)
            Horizontal(dc, x0, x1, y, At(dc, x0 - 1, y), At(dc, x1, y));
    }
    return true;
}

bool CImageStrip::DrawGradient(HDC dc, const RECT& rect) const
{
    const int l = m_left;    // corner width
    const int t = m_top;     // corner height
    const int r = m_right;   // side edge width
    const int b = m_bottom;  // top and bottom edge height
    if (IsNull() || rect.right - rect.left < 2 * l || rect.bottom - rect.top < 2 * t)
        return false;
    const CImageDcScope image(*this);
    if (!image.Get())
        return false;
    const HDC src = image.Get();
    const int w = GetWidth();
    const int h = GetHeight();
    for (int i = 0; i < r; ++i) {
        Vertical(dc, rect.left + i, rect.top + t, rect.bottom - t, At(src, i, t), At(src, i, h - t - 1));
        Vertical(dc, rect.right - 1 - i, rect.top + t, rect.bottom - t, At(src, w - 1 - i, t),
                 At(src, w - 1 - i, h - t - 1));
    }
    for (int i = 0; i < b; ++i) {
        Horizontal(dc, rect.left + l, rect.right - l, rect.top + i, At(src, l, i), At(src, w - l - 1, i));
        Horizontal(dc, rect.left + l, rect.right - l, rect.bottom - 1 - i, At(src, l, h - 1 - i),
                   At(src, w - l - 1, h - 1 - i));
    }
    FillGradientRect(dc, RECT{rect.left + r, rect.top + b, rect.right - r, rect.bottom - b}, At(src, l, b),
                     At(src, l, h - b - 1), GRADIENT_FILL_RECT_V);
    Put(dc, src, rect.left, rect.top, l, t, 0, 0, true);
    Put(dc, src, rect.left, rect.bottom - t, l, t, 0, h - t, true);
    Put(dc, src, rect.right - l, rect.top, l, t, w - l, 0, true);
    Put(dc, src, rect.right - l, rect.bottom - t, l, t, w - l, h - t, true);
    return true;
}

bool CImageStrip::Fill(COLORREF color)
{
    if (IsNull())
        return true;
    const DWORD pixel = 0xFF000000u | (static_cast<DWORD>(GetRValue(color)) << 16) |
                        (static_cast<DWORD>(GetGValue(color)) << 8) | GetBValue(color);
    auto* bits = static_cast<DWORD*>(GetBits());
    std::fill(bits, bits + static_cast<size_t>(GetWidth()) * static_cast<size_t>(GetHeight()), pixel);
    m_opaque = false;
    return true;
}

// ---- CLiteButtonImageSet ---------------------------------------------------------

namespace {

bool HasText(const char16_t* name)
{
    return name && *name;
}

}  // namespace

bool CLiteButtonImageSet::Load(const char16_t* normalName, const char16_t* focusName, const char16_t* hoverName,
                               const char16_t* pushedName, const char16_t* arrowName, int left, int top, int right,
                               int bottom, bool opaque)
{
    bool ok = !HasText(normalName) || normal.Load(normalName, left, top, right, bottom, opaque);
    if (HasText(focusName) && !focus.Load(focusName, left, top, right, bottom, opaque))
        ok = false;
    if (HasText(hoverName)) {
        if (!hover.Load(hoverName, left, top, right, bottom, opaque))
            ok = false;
        if (!HasText(normalName) && !normal.Load(hoverName, left, top, right, bottom, opaque))
            ok = false;
    }
    if (HasText(pushedName) && !pushed.Load(pushedName, left, top, right, bottom, opaque))
        ok = false;
    if (HasText(arrowName))
        static_cast<void>(LoadImageResource(arrow, arrowName, true));  // optional
    arrow.SetMargins(left, top, right, bottom);
    arrow.SetOpaque(opaque);
    return ok;
}

bool CLiteButtonImageSet::LoadByPrefix(const char16_t* prefix, int left, int top, int right, int bottom,
                                       bool opaque)
{
    if (!prefix || reinterpret_cast<std::uintptr_t>(prefix) <= 0xFFFF)
        return false;
    const std::u16string base(prefix);
    const auto load = [&](CImageStrip& strip, const char16_t* suffix) {
        return strip.Load((base + suffix).c_str(), left, top, right, bottom, opaque);
    };
    bool ok = load(normal, u"Normal.png") || load(normal, u"Hover.png");
    ok = load(focus, u"Focus.png") && ok;
    ok = load(hover, u"Hover.png") && ok;
    ok = load(pushed, u"Pushed.png") && ok;
    static_cast<void>(LoadImageResource(arrow, (base + u"Arrow.png").c_str(), true));  // optional
    arrow.SetMargins(left, top, right, bottom);
    arrow.SetOpaque(opaque);
    return ok;
}
