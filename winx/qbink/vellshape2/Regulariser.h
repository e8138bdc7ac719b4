#pragma once
// Regularisation: snapping recognised answers to ideal forms (circles and
// axis-aligned ellipses, rectangles and squares, equilateral and
// axis-aligned triangles, horizontal and vertical polygon edges, mirror
// symmetric polygons).

#include "qbink/vellshape2/Shape.h"

namespace vellshape {

void RegulariseEllipse(Answer& answer);
void RegulariseParallelogram(Answer& answer);
void RegulariseTriangle(Answer& answer);
void RegularisePolygon(Answer& answer);

// The ellipse template's 32 points on a circle of radius 512.
extern const ShapePoint kEllipseTemplate[32];

}  // namespace vellshape
