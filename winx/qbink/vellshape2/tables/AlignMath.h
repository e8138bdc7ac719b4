#pragma once
// The numeric and geometric operations the alignment shares: the 1024-based
// division, clamped interpolation curves, the overlap measure of two boxes,
// the intersection of a ray with an ellipse and of two lines, and carrying
// arrowheads to a moved shaft.

#include "qbink/vellshape2/tables/AlignModel.h"

#include <cstdint>

namespace vellshape {

// x * 1024 / d, giving up low bits of large numerators; the shifted divisor
// is at least 1 and the sign is put back afterwards.
int64_t FixDiv(int64_t x, int64_t d);
// y0 at x <= x0, y1 at x >= x1, linear in 1/128 steps between.
int64_t Lerp(int64_t x0, int64_t y0, int64_t x1, int64_t y1, int64_t x);
// The same over three pieces through four points.
int64_t Curve4(const int64_t (&xs)[4], const int64_t (&ys)[4], int64_t x);
// Snap radius curve: 0 -> 0, 20 -> 29, 100 -> 78, 200 and more -> 110.
int64_t RadiusCurve(int64_t r);
// Distance between two intervals (either end order); 0 when they meet.
int64_t IntervalGap(int64_t a0, int64_t a1, int64_t b0, int64_t b1);
int64_t SegmentLength(const AlignPoint* v, size_t j);
// The drawn edge (0 to 3) of a rectangle joining the corners with these
// codes, or -1.
int32_t EdgeByCorners(const BoxRecord& box, uint16_t code1, uint16_t code2);

enum class OverlapMode { ForX, ForY, ForSize };
// How much two boxes overlap (1024 for a box with itself in ForSize); side
// receives the base part alone.
int64_t Overlap(const BoxRecord& a, const BoxRecord& b, OverlapMode mode, int64_t* side = nullptr);

// The intersection nearest to p (relative to the ellipse's centre) of the
// ray from p along d with the ellipse of semi-axes a, b.
bool RayEllipse(int64_t px, int64_t py, int64_t a, int64_t b, int64_t dx, int64_t dy, int64_t& x, int64_t& y);
// Where the segment from q to p meets the line through r and s.
bool LineIntersection(AlignPoint q, AlignPoint p, AlignPoint r, AlignPoint s, AlignPoint& at);
// Moves the arrowheads with their shaft (output from input), keeping each
// head's shape relative to its last shaft segment.
void CarryHeads(const AlignPoint* in, AlignPoint* out, size_t n, bool twoHeaded);

// Parallelogram defect of a closed quadrilateral in x or y.
int64_t ParallelogramDefect(const AlignPoint* v, bool inY);
void RegulariseParallelogram(AlignPoint* v, bool careful);
// Whether a quadrilateral is made a parallelogram after this iteration (0
// to 9): always before the last, then only when a defect is above 6.
bool NeedsParallelogram(const AlignPoint* v, int iteration);
// 1 or 2 when the triangle is nearly equilateral (two orientations), else 0.
int32_t TriangleTest(const AlignPoint* v);
void RegulariseTriangle(AlignPoint* v, int32_t result, bool strict);

}  // namespace vellshape
