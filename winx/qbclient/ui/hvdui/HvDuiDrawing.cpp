// HV_DUI drawing: image decoding, clip pushes, nine-grids, GDI+ fills and
// text, alpha fix-ups.

#include "qbclient/ui/hvdui/HvDuiDrawing.h"

#include "platform/GdiImage.h"
#include "platform/GdiPlus.h"
#include "qbclient/core/resources/ResourceData.h"

#include <cstring>
#include <string>

namespace HV_DUI {

void FreeImage(ImageData* image)
{
    if (!image)
        return;
    if (image->bitmap)
        DeleteObject(image->bitmap);
    delete image;
}

ImagePtr DecodeImage(const BYTE* bytes, size_t length, DWORD mask)
{
    if (!bytes || length == 0)
        return nullptr;
    const std::unique_ptr<Gdiplus::Bitmap> decoded = Gdiplus::Bitmap::FromMemory(bytes, length);
    if (!decoded)
        return nullptr;
    Gdiplus::BitmapData data{};
    if (decoded->LockBits(nullptr, Gdiplus::ImageLockModeRead, Gdiplus::PixelFormat32bppARGB, &data) != Gdiplus::Ok)
        return nullptr;
    ImagePtr image(new ImageData);
    image->width = static_cast<int>(data.Width);
    image->height = static_cast<int>(data.Height);
    image->source = RECT{0, 0, image->width, image->height};
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), image->width, -image->height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    image->bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!image->bitmap) {
        decoded->UnlockBits(&data);
        return nullptr;
    }
    // The decoder's straight BGRA pixels, premultiplied (integer division).
    auto* out = static_cast<DWORD*>(bits);
    for (UINT y = 0; y < data.Height; ++y) {
        const auto* row = reinterpret_cast<const DWORD*>(static_cast<const BYTE*>(data.Scan0) + y * data.Stride);
        for (UINT x = 0; x < data.Width; ++x) {
            DWORD pixel = row[x];
            const DWORD alpha = pixel >> 24;
            if (alpha != 255) {
                DWORD premultiplied = alpha << 24;
                for (int shift = 0; shift < 24; shift += 8)
                    premultiplied |= (((pixel >> shift) & 0xFF) * alpha / 255) << shift;
                pixel = premultiplied;
                image->hasAlpha = true;
            }
            if (mask != 0 && pixel == mask) {
                pixel = 0;
                image->hasAlpha = true;
            }
            out[static_cast<size_t>(y) * data.Width + x] = pixel;
        }
    }
    decoded->UnlockBits(&data);
    return image;
}

ImagePtr LoadImageFromResource(UINT id, LPCWSTR type, DWORD mask)
{
    const HMODULE module = GetModuleHandleW(nullptr);
    const HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(static_cast<WORD>(id)), type);
    if (!resource)
        return nullptr;
    const DWORD size = SizeofResource(module, resource);
    const auto* bytes = static_cast<const BYTE*>(LockResource(LoadResource(module, resource)));
    if (!bytes || size == 0)
        return nullptr;
    const std::basic_string<BYTE> copy(bytes, size);
    return DecodeImage(copy.data(), copy.size(), mask);
}

ImagePtr LoadImageByName(const char16_t* name, DWORD mask)
{
    CBuffer buffer;
    if (!name || !LoadResourceData(buffer, name) || buffer.IsEmpty())
        return nullptr;
    return DecodeImage(buffer.GetData(), buffer.GetSize(), mask);
}

// ---- Clips -----------------------------------------------------------------------------

namespace {

void Push(HDC dc, const RECT& rect, HRGN selected, ClipState& state)
{
    RECT box{};
    GetClipBox(dc, &box);
    state.rect = rect;
    state.dc = dc;
    state.previous = CreateRectRgnIndirect(&box);
    state.selected = selected;
    ExtSelectClipRgn(dc, selected, RGN_AND);
}

}  // namespace

void PushClipRect(HDC dc, const RECT& rect, ClipState& state)
{
    Push(dc, rect, CreateRectRgnIndirect(&rect), state);
}

