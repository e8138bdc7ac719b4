// The blits: our own pixel loops, with the rounding rules of GdiBitmap.h.
#include "platform/GdiBitmap.h"

#include "platform/gdi/DcState.h"

#include <algorithm>
#include <vector>

namespace winx {

namespace {

// A division by 255 rounded to nearest, for values up to 255 × 255.
constexpr DWORD Div255(DWORD value)
{
    return (value + 127) / 255;
}

constexpr DWORD Channel(DWORD pixel, int shift)
{
    return (pixel >> shift) & 0xFF;
}

// The source pixels a blit reads, sampled onto the destination's grid:
// entry (i, j) holds the source pixel for destination pixel (x + i, y + j)
// and whether that pixel lies inside the source surface.
struct CSamples {
    int width = 0;
    int height = 0;
    std::vector<DWORD> pixels;
    std::vector<bool> inside;
};

// Nearest-pixel mapping: destination index i of `count` into a source span
// starting at `start` of `span` pixels (the centre of the destination pixel
// mapped into the source, rounded down).
int SourceIndex(int i, int count, int start, int span)
{
    const long long scaled = (2LL * i + 1) * span;
    const long long offset = scaled >= 0 ? scaled / (2LL * count) : -((-scaled + 2LL * count - 1) / (2LL * count));
    return start + static_cast<int>(offset);
}

CSamples Sample(const CDcState& source, int sx, int sy, int sw, int sh, int width, int height)
{
    CSamples samples;
    samples.width = width;
    samples.height = height;
    samples.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    samples.inside.assign(samples.pixels.size(), false);
    const POINT origin = DeviceOrigin(source);
    const CSurface& surface = *source.surface;
    std::vector<int> columns(static_cast<size_t>(width));
    for (int i = 0; i < width; ++i)
        columns[static_cast<size_t>(i)] = SourceIndex(i, width, sx, sw) + origin.x;
    const auto lock = surface.Lock();
    for (int j = 0; j < height; ++j) {
        const int row = SourceIndex(j, height, sy, sh) + origin.y;
        if (row < 0 || row >= surface.Height())
            continue;
        const DWORD* pixels = surface.Row(row);
        for (int i = 0; i < width; ++i) {
            const int column = columns[static_cast<size_t>(i)];
            if (column < 0 || column >= surface.Width())
                continue;
            const size_t at = static_cast<size_t>(j) * static_cast<size_t>(width) + static_cast<size_t>(i);
            samples.pixels[at] = pixels[column];
            samples.inside[at] = true;
        }
    }
    return samples;
}

// Runs `mix(destination pixel, sample)` over every destination pixel of
// the logical rectangle (x, y, width, height) that lies in the clip and the
// surface and has a sample.
template <class Mix>
void Apply(CDcState& dest, int x, int y, const CSamples& samples, Mix mix)
{
    const RECT logical{x, y, x + samples.width, y + samples.height};
    const RECT device = ToDevice(dest, logical);
    CRegion area(device);
    area.Intersect(dest.clip);
    CSurface& surface = *dest.surface;
    const auto lock = surface.Lock();
    area.Intersect(RECT{0, 0, surface.Width(), surface.Height()});
    for (const RECT& r : area.Rects()) {
        for (LONG row = r.top; row < r.bottom; ++row) {
            DWORD* pixels = surface.Row(row);
            const size_t sampleRow = static_cast<size_t>(row - device.top) * static_cast<size_t>(samples.width);
            for (LONG column = r.left; column < r.right; ++column) {
                const size_t at = sampleRow + static_cast<size_t>(column - device.left);
                if (samples.inside[at])
                    pixels[column] = mix(pixels[column], samples.pixels[at]);
            }
        }
    }
}

// The alpha bits every write into the surface carries: a window's backing
// store stands for a screen, which has no alpha, so it stays opaque.
DWORD ForcedAlpha(const CSurface& surface)
{
    return surface.SurfaceKind() == CSurface::Kind::Window ? 0xFF000000u : 0u;
}

// A rectangle of a context in logical coordinates, filled with one pixel.
void FillLogical(CDcState& dest, const RECT& logical, DWORD pixel)
{
    dest.surface->Fill(ToDevice(dest, logical), dest.clip, pixel);
}

bool Stretch(HDC destDc, int x, int y, int width, int height, HDC sourceDc, int sx, int sy, int sw, int sh,
             DWORD rop)
{
    CObjects& objects = CObjects::Instance();
    CDcState* dest = objects.Dc(destDc);
    if (!dest || width <= 0 || height <= 0)
        return false;
    switch (rop) {
    case BLACKNESS:
        FillLogical(*dest, RECT{x, y, x + width, y + height}, dest->surface->GdiPixel(RGB(0, 0, 0)));
        return true;
    case WHITENESS:
        FillLogical(*dest, RECT{x, y, x + width, y + height}, dest->surface->GdiPixel(RGB(255, 255, 255)));
        return true;
    case PATCOPY: {
        CBrushObject brush{};
        if (FindBrush(dest->brush ? dest->brush : static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)), brush) &&
            !brush.hollow)
            FillLogical(*dest, RECT{x, y, x + width, y + height}, dest->surface->GdiPixel(brush.color));
        return true;
    }
    case SRCCOPY:
        break;
    default:
        return false;
    }
    const CDcState* source = objects.Dc(sourceDc);
    if (!source || sw == 0 || sh == 0)
        return false;
    const CSamples samples = Sample(*source, sx, sy, sw, sh, width, height);
    const DWORD opaque = ForcedAlpha(*dest->surface);
    Apply(*dest, x, y, samples, [opaque](DWORD, DWORD s) { return s | opaque; });
    return true;
}

}  // namespace

}  // namespace winx

