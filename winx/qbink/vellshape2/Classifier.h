#pragma once
// Shape classification: the two closure tests, template matching against
// a triangle, a square and a circle (with a least-squares fit), and the
// one-stroke ellipse test. Each successful test adds an answer.

#include "qbink/vellshape2/Shape.h"
#include "qbink/vellshape2/VertexExtractor.h"

namespace vellshape {

// One template: a kind, its name and its outline (points without scaling).
struct ShapeTemplate {
    uint16_t kind;
    const char* name;
    std::vector<ShapePoint> points;
    int32_t halfDeviationLimit;
};
// The triangle, the square and the circle, in matching order.
std::vector<ShapeTemplate> MakeTemplates();

// True when the ends meet: the shape is trimmed and marked closed.
bool CurveClosure(Shape& shape, const Parameters& parameters);
bool PolygonClosure(Shape& shape, const Parameters& parameters);
// The kind of the best matching template, 0 for none.
int32_t MatchTemplates(Shape& shape, const Parameters& parameters, const std::vector<ShapeTemplate>& templates);
// 3 when an open one-stroke shape is an ellipse, else 0.
int32_t OneStrokeEllipse(Shape& shape, const Parameters& parameters, const std::vector<ShapeTemplate>& templates);

}  // namespace vellshape