void PushRoundClipRect(HDC dc, const RECT& rect, const RECT& item, int cornerWidth, int cornerHeight,
                       ClipState& state)
{
    const HRGN region = CreateRectRgnIndirect(&rect);
    const HRGN round = CreateRoundRectRgn(item.left, item.top, item.right + 1, item.bottom + 1, cornerWidth,
                                          cornerHeight);
    CombineRgn(region, region, round, RGN_AND);
    DeleteObject(round);
    Push(dc, rect, region, state);
}

void PopClip(ClipState& state)
{
    if (state.dc)
        SelectClipRgn(state.dc, state.previous);
    if (state.previous)
        DeleteObject(state.previous);
    if (state.selected)
        DeleteObject(state.selected);
    state = ClipState{};
}

// ---- Nine-grid ----------------------------------------------------------------------------

void DrawNineGrid(HDC dc, const ImageData* image, const RECT& dest, const RECT& paint, const RECT& source,
                  const RECT& corners, bool alpha, BYTE fade)
{
    if (!image || !image->bitmap || !dc)
        return;
    const HDC memory = CreateCompatibleDC(dc);
    if (!memory)
        return;
    const HGDIOBJ previous = SelectObject(memory, image->bitmap);
    const int previousMode = SetStretchBltMode(dc, COLORONCOLOR);
    // Each part is drawn only where it meets the paint rectangle: parts
    // that miss it are skipped, and the clip keeps the others inside it.
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, paint.left, paint.top, paint.right, paint.bottom);

    const int l = corners.left, t = corners.top, r = corners.right, b = corners.bottom;
    const RECT& s = source;
    const RECT& d = dest;
    struct Part {
        RECT to;
        RECT from;
        bool drawn;
    };
    const auto part = [](LONG dl, LONG dt, LONG dr, LONG db, LONG sl, LONG st, LONG sr, LONG sb, bool drawn) {
        return Part{RECT{dl, dt, dr, db}, RECT{sl, st, sr, sb}, drawn};
    };
    // Centre, then the border parts in drawing order.
    const Part parts[] = {
        part(d.left + l, d.top + t, d.right - r, d.bottom - b, s.left + l, s.top + t, s.right - r, s.bottom - b, true),
        part(d.left, d.top, d.left + l, d.top + t, s.left, s.top, s.left + l, s.top + t, l > 0 && t > 0),
        part(d.left + l, d.top, d.right - r, d.top + t, s.left + l, s.top, s.right - r, s.top + t, t > 0),
        part(d.right - r, d.top, d.right, d.top + t, s.right - r, s.top, s.right, s.top + t, r > 0 && t > 0),
        part(d.left, d.top + t, d.left + l, d.bottom - b, s.left, s.top + t, s.left + l, s.bottom - b, l > 0),
        part(d.right - r, d.top + t, d.right, d.bottom - b, s.right - r, s.top + t, s.right, s.bottom - b, r > 0),
        part(d.left, d.bottom - b, d.left + l, d.bottom, s.left, s.bottom - b, s.left + l, s.bottom, l > 0 && b > 0),
        part(d.left + l, d.bottom - b, d.right - r, d.bottom, s.left + l, s.bottom - b, s.right - r, s.bottom, b > 0),
        part(d.right - r, d.bottom - b, d.right, d.bottom, s.right - r, s.bottom - b, s.right, s.bottom,
             r > 0 && b > 0),
    };
    const bool blend = alpha || fade != 255;
    const bool plainCopy = !blend && d.right - d.left == s.right - s.left && d.bottom - d.top == s.bottom - s.top &&
                           l == 0 && t == 0 && r == 0 && b == 0;
    if (plainCopy) {
        RECT visible{};
        if (IntersectRect(&visible, &dest, &paint))
            BitBlt(dc, visible.left, visible.top, visible.right - visible.left, visible.bottom - visible.top, memory,
                   s.left + visible.left - d.left, s.top + visible.top - d.top, SRCCOPY);
    } else {
        for (const Part& p : parts) {
            RECT visible{};
            if (!p.drawn || !IntersectRect(&visible, &p.to, &paint))
                continue;
            const int w = p.to.right - p.to.left, h = p.to.bottom - p.to.top;
            const int sw = p.from.right - p.from.left, sh = p.from.bottom - p.from.top;
            if (blend)
                AlphaBlend(dc, p.to.left, p.to.top, w, h, memory, p.from.left, p.from.top, sw, sh,
                           BLENDFUNCTION{AC_SRC_OVER, 0, fade, AC_SRC_ALPHA});
            else
                StretchBlt(dc, p.to.left, p.to.top, w, h, memory, p.from.left, p.from.top, sw, sh, SRCCOPY);
        }
    }
    RestoreDC(dc, saved);
    if (previousMode)
        SetStretchBltMode(dc, previousMode);
    SelectObject(memory, previous);
    DeleteDC(memory);
}

