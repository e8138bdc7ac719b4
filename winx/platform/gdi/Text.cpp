// Fonts and text over pango and cairo.
#include "platform/GdiText.h"

#include "platform/Display.h"
#include "platform/GdiBitmap.h"
#include "platform/Unicode.h"
#include "platform/gdi/DcState.h"
#include "platform/gdi/CairoPtr.h"
#include "platform/gdi/TextRender.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace winx {

namespace {

// The faces Windows programs name, mapped to metric-compatible or look-alike
// Debian fonts. Loaded into fontconfig's configuration as aliases: they
// change what draws, never what FcFontList reports as installed.
constexpr const char* kFaceAliases = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <alias binding="same"><family>Tahoma</family>
    <prefer><family>DejaVu Sans</family></prefer></alias>
  <alias binding="same"><family>Segoe UI</family>
    <prefer><family>DejaVu Sans</family></prefer></alias>
  <alias binding="same"><family>Lucida Sans</family>
    <prefer><family>DejaVu Sans</family></prefer></alias>
  <alias binding="same"><family>Lucida Sans Typewriter</family>
    <prefer><family>DejaVu Sans Mono</family></prefer></alias>
  <alias binding="same"><family>Lucida Console</family>
    <prefer><family>DejaVu Sans Mono</family></prefer></alias>
  <alias binding="same"><family>Calibri</family>
    <prefer><family>Carlito</family><family>DejaVu Sans</family></prefer></alias>
  <alias binding="same"><family>Arial</family>
    <prefer><family>Liberation Sans</family><family>DejaVu Sans</family></prefer></alias>
  <alias binding="same"><family>Times New Roman</family>
    <prefer><family>Liberation Serif</family><family>DejaVu Serif</family></prefer></alias>
  <alias binding="same"><family>微软雅黑</family>
    <prefer><family>Noto Sans CJK SC</family><family>DejaVu Sans</family></prefer></alias>
  <alias binding="same"><family>宋体</family>
    <prefer><family>Noto Serif CJK SC</family><family>DejaVu Serif</family></prefer></alias>
  <alias binding="same"><family>PingFangSC-Regular</family>
    <prefer><family>Noto Sans CJK SC</family><family>DejaVu Sans</family></prefer></alias>
</fontconfig>
)";

// The face of the default GUI and non-client fonts.
constexpr const char16_t* kDefaultFace = u"Tahoma";

struct GObjectDeleter {
    void operator()(void* object) const { g_object_unref(object); }
};
struct FontDescriptionDeleter {
    void operator()(PangoFontDescription* description) const { pango_font_description_free(description); }
};
struct AttrListDeleter {
    void operator()(PangoAttrList* list) const { pango_attr_list_unref(list); }
};
struct FontOptionsDeleter {
    void operator()(cairo_font_options_t* options) const { cairo_font_options_destroy(options); }
};
struct MetricsDeleter {
    void operator()(PangoFontMetrics* metrics) const { pango_font_metrics_unref(metrics); }
};

using LayoutPtr = std::unique_ptr<PangoLayout, GObjectDeleter>;

// Pango's font map and context are not safe for several threads at once:
// every text operation runs under this one lock.
class CTextEngine {
public:
    static CTextEngine& Instance()
    {
        static CTextEngine engine;
        return engine;
    }

    std::mutex& Mutex() { return m_mutex; }

    LayoutPtr NewLayout(const LOGFONTW& font)
    {
        LayoutPtr layout(pango_layout_new(m_context.get()));
        std::unique_ptr<PangoFontDescription, FontDescriptionDeleter> description(Describe(font));
        pango_layout_set_font_description(layout.get(), description.get());
        return layout;
    }

    PangoContext* Context() { return m_context.get(); }

