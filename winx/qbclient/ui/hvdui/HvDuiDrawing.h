#pragma once
// The drawing functions of HV_DUI, the small skinned control set of a few
// frameless windows: clip regions pushed and popped, images decoded into
// premultiplied 32-bit bitmaps, nine-grid drawing with alpha, colour fills
// and anti-aliased text through GDI+, and the alpha fix-ups of layered
// painting.

#include "platform/GdiBitmap.h"
#include "platform/GdiText.h"
#include "platform/Resources.h"

#include <memory>

namespace HV_DUI {

// One decoded image.
struct ImageData {
    int width = 0;
    int height = 0;
    RECT source{};  // 0, 0, width, height
    // Nine-grid corners: left, top, right and bottom widths; 0 when loaded.
    RECT corners{};
    // A 32-bit top-down DIB section, BGRA with premultiplied alpha.
    HBITMAP bitmap = nullptr;
    // Some pixel is not fully opaque, or was made transparent by the mask.
    bool hasAlpha = false;
};

// Deletes the bitmap and the record; null is accepted.
void FreeImage(ImageData* image);

struct ImageDataDeleter {
    void operator()(ImageData* image) const { FreeImage(image); }
};
using ImagePtr = std::unique_ptr<ImageData, ImageDataDeleter>;

// Decodes PNG, JPEG, GIF or BMP bytes. Colours are premultiplied; a pixel
// whose premultiplied BGRA value equals a non-zero `mask` becomes fully
// transparent. Null when decoding or the bitmap fails.
ImagePtr DecodeImage(const BYTE* bytes, size_t length, DWORD mask);
// The image of a resource of the program's module by integer id and type;
// null when it is absent, empty or not decodable.
ImagePtr LoadImageFromResource(UINT id, LPCWSTR type, DWORD mask);
// The image of named data (resource or file, LoadResourceData); null when
// nothing loads.
ImagePtr LoadImageByName(const char16_t* name, DWORD mask);

// What a clip push saves for its pop.
struct ClipState {
    RECT rect{};
    HDC dc = nullptr;
    HRGN previous = nullptr;  // the clip box before the push, as a region
    HRGN selected = nullptr;  // the region intersected in
};

// Narrows the context's clip to `rect` (RGN_AND), remembering the clip box.
void PushClipRect(HDC dc, const RECT& rect, ClipState& state);
// The same, further narrowed to a round rectangle over `item` (its right
// and bottom + 1) with the corner sizes.
void PushRoundClipRect(HDC dc, const RECT& rect, const RECT& item, int cornerWidth, int cornerHeight,
                       ClipState& state);
// Selects the remembered clip box back and deletes both regions.
void PopClip(ClipState& state);

// Draws the source rectangle of the image split by `corners` into nine
// parts stretched onto `dest`, each part only where it meets `paint`. With
// `alpha` or a `fade` below 255 every part is alpha-blended (premultiplied,
// constant alpha `fade`); otherwise copied. A null image draws nothing.
void DrawNineGrid(HDC dc, const ImageData* image, const RECT& dest, const RECT& paint, const RECT& source,
                  const RECT& corners, bool alpha, BYTE fade);
// Fills the rectangle with an ARGB colour through GDI+; alpha 0 draws
// nothing.
void FillColor(HDC dc, const RECT& rect, DWORD argb);
// Anti-aliased text in `color` (alpha 0xFE) with DrawText-style flags
// (0x400 measures: the rectangle's right and bottom become left + width + 1
// and top + height + 1). A null text does nothing.
void DrawTextPlus(HDC dc, RECT& rect, const char16_t* text, COLORREF color, HFONT font, UINT flags);

// Every pixel inside the rectangle (rows of `rowWidth` pixels) becomes 0.
void ClearAlpha(DWORD* pixels, int rowWidth, const RECT& rect);
// Every pixel inside the rectangle with alpha 0 but some colour gets alpha
// 255: what plain GDI drew becomes opaque.
void RestoreAlpha(DWORD* pixels, int rowWidth, const RECT& rect);

}  // namespace HV_DUI