using winx::CObjects;

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, DWORD rop)
{
    return winx::Stretch(dest, x, y, width, height, source, sx, sy, width, height, rop) ? TRUE : FALSE;
}

BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, int sw, int sh,
                DWORD rop)
{
    return winx::Stretch(dest, x, y, width, height, source, sx, sy, sw, sh, rop) ? TRUE : FALSE;
}

BOOL AlphaBlend(HDC destDc, int x, int y, int width, int height, HDC sourceDc, int sx, int sy, int sw, int sh,
                BLENDFUNCTION blend)
{
    CObjects& objects = CObjects::Instance();
    winx::CDcState* dest = objects.Dc(destDc);
    const winx::CDcState* source = objects.Dc(sourceDc);
    if (!dest || !source || width <= 0 || height <= 0 || sw <= 0 || sh <= 0 || blend.BlendOp != AC_SRC_OVER)
        return FALSE;
    const winx::CSamples samples = winx::Sample(*source, sx, sy, sw, sh, width, height);
    const DWORD constant = blend.SourceConstantAlpha;
    if (blend.AlphaFormat & AC_SRC_ALPHA) {
        winx::Apply(*dest, x, y, samples, [constant](DWORD d, DWORD s) {
            DWORD out = 0;
            const DWORD alpha = winx::Div255(winx::Channel(s, 24) * constant);
            for (int shift = 0; shift < 32; shift += 8) {
                const DWORD scaled = winx::Div255(winx::Channel(s, shift) * constant);
                const DWORD below = winx::Div255(winx::Channel(d, shift) * (255 - alpha));
                const DWORD value = std::min<DWORD>(255, scaled + below);
                out |= value << shift;
            }
            return out;
        });
    } else {
        winx::Apply(*dest, x, y, samples, [constant](DWORD d, DWORD s) {
            DWORD out = 0;
            for (int shift = 0; shift < 32; shift += 8)
                out |= winx::Div255(winx::Channel(s, shift) * constant + winx::Channel(d, shift) * (255 - constant))
                       << shift;
            return out;
        });
    }
    return TRUE;
}

BOOL TransparentBlt(HDC destDc, int x, int y, int width, int height, HDC sourceDc, int sx, int sy, int sw, int sh,
                    UINT transparent)
{
    CObjects& objects = CObjects::Instance();
    winx::CDcState* dest = objects.Dc(destDc);
    const winx::CDcState* source = objects.Dc(sourceDc);
    if (!dest || !source || width <= 0 || height <= 0 || sw <= 0 || sh <= 0)
        return FALSE;
    const DWORD key = winx::PixelFromColor(transparent) & 0x00FFFFFFu;
    const winx::CSamples samples = winx::Sample(*source, sx, sy, sw, sh, width, height);
    const DWORD opaque = winx::ForcedAlpha(*dest->surface);
    winx::Apply(*dest, x, y, samples,
                [key, opaque](DWORD d, DWORD s) { return (s & 0x00FFFFFFu) == key ? d : s | opaque; });
    return TRUE;
}

BOOL GradientFill(HDC dc, TRIVERTEX* vertices, ULONG vertexCount, void* meshes, ULONG meshCount, ULONG mode)
{
    winx::CDcState* state = CObjects::Instance().Dc(dc);
    if (!state || !vertices || !meshes || (mode != GRADIENT_FILL_RECT_H && mode != GRADIENT_FILL_RECT_V))
        return FALSE;
    const auto* rects = static_cast<const GRADIENT_RECT*>(meshes);
    for (ULONG m = 0; m < meshCount; ++m) {
        if (rects[m].UpperLeft >= vertexCount || rects[m].LowerRight >= vertexCount)
            return FALSE;
        const TRIVERTEX& from = vertices[rects[m].UpperLeft];
        const TRIVERTEX& to = vertices[rects[m].LowerRight];
        const RECT logical{from.x, from.y, to.x, to.y};
        if (logical.right <= logical.left || logical.bottom <= logical.top)
            continue;  // empty or inverted: nothing to draw
        const bool horizontal = mode == GRADIENT_FILL_RECT_H;
        const LONG steps = horizontal ? logical.right - logical.left : logical.bottom - logical.top;
        std::vector<DWORD> colours(static_cast<size_t>(steps));
        const DWORD opaque = winx::ForcedAlpha(*state->surface);
        for (LONG i = 0; i < steps; ++i) {
            const auto at = [&](USHORT a, USHORT b) {
                const long long value = a + (static_cast<long long>(b) - a) * i / steps;
                return static_cast<DWORD>(value >> 8) & 0xFF;
            };
            colours[static_cast<size_t>(i)] = (at(from.Alpha, to.Alpha) << 24) | (at(from.Red, to.Red) << 16) |
                                              (at(from.Green, to.Green) << 8) | at(from.Blue, to.Blue) | opaque;
        }
        const RECT device = winx::ToDevice(*state, logical);
        winx::CRegion area(device);
        area.Intersect(state->clip);
        winx::CSurface& surface = *state->surface;
        const auto lock = surface.Lock();
        area.Intersect(RECT{0, 0, surface.Width(), surface.Height()});
        for (const RECT& r : area.Rects()) {
            for (LONG y = r.top; y < r.bottom; ++y) {
                DWORD* row = surface.Row(y);
                if (horizontal)
                    std::copy(colours.begin() + (r.left - device.left), colours.begin() + (r.right - device.left),
                              row + r.left);
                else
                    std::fill(row + r.left, row + r.right, colours[static_cast<size_t>(y - device.top)]);
            }
        }
    }
    return TRUE;
}