    static PangoFontDescription* Describe(const LOGFONTW& font)
    {
        PangoFontDescription* description = pango_font_description_new();
        const std::u16string face(font.lfFaceName, std::char_traits<char16_t>::length(font.lfFaceName));
        pango_font_description_set_family(description, Utf16ToUtf8(face.empty() ? kDefaultFace : face).c_str());
        // Negative heights are the em height; positive ones the cell height,
        // about 1.2 ems in the fonts used here.
        double pixels = font.lfHeight < 0 ? -font.lfHeight : font.lfHeight / 1.2;
        if (font.lfHeight == 0)
            pixels = DefaultGuiFont().lfHeight * -1.0;
        pango_font_description_set_absolute_size(description, pixels * PANGO_SCALE);
        pango_font_description_set_weight(description,
                                          static_cast<PangoWeight>(font.lfWeight == 0 ? FW_NORMAL : font.lfWeight));
        pango_font_description_set_style(description, font.lfItalic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
        return description;
    }

private:
    CTextEngine()
    {
        if (FcInit())
            FcConfigParseAndLoadFromMemory(FcConfigGetCurrent(), reinterpret_cast<const FcChar8*>(kFaceAliases),
                                           FcFalse);
        m_fontMap.reset(pango_cairo_font_map_new());
        m_context.reset(pango_font_map_create_context(m_fontMap.get()));
        std::unique_ptr<cairo_font_options_t, FontOptionsDeleter> options(cairo_font_options_create());
        cairo_font_options_set_antialias(options.get(), CAIRO_ANTIALIAS_GRAY);
        cairo_font_options_set_hint_style(options.get(), CAIRO_HINT_STYLE_SLIGHT);
        cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_ON);
        pango_cairo_context_set_font_options(m_context.get(), options.get());
        pango_cairo_context_set_resolution(m_context.get(), 96.0);  // sizes are pixels already
    }

    std::mutex m_mutex;
    std::unique_ptr<PangoFontMap, GObjectDeleter> m_fontMap;
    std::unique_ptr<PangoContext, GObjectDeleter> m_context;
};

// The font of a text call's context with its underline and strike-out.
void ApplyDecorations(PangoLayout* layout, const LOGFONTW& font, int mnemonicStart, int mnemonicEnd)
{
    std::unique_ptr<PangoAttrList, AttrListDeleter> attributes(pango_attr_list_new());
    if (font.lfUnderline)
        pango_attr_list_insert(attributes.get(), pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    if (font.lfStrikeOut)
        pango_attr_list_insert(attributes.get(), pango_attr_strikethrough_new(TRUE));
    if (mnemonicStart >= 0) {
        PangoAttribute* underline = pango_attr_underline_new(PANGO_UNDERLINE_SINGLE);
        underline->start_index = static_cast<guint>(mnemonicStart);
        underline->end_index = static_cast<guint>(mnemonicEnd);
        pango_attr_list_insert(attributes.get(), underline);
    }
    pango_layout_set_attributes(layout, attributes.get());
}

// Text with its "&" marks taken out: the UTF-8 text and the byte range of
// the mnemonic character (-1 for none).
struct CPrefixedText {
    std::string text;
    int mnemonicStart = -1;
    int mnemonicEnd = -1;
};

CPrefixedText StripPrefixes(std::u16string_view text, bool keepPrefixes, bool showMnemonic)
{
    CPrefixedText out;
    if (keepPrefixes) {
        out.text = Utf16ToUtf8(text);
        return out;
    }
    std::u16string plain;
    size_t mnemonic = std::u16string::npos;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 1 < text.size()) {
            ++i;
            if (text[i] != u'&' && mnemonic == std::u16string::npos)
                mnemonic = plain.size();
        }
        plain.push_back(text[i]);
    }
    if (mnemonic != std::u16string::npos && showMnemonic) {
        out.mnemonicStart = static_cast<int>(Utf16ToUtf8(std::u16string_view(plain).substr(0, mnemonic)).size());
        out.mnemonicEnd = static_cast<int>(Utf16ToUtf8(std::u16string_view(plain).substr(0, mnemonic + 1)).size());
    }
    out.text = Utf16ToUtf8(plain);
    return out;
}

int LayoutWidth(PangoLayout* layout)
{
    PangoRectangle logical{};
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    return logical.width;
}

bool Fits(PangoLayout* layout, const std::string& text, int width)
{
    pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
    return LayoutWidth(layout) <= width;
}

// The byte offset of the UTF-8 character before `end`.
size_t PreviousCharacter(const std::string& text, size_t end)
{
    size_t at = end == 0 ? 0 : end - 1;
    while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
        --at;
    return at;
}

constexpr const char* kEllipsis = "\u2026";

