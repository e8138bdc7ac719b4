#pragma once
// The measures of a point array that vertex extraction and classification
// use: deviation from a chord, the segment test, roughness, corner
// candidates, corner straightness, flatness and sharpness. Indexes are
// point indexes; lengths 1/1024 point.

#include "qbink/vellshape2/Shape.h"

namespace vellshape {

// Deviation of points i..j (inclusive) from the segment between them.
struct Deviation {
    bool valid = false;  // false for fewer than 2 points
    int64_t mean = 0;
    int64_t maximum = 0;
    uint32_t chord = 0;
};
Deviation DeviationOf(const std::vector<ShapePoint>& points, int32_t i, int32_t j);
// Deviation of points i..j from the segment a-b.
Deviation DeviationFrom(const std::vector<ShapePoint>& points, int32_t i, int32_t j, ShapePoint a, ShapePoint b);

// -1 for fewer than 2 points, 0 for 2, 100 when the ends coincide, else
// the maximum deviation in points.
int32_t SegmentTest(const PointArray& array, int32_t i, int32_t j, uint32_t* chord = nullptr);

// Noise about the best line through points i..j; -1 when undefined.
int32_t Roughness(const PointArray& array, int32_t i, int32_t j);

struct CornerCandidate {
    int32_t index = 0;
    int32_t straightness = 0;
};
CornerCandidate FindCorner(const PointArray& array, int32_t i, int32_t j);

// Straightness at vertex point v between vertex points p and n; 0 when the
// smaller index distance is 0.
int32_t CornerStraightness(const PointArray& array, int32_t p, int32_t v, int32_t n);

struct FlatSharp {
    int32_t flatness = 0;
    int32_t sharpness = 0;
};
FlatSharp FlatnessAt(const PointArray& array, int32_t p, int32_t v, int32_t n);

}  // namespace vellshape
