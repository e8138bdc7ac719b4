// The GDI+ drawing subset over cairo.
#include "platform/GdiPlus.h"

#include "platform/gdi/DcState.h"
#include "platform/gdi/TextRender.h"

#include "platform/gdi/CairoPtr.h"

#include <cmath>
#include <memory>
#include <vector>

namespace Gdiplus {

namespace {

using winx::detail::CairoPtr;
using winx::detail::CairoSurfacePtr;

void SetSource(cairo_t* cairo, const Color& color)
{
    cairo_set_source_rgba(cairo, color.GetR() / 255.0, color.GetG() / 255.0, color.GetB() / 255.0,
                          color.GetA() / 255.0);
}

// Paints through cairo onto a premultiplied ARGB32 buffer (the byte layout
// of our surfaces) of the given size.
void PaintBuffer(DWORD* pixels, int width, int height, const std::function<void(void*)>& paint)
{
    CairoSurfacePtr surface(cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(pixels), CAIRO_FORMAT_ARGB32, width, height, width * 4));
    CairoPtr cairo(cairo_create(surface.get()));
    paint(cairo.get());
    cairo_surface_flush(surface.get());
}

}  // namespace

Font::Font(HDC dc, HFONT font)
{
    LOGFONTW logical{};
    if (font && GetObjectW(font, sizeof logical, &logical) == sizeof logical) {
        m_font = logical;
    } else {
        const winx::CDcState* state = winx::CObjects::Instance().Dc(dc);
        m_font = state ? winx::SelectedFont(*state) : winx::DefaultGuiFont();
    }
}

UINT StringFormat::DrawTextFlags() const
{
    UINT flags = DT_NOPREFIX;
    if (m_trimming == StringTrimmingEllipsisCharacter)
        flags |= DT_END_ELLIPSIS;
    if (m_flags & StringFormatFlagsNoClip)
        flags |= DT_NOCLIP;
    if (m_flags & StringFormatFlagsNoWrap)
        flags |= DT_SINGLELINE;
    else
        flags |= DT_WORDBREAK;
    if (m_alignment == StringAlignmentCenter)
        flags |= DT_CENTER;
    else if (m_alignment == StringAlignmentFar)
        flags |= DT_RIGHT;
    if (m_lineAlignment == StringAlignmentCenter)
        flags |= DT_VCENTER | DT_SINGLELINE;
    else if (m_lineAlignment == StringAlignmentFar)
        flags |= DT_BOTTOM | DT_SINGLELINE;
    return flags;
}

Graphics::Graphics(HDC dc) : m_dc(dc)
{
    if (!winx::CObjects::Instance().Dc(dc))
        m_status = InvalidParameter;
}

Graphics::Graphics(Bitmap* bitmap) : m_bitmap(bitmap)
{
    if (!bitmap || bitmap->GetLastStatus() != Ok)
        m_status = InvalidParameter;
}

Graphics::~Graphics() = default;

Status Graphics::SetTextRenderingHint(TextRenderingHint)
{
    return m_status;  // text is always anti-aliased in grey
}

Status Graphics::SetInterpolationMode(InterpolationMode mode)
{
    m_interpolation = mode;
    return m_status;
}

Status Graphics::SetSmoothingMode(SmoothingMode mode)
{
    m_smoothing = mode;
    return m_status;
}

Status Graphics::Composite(const std::function<void(void*)>& paint)
{
    if (m_status != Ok)
        return m_status;
    if (m_bitmap) {
        BitmapData data{};
        const Status locked =
            m_bitmap->LockBits(nullptr, ImageLockModeRead | ImageLockModeWrite, PixelFormat32bppPARGB, &data);
        if (locked != Ok)
            return locked;
        PaintBuffer(static_cast<DWORD*>(data.Scan0), static_cast<int>(data.Width), static_cast<int>(data.Height),
                    paint);
        return m_bitmap->UnlockBits(&data);
    }
    winx::CDcState* state = winx::CObjects::Instance().Dc(m_dc);
    if (!state)
        return InvalidParameter;
    winx::CSurface& surface = *state->surface;
    std::vector<DWORD> pixels = surface.Pixels();
    const POINT origin = winx::DeviceOrigin(*state);
    PaintBuffer(pixels.data(), surface.Width(), surface.Height(), [&](void* cairo) {
        cairo_translate(static_cast<cairo_t*>(cairo), origin.x, origin.y);
        paint(cairo);
    });
    // Only what the clip lets through goes back.
    winx::CRegion area = state->clip;
    const auto lock = surface.Lock();
    area.Intersect(RECT{0, 0, surface.Width(), surface.Height()});
    for (const RECT& r : area.Rects()) {
        for (LONG y = r.top; y < r.bottom; ++y)
            std::copy(pixels.begin() + static_cast<std::ptrdiff_t>(y) * surface.Width() + r.left,
                      pixels.begin() + static_cast<std::ptrdiff_t>(y) * surface.Width() + r.right,
                      surface.Row(y) + r.left);
    }
    return Ok;
}