// The text cut to fit `width` in one line, with "…" where it was cut: at
// the end (any character, or after a whole word for `atWords`), or before
// the last path separator for `path`. Leaves the cut text in the layout.
std::string Ellipsize(PangoLayout* layout, const std::string& text, int width, bool atWords, bool path)
{
    if (path) {
        const size_t separator = text.find_last_of("\\/");
        if (separator != std::string::npos) {
            const std::string tail = text.substr(separator);
            std::string head = text.substr(0, separator);
            while (!head.empty()) {
                head.resize(PreviousCharacter(head, head.size()));
                if (Fits(layout, head + kEllipsis + tail, width))
                    return head + kEllipsis + tail;
            }
            // Not even the file name fits: cut it at the end.
        }
    }
    // The longest prefix (whole characters, or whole words) that fits.
    std::vector<size_t> cuts;
    for (size_t at = 0; at < text.size();) {
        size_t next = at + 1;
        while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80)
            ++next;
        if (!atWords || next == text.size() || text[next] == ' ')
            cuts.push_back(next);
        at = next;
    }
    size_t low = 0;  // cuts[0 .. low) fit
    size_t high = cuts.size();
    while (low < high) {
        const size_t middle = (low + high) / 2;
        std::string candidate = text.substr(0, cuts[middle]);
        if (Fits(layout, candidate + kEllipsis, width))
            low = middle + 1;
        else
            high = middle;
    }
    std::string shown = (low == 0 ? std::string() : text.substr(0, cuts[low - 1])) + kEllipsis;
    pango_layout_set_text(layout, shown.c_str(), static_cast<int>(shown.size()));
    return shown;
}

// Mixes the coverage of a rendered layout into a context's surface at the
// device position: GDI text (alpha as GDI leaves it) or GDI+ text (ARGB,
// alpha written).
void MixCoverage(CDcState& state, cairo_surface_t* coverage, POINT devicePosition, const CRegion& clip, DWORD argb,
                 bool gdiPlus)
{
    cairo_surface_flush(coverage);
    const int width = cairo_image_surface_get_width(coverage);
    const int height = cairo_image_surface_get_height(coverage);
    const int stride = cairo_image_surface_get_stride(coverage);
    const unsigned char* data = cairo_image_surface_get_data(coverage);
    CRegion area(RECT{devicePosition.x, devicePosition.y, devicePosition.x + width, devicePosition.y + height});
    area.Intersect(clip);
    CSurface& surface = *state.surface;
    const bool window = surface.SurfaceKind() == CSurface::Kind::Window;
    const DWORD textAlpha = argb >> 24;
    const auto lock = surface.Lock();
    area.Intersect(RECT{0, 0, surface.Width(), surface.Height()});
    for (const RECT& r : area.Rects()) {
        for (LONG y = r.top; y < r.bottom; ++y) {
            DWORD* row = surface.Row(y);
            const unsigned char* cover = data + static_cast<ptrdiff_t>(y - devicePosition.y) * stride;
            for (LONG x = r.left; x < r.right; ++x) {
                DWORD a = cover[x - devicePosition.x];
                if (a == 0)
                    continue;
                if (gdiPlus)
                    a = (a * textAlpha + 127) / 255;
                const DWORD d = row[x];
                DWORD out = 0;
                for (int shift = 0; shift < 24; shift += 8) {
                    const DWORD s = (argb >> shift) & 0xFF;
                    const DWORD dc = (d >> shift) & 0xFF;
                    out |= ((s * a + dc * (255 - a) + 127) / 255) << shift;
                }
                DWORD alpha = d >> 24;
                if (gdiPlus)
                    alpha = std::min<DWORD>(255, a + (alpha * (255 - a) + 127) / 255);
                else if (window)
                    alpha = 0xFF;
                row[x] = out | (alpha << 24);
            }
        }
    }
}

// Renders a layout's coverage (A8) at its own size.
detail::CairoSurfacePtr RenderCoverage(PangoLayout* layout, int width, int height)
{
    detail::CairoSurfacePtr coverage(
        cairo_image_surface_create(CAIRO_FORMAT_A8, std::max(width, 1), std::max(height, 1)));
    detail::CairoPtr cairo(cairo_create(coverage.get()));
    cairo_set_source_rgba(cairo.get(), 0, 0, 0, 1);
    pango_cairo_show_layout(cairo.get(), layout);
    return coverage;
}

}  // namespace

LOGFONTW DefaultGuiFont()
{
    LOGFONTW font{};
    const int dpi = Display().Resolution().y;
    // 9 points at the screen's resolution, rounded to nearest.
    font.lfHeight = -static_cast<LONG>((9 * dpi + 36) / 72);
    font.lfWeight = FW_NORMAL;
    font.lfCharSet = DEFAULT_CHARSET;
    std::char_traits<char16_t>::copy(font.lfFaceName, kDefaultFace, std::char_traits<char16_t>::length(kDefaultFace));
    return font;
}

