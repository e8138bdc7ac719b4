#pragma once
// Small numeric helpers of the drawing code: rectangle overlap, the contrast
// colour of a halo, and three fixed-point operations with 12 fraction bits.

#include "qbink/geom/Transform.h"

#include <cstdint>

namespace kx::geom {

// True when both rectangles are non-empty and share an area of positive
// size (touching is not overlapping).
bool rectsOverlap(const Rect& a, const Rect& b);
// The candidate farther from the background (sum of the absolute channel
// differences); the second on a tie.
uint32_t contrastColour(uint32_t background, uint32_t first, uint32_t second);
// b × a where a carries 12 fraction bits, in 32-bit arithmetic without
// overflow for large a.
int32_t mul12(int32_t a, int32_t b);
// (a × 4096) / b with a 64-bit dividend, truncated.
int32_t div12(int32_t a, int32_t b);
// The square root of 1 ≤ a ≤ 0x3FFFFFFF in 1/64 units, with a first-order
// correction; 1 for any other input.
int32_t sqrt64(int32_t a);

}  // namespace kx::geom

namespace kx::geom {

// The nearest 32-bit value: coordinates of hostile pages stay in range.
int32_t saturate32(int64_t value);

// a × b / c with a 64-bit product, rounded to the nearest (halves away from
// zero); -1 when c is 0 or the quotient does not fit 32 bits, as the
// device converters expect of the Windows function.
int32_t mulDiv(int32_t a, int32_t b, int32_t c);

}  // namespace kx::geom
