#pragma once
// Stroke joining and arrows: the one-stroke arrow test, the arrow
// compositions of a shaft and separately drawn heads, and the plain joining
// of two strokes that continue each other.

#include "qbink/vellshape2/Shape.h"
#include "qbink/vellshape2/VertexExtractor.h"

namespace vellshape {

// Turns a polygon of at least 5 vertices drawn as an arrow into a
// one-headed arrow (kind 4); false when it is none.
bool MakeOneStrokeArrow(Shape& shape);
// True when the new shape absorbed the pending one (its points and
// vertices; the caller moves the strokes and frees it).
bool MergeShapes(Shape& newer, Shape& pending, const Parameters& parameters);

}  // namespace vellshape
