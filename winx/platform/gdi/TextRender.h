#pragma once
// The text path that DrawTextW (GDI) and Graphics::DrawString (GDI+) share.
// Private to platform/gdi/.

#include "platform/GdiText.h"

#include <string>
#include <string_view>

namespace winx {

// Lays out and draws (or with DT_CALCRECT measures) text as DrawTextW
// describes, in the colour `argb` (0xAARRGGBB). GDI text (`gdiPlus` false)
// leaves the alpha byte as plain GDI does; GDI+ text writes alpha by
// coverage and the colour's alpha. `font` null: the context's font.
// `modified`, when given, receives the text shown when an ellipsis cut it.
int DrawTextInto(HDC dc, std::u16string_view text, RECT* rect, UINT format, DWORD argb, bool gdiPlus,
                 const LOGFONTW* font, std::u16string* modified = nullptr);
bool MeasureText(HDC dc, std::u16string_view text, SIZE& size);
bool FontMetrics(const LOGFONTW& font, TEXTMETRICW& metrics);

}  // namespace winx