// ---- GDI+ fills and text ---------------------------------------------------------------------

void FillColor(HDC dc, const RECT& rect, DWORD argb)
{
    if (argb < 0x1000000)
        return;  // alpha 0
    Gdiplus::Graphics graphics(dc);
    const Gdiplus::SolidBrush brush{Gdiplus::Color(argb)};
    graphics.FillRectangle(&brush, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
}

void DrawTextPlus(HDC dc, RECT& rect, const char16_t* text, COLORREF color, HFONT font, UINT flags)
{
    if (!text)
        return;
    Gdiplus::Graphics graphics(dc);
    graphics.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAlias);
    const Gdiplus::Font textFont(dc, font);
    const Gdiplus::SolidBrush brush{Gdiplus::Color(0xFE, GetRValue(color), GetGValue(color), GetBValue(color))};
    Gdiplus::StringFormat format = Gdiplus::StringFormat::GenericTypographic();
    INT formatFlags = 0;
    if (flags & 0x8000)
        format.SetTrimming(Gdiplus::StringTrimmingEllipsisCharacter);
    if (flags & 0x100)
        formatFlags |= Gdiplus::StringFormatFlagsNoClip;
    if (flags & 0x20)
        formatFlags |= Gdiplus::StringFormatFlagsNoWrap;
    format.SetFormatFlags(formatFlags);
    format.SetAlignment((flags & 1) ? Gdiplus::StringAlignmentCenter
                                    : (flags & 2) ? Gdiplus::StringAlignmentFar : Gdiplus::StringAlignmentNear);
    format.SetLineAlignment((flags & 4) ? Gdiplus::StringAlignmentCenter
                                        : (flags & 8) ? Gdiplus::StringAlignmentFar : Gdiplus::StringAlignmentNear);
    const Gdiplus::RectF layout{static_cast<Gdiplus::REAL>(rect.left), static_cast<Gdiplus::REAL>(rect.top),
                                static_cast<Gdiplus::REAL>(rect.right - rect.left),
                                static_cast<Gdiplus::REAL>(rect.bottom - rect.top)};
    if (flags & 0x400) {
        Gdiplus::RectF bounds{};
        if (graphics.MeasureString(text, &textFont, layout, &format, &bounds) == Gdiplus::Ok) {
            rect.right = rect.left + static_cast<LONG>(bounds.Width + 1);
            rect.bottom = rect.top + static_cast<LONG>(bounds.Height + 1);
        }
        return;
    }
    graphics.DrawString(text, &textFont, layout, &format, &brush);
}

// ---- Alpha fix-ups ----------------------------------------------------------------------------

void ClearAlpha(DWORD* pixels, int rowWidth, const RECT& rect)
{
    for (LONG y = rect.top; y < rect.bottom; ++y)
        std::fill(pixels + y * rowWidth + rect.left, pixels + y * rowWidth + rect.right, 0u);
}

void RestoreAlpha(DWORD* pixels, int rowWidth, const RECT& rect)
{
    for (LONG y = rect.top; y < rect.bottom; ++y) {
        for (LONG x = rect.left; x < rect.right; ++x) {
            DWORD& pixel = pixels[y * rowWidth + x];
            if ((pixel >> 24) == 0 && (pixel & 0x00FFFFFFu) != 0)
                pixel |= 0xFF000000u;
        }
    }
}

}  // namespace HV_DUI
