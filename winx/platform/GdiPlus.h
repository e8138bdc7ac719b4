#pragma once
// The GDI+ drawing subset: a Graphics over a device context or a bitmap,
// solid ARGB fills (rectangles and rounded rectangles), anti-aliased strings
// and scaled images.
//
// Unlike plain GDI, GDI+ writes real alpha: fills and text are composited
// source-over onto premultiplied pixels (d = s·a + d·(1 − a), alpha
// included, each product rounded to nearest). Images are scaled with
// cairo's best filter when the interpolation mode asks for bicubic or
// better quality (colours approximate, geometry exact: the destination
// rectangle is covered exactly), else with the nearest pixel.

#include "platform/GdiBitmap.h"
#include "platform/GdiImage.h"
#include "platform/GdiText.h"

#include <functional>
#include <string_view>

namespace Gdiplus {

using REAL = float;

enum TextRenderingHint {
    TextRenderingHintSystemDefault = 0,
    TextRenderingHintSingleBitPerPixelGridFit = 1,
    TextRenderingHintSingleBitPerPixel = 2,
    TextRenderingHintAntiAliasGridFit = 3,
    TextRenderingHintAntiAlias = 4,
    TextRenderingHintClearTypeGridFit = 5,
};

enum InterpolationMode {
    InterpolationModeDefault = 0,
    InterpolationModeLowQuality = 1,
    InterpolationModeHighQuality = 2,
    InterpolationModeBilinear = 3,
    InterpolationModeBicubic = 4,
    InterpolationModeNearestNeighbor = 5,
    InterpolationModeHighQualityBilinear = 6,
    InterpolationModeHighQualityBicubic = 7,
};

enum SmoothingMode {
    SmoothingModeDefault = 0,
    SmoothingModeHighSpeed = 1,
    SmoothingModeHighQuality = 2,
    SmoothingModeNone = 3,
    SmoothingModeAntiAlias = 4,
};

struct RectF {
    REAL X;
    REAL Y;
    REAL Width;
    REAL Height;
};

class SolidBrush {
public:
    explicit SolidBrush(const Color& color) : m_color(color) {}
    Color GetColor() const { return m_color; }

private:
    Color m_color;
};

// A font made from a LOGFONTW (or the context's current font).
class Font {
public:
    explicit Font(const LOGFONTW& font) : m_font(font) {}
    Font(HDC dc, HFONT font);
    const LOGFONTW& LogFont() const { return m_font; }

private:
    LOGFONTW m_font;
};

// String format flags and trimming, as DrawString reads them.
inline constexpr INT StringFormatFlagsNoWrap = 0x1000;
inline constexpr INT StringFormatFlagsNoClip = 0x4000;
enum StringAlignment { StringAlignmentNear = 0, StringAlignmentCenter = 1, StringAlignmentFar = 2 };
enum StringTrimming { StringTrimmingNone = 0, StringTrimmingCharacter = 1, StringTrimmingWord = 2,
                      StringTrimmingEllipsisCharacter = 3 };

class StringFormat {
public:
    static StringFormat GenericTypographic() { return StringFormat(); }
    void SetFormatFlags(INT flags) { m_flags = flags; }
    INT GetFormatFlags() const { return m_flags; }
    void SetAlignment(StringAlignment alignment) { m_alignment = alignment; }
    void SetLineAlignment(StringAlignment alignment) { m_lineAlignment = alignment; }
    void SetTrimming(StringTrimming trimming) { m_trimming = trimming; }
    // The DrawTextW flags of the same layout.
    UINT DrawTextFlags() const;

private:
    INT m_flags = 0;
    StringAlignment m_alignment = StringAlignmentNear;
    StringAlignment m_lineAlignment = StringAlignmentNear;
    StringTrimming m_trimming = StringTrimmingNone;
};

class Graphics {
public:
    explicit Graphics(HDC dc);
    // Draws into the bitmap (which must outlive the Graphics).
    explicit Graphics(Bitmap* bitmap);
    Graphics(const Graphics&) = delete;
    Graphics& operator=(const Graphics&) = delete;
    ~Graphics();

    Status GetLastStatus() const { return m_status; }
    Status SetTextRenderingHint(TextRenderingHint hint);
    Status SetInterpolationMode(InterpolationMode mode);
    Status SetSmoothingMode(SmoothingMode mode);

    // Colours with alpha 0 draw nothing.
    Status FillRectangle(const SolidBrush* brush, INT x, INT y, INT width, INT height);
    // A rectangle with anti-aliased corners of the radius.
    Status FillRoundedRectangle(const SolidBrush* brush, INT x, INT y, INT width, INT height, INT radius);
    Status DrawImage(Bitmap* image, INT x, INT y, INT width, INT height);
    // Device contexts only; the rectangle's edges are truncated to pixels.
    Status DrawString(std::u16string_view text, const Font* font, const RectF& layout, const StringFormat* format,
                      const SolidBrush* brush);
    Status MeasureString(std::u16string_view text, const Font* font, const RectF& layout, const StringFormat* format,
                         RectF* bounds);

private:
    Status Composite(const std::function<void(void* cairo)>& paint);

    HDC m_dc = nullptr;
    Bitmap* m_bitmap = nullptr;
    Status m_status = Ok;
    InterpolationMode m_interpolation = InterpolationModeBilinear;
    SmoothingMode m_smoothing = SmoothingModeNone;
};

}  // namespace Gdiplus