LOGFONTW FontOfHandle(HFONT font)
{
    const CFontObject* found = CObjects::Instance().fonts.Find(font);
    return found ? found->font : DefaultGuiFont();
}

int DrawTextInto(HDC dc, std::u16string_view text, RECT* rect, UINT format, DWORD argb, bool gdiPlus,
                 const LOGFONTW* fontOverride, std::u16string* modified)
{
    CDcState* state = CObjects::Instance().Dc(dc);
    if (!state || !rect)
        return 0;
    const LOGFONTW font = fontOverride ? *fontOverride : SelectedFont(*state);
    const bool singleLine = (format & DT_SINGLELINE) != 0;
    CPrefixedText prepared =
        StripPrefixes(text, (format & DT_NOPREFIX) != 0, (format & DT_HIDEPREFIX) == 0 && !gdiPlus);
    if (singleLine)
        std::replace_if(prepared.text.begin(), prepared.text.end(), [](char c) { return c == '\n' || c == '\r'; },
                        ' ');

    CTextEngine& engine = CTextEngine::Instance();
    std::lock_guard lock(engine.Mutex());
    LayoutPtr layout = engine.NewLayout(font);
    pango_layout_set_text(layout.get(), prepared.text.c_str(), static_cast<int>(prepared.text.size()));
    ApplyDecorations(layout.get(), font, prepared.mnemonicStart, prepared.mnemonicEnd);
    const int boxWidth = std::max<LONG>(rect->right - rect->left, 0);
    if (format & DT_CENTER)
        pango_layout_set_alignment(layout.get(), PANGO_ALIGN_CENTER);
    else if (format & DT_RIGHT)
        pango_layout_set_alignment(layout.get(), PANGO_ALIGN_RIGHT);
    if (!singleLine && (format & DT_WORDBREAK)) {
        pango_layout_set_width(layout.get(), boxWidth * PANGO_SCALE);
        pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
    }
    // Ellipses apply to text laid out in one line.
    const bool ellipsis = (format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS | DT_PATH_ELLIPSIS)) != 0;
    const bool oneLine = singleLine || (!(format & DT_WORDBREAK) && prepared.text.find('\n') == std::string::npos);
    bool cut = false;
    if (ellipsis && oneLine && LayoutWidth(layout.get()) > boxWidth) {
        cut = true;
        const std::string shown = Ellipsize(layout.get(), prepared.text, boxWidth, (format & DT_WORD_ELLIPSIS) != 0,
                                            (format & DT_PATH_ELLIPSIS) != 0);
        // The mnemonic stays underlined only when the cut kept it in place.
        const size_t kept = static_cast<size_t>(std::max(prepared.mnemonicEnd, 0));
        if (kept > shown.size() || shown.compare(0, kept, prepared.text, 0, kept) != 0)
            prepared.mnemonicStart = prepared.mnemonicEnd = -1;
        ApplyDecorations(layout.get(), font, prepared.mnemonicStart, prepared.mnemonicEnd);
        if (modified)
            *modified = Utf8ToUtf16(shown);
    }

    PangoRectangle logical{};
    pango_layout_get_pixel_extents(layout.get(), nullptr, &logical);
    const int textHeight = logical.height;
    int textWidth = logical.x + logical.width;
    if (format & DT_CALCRECT) {
        if (!(cut && singleLine))
            rect->right = rect->left + textWidth;
        rect->bottom = rect->top + textHeight;
        return textHeight;
    }

    // Where the layout's top-left corner goes.
    const bool laidOutInBox = pango_layout_get_width(layout.get()) >= 0;
    int x = rect->left;
    if (!laidOutInBox) {
        textWidth = logical.width;
        if (format & DT_CENTER)
            x = rect->left + (boxWidth - textWidth) / 2;
        else if (format & DT_RIGHT)
            x = rect->right - textWidth;
        pango_layout_set_alignment(layout.get(), PANGO_ALIGN_LEFT);
    }
    int y = rect->top;
    if (singleLine && (format & DT_VCENTER))
        y = rect->top + (rect->bottom - rect->top - textHeight) / 2;
    else if (singleLine && (format & DT_BOTTOM))
        y = rect->bottom - textHeight;
    const int renderWidth = laidOutInBox ? boxWidth : textWidth;

    const POINT origin = DeviceOrigin(*state);
    CRegion clip = state->clip;
    if (!(format & DT_NOCLIP))
        clip.Intersect(ToDevice(*state, *rect));
    if (!gdiPlus && state->bkMode == OPAQUE) {
        const RECT cell{x + origin.x, y + origin.y, x + origin.x + renderWidth, y + origin.y + textHeight};
        state->surface->Fill(cell, clip, state->surface->GdiPixel(state->bkColor));
    }
    const auto coverage = RenderCoverage(layout.get(), renderWidth, textHeight);
    MixCoverage(*state, coverage.get(), POINT{x + origin.x, y + origin.y}, clip, argb, gdiPlus);
    return textHeight;
}