Status Graphics::FillRectangle(const SolidBrush* brush, INT x, INT y, INT width, INT height)
{
    if (!brush || width < 0 || height < 0)
        return InvalidParameter;
    if (brush->GetColor().GetA() == 0 || width == 0 || height == 0)
        return m_status;
    return Composite([&](void* context) {
        auto* cairo = static_cast<cairo_t*>(context);
        SetSource(cairo, brush->GetColor());
        cairo_rectangle(cairo, x, y, width, height);
        cairo_fill(cairo);
    });
}

Status Graphics::FillRoundedRectangle(const SolidBrush* brush, INT x, INT y, INT width, INT height, INT radius)
{
    if (!brush || width < 0 || height < 0 || radius < 0)
        return InvalidParameter;
    if (brush->GetColor().GetA() == 0 || width == 0 || height == 0)
        return m_status;
    return Composite([&](void* context) {
        auto* cairo = static_cast<cairo_t*>(context);
        const double r = std::min({static_cast<double>(radius), width / 2.0, height / 2.0});
        cairo_new_sub_path(cairo);
        cairo_arc(cairo, x + width - r, y + r, r, -M_PI / 2, 0);
        cairo_arc(cairo, x + width - r, y + height - r, r, 0, M_PI / 2);
        cairo_arc(cairo, x + r, y + height - r, r, M_PI / 2, M_PI);
        cairo_arc(cairo, x + r, y + r, r, M_PI, 3 * M_PI / 2);
        cairo_close_path(cairo);
        SetSource(cairo, brush->GetColor());
        cairo_fill(cairo);
    });
}

Status Graphics::DrawImage(Bitmap* image, INT x, INT y, INT width, INT height)
{
    if (!image || image->GetLastStatus() != Ok || width <= 0 || height <= 0)
        return InvalidParameter;
    BitmapData data{};
    const Status locked = image->LockBits(nullptr, ImageLockModeRead, PixelFormat32bppPARGB, &data);
    if (locked != Ok)
        return locked;
    std::vector<DWORD> source(static_cast<const DWORD*>(data.Scan0),
                              static_cast<const DWORD*>(data.Scan0) + static_cast<size_t>(data.Width) * data.Height);
    const int sourceWidth = static_cast<int>(data.Width);
    const int sourceHeight = static_cast<int>(data.Height);
    image->UnlockBits(&data);
    const bool smooth = m_interpolation != InterpolationModeNearestNeighbor &&
                        m_interpolation != InterpolationModeLowQuality;
    return Composite([&](void* context) {
        auto* cairo = static_cast<cairo_t*>(context);
        CairoSurfacePtr pattern(cairo_image_surface_create_for_data(
            reinterpret_cast<unsigned char*>(source.data()), CAIRO_FORMAT_ARGB32, sourceWidth, sourceHeight,
            sourceWidth * 4));
        cairo_rectangle(cairo, x, y, width, height);
        cairo_clip(cairo);
        cairo_translate(cairo, x, y);
        cairo_scale(cairo, static_cast<double>(width) / sourceWidth, static_cast<double>(height) / sourceHeight);
        cairo_set_source_surface(cairo, pattern.get(), 0, 0);
        cairo_pattern_t* filter = cairo_get_source(cairo);
        cairo_pattern_set_filter(filter, smooth ? CAIRO_FILTER_BEST : CAIRO_FILTER_NEAREST);
        cairo_pattern_set_extend(filter, CAIRO_EXTEND_PAD);
        cairo_paint(cairo);
    });
}

Status Graphics::DrawString(std::u16string_view text, const Font* font, const RectF& layout,
                            const StringFormat* format, const SolidBrush* brush)
{
    if (!font || !brush || !m_dc)
        return InvalidParameter;
    if (m_status != Ok)
        return m_status;
    RECT rect{static_cast<LONG>(layout.X), static_cast<LONG>(layout.Y), static_cast<LONG>(layout.X + layout.Width),
              static_cast<LONG>(layout.Y + layout.Height)};
    const UINT flags = format ? format->DrawTextFlags() : DT_NOPREFIX | DT_WORDBREAK;
    winx::DrawTextInto(m_dc, text, &rect, flags, brush->GetColor().GetValue(), true, &font->LogFont());
    return Ok;
}

Status Graphics::MeasureString(std::u16string_view text, const Font* font, const RectF& layout,
                               const StringFormat* format, RectF* bounds)
{
    if (!font || !bounds || !m_dc)
        return InvalidParameter;
    RECT rect{static_cast<LONG>(layout.X), static_cast<LONG>(layout.Y), static_cast<LONG>(layout.X + layout.Width),
              static_cast<LONG>(layout.Y + layout.Height)};
    const UINT flags = (format ? format->DrawTextFlags() : DT_NOPREFIX | DT_WORDBREAK) | DT_CALCRECT;
    winx::DrawTextInto(m_dc, text, &rect, flags, 0, true, &font->LogFont());
    *bounds = RectF{layout.X, layout.Y, static_cast<REAL>(rect.right - rect.left),
                    static_cast<REAL>(rect.bottom - rect.top)};
    return Ok;
}

}  // namespace Gdiplus
