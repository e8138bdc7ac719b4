#pragma once
// FillGradientRect: a two-colour linear gradient over a rectangle, the
// building block of the image strips' edges and of gradient backgrounds.

#include "platform/GdiBitmap.h"

// Fills `rect` from `from` to `to` (0xAABBGGRR: red in the low byte, alpha
// in the high one): left to right for GRADIENT_FILL_RECT_H, top to bottom
// for GRADIENT_FILL_RECT_V. Each channel byte c becomes the 16-bit vertex
// value c × 256. The result of GradientFill; an empty or inverted rectangle
// draws nothing.
BOOL FillGradientRect(HDC dc, const RECT& rect, DWORD from, DWORD to, ULONG mode);
