#pragma once
// Integer arithmetic of the shape library: fixed point with 1024 = 1.0,
// angles in 1/1024 radian (6434 a full turn), lengths in 1/1024 point.
//
// Products are formed in 64 bits, so no coordinate a caller can send
// overflows; the results are those of the documented 32-bit formulas for
// every input where those do not overflow.

#include "qbink/include/VellShape2Api.h"

#include <cstdint>

namespace vellshape {

inline constexpr int32_t kOne = 1024;
inline constexpr int32_t kFullTurn = 6434;
inline constexpr int32_t kHalfTurn = 3217;
inline constexpr int32_t kQuarterTurn = 1608;

// The integer nearest to the square root of v (0 for v <= 0).
int64_t Isqrt(int64_t v);
// Distance of two points in 1/1024 units.
uint32_t dist(ShapePoint a, ShapePoint b);
int64_t SquaredDistance(ShapePoint a, ShapePoint b);
// City-block distance.
int32_t CityBlock(ShapePoint a, ShapePoint b);
// Near: city-block distance at most 2.
bool Near(ShapePoint a, ShapePoint b);
int32_t OctagonalDistance(ShapePoint a, ShapePoint b);

// x * 1024 / y with x pre-shifted so that the product stays in 32 bits; a
// divisor that the shift makes 0 counts as 1.
int64_t ScaledDiv(int64_t x, int64_t y);

int32_t Cosine(int32_t angle);
int32_t Sine(int32_t angle);

// ya at x <= a, yb at x >= b, linear in 1/128 steps in between.
int32_t Ramp(int64_t a, int64_t b, int32_t ya, int32_t yb, int64_t x);

// Cosine (x 1024) of the angle at p between a and b, with the two lengths
// in 1/1024 units given; 0 when a length is 0. `turn` receives 1 or -1
// from the sign of the cross product when not null.
int32_t CosineAt(ShapePoint p, ShapePoint a, ShapePoint b, uint32_t lengthA, uint32_t lengthB,
                 int32_t* turn = nullptr);
int32_t CosineAt(ShapePoint p, ShapePoint a, ShapePoint b);
// Cosine between the segments AB and CD.
int32_t SegmentCosine(ShapePoint a, ShapePoint b, ShapePoint c, ShapePoint d);
int64_t Cross(int64_t ax, int64_t ay, int64_t bx, int64_t by);

// Shift of a stroke scale: the rounded binary logarithm (10 for 1024, 9 for 546).
int32_t ScaleShift(int32_t scale);

// Where lines A-B and C-D cross: positions along each (0 at the first
// point, 1024 at the second) and the crossing point. False when parallel.
struct Crossing {
    int64_t t1 = 0;
    int64_t t2 = 0;
    ShapePoint at{};
};
bool CrossLines(ShapePoint a, ShapePoint b, ShapePoint c, ShapePoint d, Crossing& crossing);

int16_t Clamp16(int64_t v);

}  // namespace vellshape