bool MeasureText(HDC dc, std::u16string_view text, SIZE& size)
{
    CDcState* state = CObjects::Instance().Dc(dc);
    if (!state)
        return false;
    const LOGFONTW font = SelectedFont(*state);
    CTextEngine& engine = CTextEngine::Instance();
    std::lock_guard lock(engine.Mutex());
    LayoutPtr layout = engine.NewLayout(font);
    const std::string utf8 = Utf16ToUtf8(text);
    pango_layout_set_text(layout.get(), utf8.c_str(), static_cast<int>(utf8.size()));
    PangoRectangle logical{};
    pango_layout_get_pixel_extents(layout.get(), nullptr, &logical);
    size = SIZE{logical.width, logical.height};
    return true;
}

bool FontMetrics(const LOGFONTW& font, TEXTMETRICW& metrics)
{
    CTextEngine& engine = CTextEngine::Instance();
    std::lock_guard lock(engine.Mutex());
    std::unique_ptr<PangoFontDescription, FontDescriptionDeleter> description(CTextEngine::Describe(font));
    std::unique_ptr<PangoFontMetrics, MetricsDeleter> found(
        pango_context_get_metrics(engine.Context(), description.get(), nullptr));
    if (!found)
        return false;
    const auto pixels = [](int units) {
        return static_cast<LONG>(std::lround(units / static_cast<double>(PANGO_SCALE)));
    };
    metrics = TEXTMETRICW{};
    metrics.tmAscent = pixels(pango_font_metrics_get_ascent(found.get()));
    metrics.tmDescent = pixels(pango_font_metrics_get_descent(found.get()));
    metrics.tmHeight = metrics.tmAscent + metrics.tmDescent;
    const double em = pango_font_description_get_size(description.get()) / static_cast<double>(PANGO_SCALE);
    metrics.tmInternalLeading = std::max<LONG>(0, metrics.tmHeight - static_cast<LONG>(std::lround(em)));
    metrics.tmAveCharWidth = pixels(pango_font_metrics_get_approximate_char_width(found.get()));
    metrics.tmMaxCharWidth = metrics.tmAveCharWidth * 2;
    metrics.tmWeight = font.lfWeight == 0 ? FW_NORMAL : font.lfWeight;
    metrics.tmItalic = font.lfItalic;
    metrics.tmUnderlined = font.lfUnderline;
    metrics.tmStruckOut = font.lfStrikeOut;
    metrics.tmFirstChar = 0x20;
    metrics.tmLastChar = 0xFFFC;
    metrics.tmDefaultChar = u'?';
    metrics.tmBreakChar = u' ';
    metrics.tmCharSet = font.lfCharSet;
    metrics.tmDigitizedAspectX = 96;
    metrics.tmDigitizedAspectY = 96;
    return true;
}

}  // namespace winx

using winx::CObjects;

HFONT CreateFontIndirectW(const LOGFONTW* font)
{
    if (!font)
        return nullptr;
    return CObjects::Instance().fonts.Add(std::make_unique<winx::CFontObject>(winx::CFontObject{*font}));
}

HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                  DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                  DWORD pitchAndFamily, LPCWSTR face)
{
    LOGFONTW font{};
    font.lfHeight = height;
    font.lfWidth = width;
    font.lfEscapement = escapement;
    font.lfOrientation = orientation;
    font.lfWeight = weight;
    font.lfItalic = static_cast<BYTE>(italic);
    font.lfUnderline = static_cast<BYTE>(underline);
    font.lfStrikeOut = static_cast<BYTE>(strikeOut);
    font.lfCharSet = static_cast<BYTE>(charSet);
    font.lfOutPrecision = static_cast<BYTE>(outPrecision);
    font.lfClipPrecision = static_cast<BYTE>(clipPrecision);
    font.lfQuality = static_cast<BYTE>(quality);
    font.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
    if (face)
        std::char_traits<char16_t>::copy(font.lfFaceName, face,
                                         std::min<size_t>(std::char_traits<char16_t>::length(face), LF_FACESIZE - 1));
    return CreateFontIndirectW(&font);
}

BOOL GetTextMetricsW(HDC dc, TEXTMETRICW* metrics)
{
    const winx::CDcState* state = CObjects::Instance().Dc(dc);
    if (!state || !metrics)
        return FALSE;
    return winx::FontMetrics(winx::SelectedFont(*state), *metrics) ? TRUE : FALSE;
}

BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int length, SIZE* size)
{
    if (!size || (!text && length > 0) || length < 0)
        return FALSE;
    return winx::MeasureText(dc, std::u16string_view(text ? text : u"", static_cast<size_t>(length)), *size) ? TRUE
                                                                                                            : FALSE;
}

BOOL TextOutW(HDC dc, int x, int y, LPCWSTR text, int length)
{
    if (!text || length < 0)
        return FALSE;
    RECT rect{x, y, x, y};
    const std::u16string_view view(text, static_cast<size_t>(length));
    const winx::CDcState* state = CObjects::Instance().Dc(dc);
    if (!state)
        return FALSE;
    SIZE size{};
    if (!winx::MeasureText(dc, view, size))
        return FALSE;
    rect.right = x + size.cx;
    rect.bottom = y + size.cy;
    const DWORD argb = winx::PixelFromColor(state->textColor);
    return winx::DrawTextInto(dc, view, &rect, DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP, argb, false, nullptr) > 0
               ? TRUE
               : FALSE;
}

int DrawTextW(HDC dc, LPCWSTR text, int length, RECT* rect, UINT format)
{
    const winx::CDcState* state = CObjects::Instance().Dc(dc);
    if (!state || !text || !rect)
        return 0;
    const size_t count = length < 0 ? std::char_traits<char16_t>::length(text) : static_cast<size_t>(length);
    std::u16string shown;
    const int height = winx::DrawTextInto(dc, std::u16string_view(text, count), rect, format,
                                          winx::PixelFromColor(state->textColor), false, nullptr, &shown);
    // DT_MODIFYSTRING writes the cut text back, never past the text given.
    if ((format & DT_MODIFYSTRING) && !shown.empty() && shown.size() <= count) {
        auto* writable = const_cast<LPWSTR>(text);
        std::char_traits<char16_t>::copy(writable, shown.data(), shown.size());
        if (shown.size() < count)
            writable[shown.size()] = u'\0';
    }
    return height;
}

BOOL SystemParametersInfoW(UINT action, UINT, void* value, UINT)
{
    if (action != SPI_GETNONCLIENTMETRICS || !value)
        return FALSE;
    auto* metrics = static_cast<NONCLIENTMETRICSW*>(value);
    if (metrics->cbSize < offsetof(NONCLIENTMETRICSW, iPaddedBorderWidth))
        return FALSE;
    const LOGFONTW font = winx::DefaultGuiFont();
    metrics->iBorderWidth = 1;
    metrics->iScrollWidth = GetSystemMetrics(SM_CXVSCROLL);
    metrics->iScrollHeight = GetSystemMetrics(SM_CYHSCROLL);
    metrics->iCaptionWidth = GetSystemMetrics(SM_CYCAPTION);
    metrics->iCaptionHeight = GetSystemMetrics(SM_CYCAPTION);
    metrics->lfCaptionFont = font;
    metrics->iSmCaptionWidth = metrics->iCaptionWidth;
    metrics->iSmCaptionHeight = metrics->iCaptionHeight;
    metrics->lfSmCaptionFont = font;
    metrics->iMenuWidth = GetSystemMetrics(SM_CYMENU);
    metrics->iMenuHeight = GetSystemMetrics(SM_CYMENU);
    metrics->lfMenuFont = font;
    metrics->lfStatusFont = font;
    metrics->lfMessageFont = font;
    if (metrics->cbSize >= sizeof(NONCLIENTMETRICSW))
        metrics->iPaddedBorderWidth = 0;
    return TRUE;
}
