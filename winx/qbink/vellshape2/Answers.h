#pragma once
// The answers a shape gets from recognition: point, curve, polygon and
// arrow answers, and the outline answer that classifies a drawn outline by
// its point count.

#include "qbink/vellshape2/Shape.h"
#include "qbink/vellshape2/VertexExtractor.h"

#include <string>

namespace vellshape {

Answer PointAnswer(const Shape& shape);
Answer CurveAnswer(const Shape& shape, int32_t splitTolerance);
// The polygon answer of the shape's vertices, regularised (and written back
// into the vertices) when the regularise flag is set.
Answer PolygonAnswer(Shape& shape, const Parameters& parameters);
Answer ArrowAnswer(const Shape& shape);
// Classifies an outline by its point count; false for no points.
bool OutlineAnswer(const std::vector<ShapePoint>& points, Answer& answer);

// "POLY_" and the number of segments of an outline of that many points.
std::string PolylineName(size_t points);

// The direction (cosine, sine) of a vector of length a, completed so that
// it is a unit vector: the smaller component follows from the larger.
void UnitDirection(int64_t vx, int64_t vy, int64_t a, int16_t& c, int16_t& d);

}  // namespace vellshape