// ---- Pens and shapes -------------------------------------------------------------

HPEN CreatePen(int style, int width, COLORREF color)
{
    return CObjects::Instance().pens.Add(std::make_unique<winx::CPenObject>(winx::CPenObject{style, width, color}));
}

namespace {

// The pen a context draws with, null pen answering false.
bool ContextPen(const winx::CDcState& state, winx::CPenObject& pen)
{
    const HPEN handle = state.pen ? state.pen : static_cast<HPEN>(GetStockObject(BLACK_PEN));
    return winx::FindPen(handle, pen) && pen.style != PS_NULL;
}

}  // namespace

BOOL Rectangle(HDC dc, int left, int top, int right, int bottom)
{
    winx::CDcState* state = CObjects::Instance().Dc(dc);
    if (!state)
        return FALSE;
    winx::CBrushObject brush{};
    const HBRUSH brushHandle = state->brush ? state->brush : static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    if (winx::FindBrush(brushHandle, brush) && !brush.hollow)
        winx::FillLogical(*state, RECT{left, top, right, bottom}, state->surface->GdiPixel(brush.color));
    winx::CPenObject pen{};
    if (ContextPen(*state, pen)) {
        const int w = std::max(pen.width, 1);
        const DWORD pixel = state->surface->GdiPixel(pen.color);
        winx::FillLogical(*state, RECT{left, top, right, top + w}, pixel);
        winx::FillLogical(*state, RECT{left, bottom - w, right, bottom}, pixel);
        winx::FillLogical(*state, RECT{left, top, left + w, bottom}, pixel);
        winx::FillLogical(*state, RECT{right - w, top, right, bottom}, pixel);
    }
    return TRUE;
}

BOOL MoveToEx(HDC dc, int x, int y, POINT* previous)
{
    winx::CDcState* state = CObjects::Instance().Dc(dc);
    if (!state)
        return FALSE;
    if (previous)
        *previous = state->penPosition;
    state->penPosition = POINT{x, y};
    return TRUE;
}

// A line of the pen's width without its last point (Bresenham).
BOOL LineTo(HDC dc, int x, int y)
{
    winx::CDcState* state = CObjects::Instance().Dc(dc);
    if (!state)
        return FALSE;
    winx::CPenObject pen{};
    const POINT from = state->penPosition;
    state->penPosition = POINT{x, y};
    if (!ContextPen(*state, pen))
        return TRUE;
    const int w = std::max(pen.width, 1);
    const DWORD pixel = state->surface->GdiPixel(pen.color);
    int cx = from.x;
    int cy = from.y;
    const int dx = std::abs(x - cx);
    const int dy = -std::abs(y - cy);
    const int stepX = cx < x ? 1 : -1;
    const int stepY = cy < y ? 1 : -1;
    int error = dx + dy;
    while (cx != x || cy != y) {
        winx::FillLogical(*state, RECT{cx - (w - 1) / 2, cy - (w - 1) / 2, cx + w / 2 + 1, cy + w / 2 + 1}, pixel);
        const int twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            cx += stepX;
        }
        if (twice <= dx) {
            error += dx;
            cy += stepY;
        }
    }
    return TRUE;
}

int FrameRect(HDC dc, const RECT* rect, HBRUSH brush)
{
    winx::CDcState* state = CObjects::Instance().Dc(dc);
    winx::CBrushObject found{};
    if (!state || !rect || !winx::FindBrush(brush, found))
        return 0;
    if (found.hollow || IsRectEmpty(rect))
        return 1;
    const DWORD pixel = state->surface->GdiPixel(found.color);
    const RECT& r = *rect;
    winx::FillLogical(*state, RECT{r.left, r.top, r.right, r.top + 1}, pixel);
    winx::FillLogical(*state, RECT{r.left, r.bottom - 1, r.right, r.bottom}, pixel);
    winx::FillLogical(*state, RECT{r.left, r.top, r.left + 1, r.bottom}, pixel);
    winx::FillLogical(*state, RECT{r.right - 1, r.top, r.right, r.bottom}, pixel);
    return 1;
}
