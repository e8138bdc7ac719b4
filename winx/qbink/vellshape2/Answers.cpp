#include "qbink/vellshape2/Answers.h"

#include "qbink/vellshape2/FixedPoint.h"
#include "qbink/vellshape2/Regulariser.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace vellshape {

Answer PointAnswer(const Shape& shape)
{
    Answer answer;
    answer.kind = ShapeKindPoint;
    answer.name = "POINT";
    answer.points.push_back(shape.array.box.Centre());
    answer.align = shape.align;
    return answer;
}

Answer CurveAnswer(const Shape& shape, int32_t splitTolerance)
{
    Answer answer;
    answer.kind = ShapeKindCurve;
    answer.name = "CURV";
    answer.points = shape.array.points;
    const int32_t e = shape.errorMark;
    answer.score = int16_t(e <= 2 * splitTolerance ? (2 * splitTolerance - e) * 8 : 0);
    answer.align = shape.align;
    return answer;
}

std::string PolylineName(size_t points)
{
    char name[32];
    std::snprintf(name, sizeof name, "POLY_%i", int(points) - 1);
    return name;
}

namespace {

void TakeVertices(const Shape& shape, Answer& answer)
{
    for (const Vertex& v : shape.vertices) {
        answer.points.push_back(v.at);
        answer.indexes.push_back(uint16_t(v.index));
    }
    answer.secondPoints = answer.points;
    answer.align = shape.align;
}

}  // namespace

Answer PolygonAnswer(Shape& shape, const Parameters& parameters)
{
    Answer answer;
    answer.kind = ShapeKindPolyline;
    TakeVertices(shape, answer);
    answer.name = PolylineName(answer.points.size());
    answer.closed = shape.closed;
    answer.score = int16_t(shape.errorMark * 8);
    if (parameters.regularise) {
        RegularisePolygon(answer);
        for (size_t i = 0; i < shape.vertices.size() && i < answer.points.size(); ++i)
            shape.vertices[i].at = answer.points[i];
    }
    answer.MeasureSize();
    return answer;
}

Answer ArrowAnswer(const Shape& shape)
{
    Answer answer;
    answer.kind = shape.kind == ShapeKindArrow2 ? ShapeKindArrow2 : ShapeKindArrow1;
    answer.name = answer.kind == ShapeKindArrow2 ? "ARR2" : "ARR1";
    TakeVertices(shape, answer);
    answer.score = shape.errorMark;
    answer.MeasureSize();
    return answer;
}

void UnitDirection(int64_t vx, int64_t vy, int64_t a, int16_t& c, int16_t& d)
{
    if (a <= 0)
        a = 1;
    const int64_t cx = std::clamp<int64_t>(vx * 1024 / a, -1024, 1024);
    const int64_t cy = std::clamp<int64_t>(vy * 1024 / a, -1024, 1024);
    int64_t cosine = cx, sine = cy;
    // The smaller component (the cosine on a tie) follows from the larger,
    // keeping its sign; 0 counts as negative.
    if (std::llabs(cx) <= std::llabs(cy))
        cosine = (cx > 0 ? 1 : -1) * Isqrt(1048576 - cy * cy);
    else
        sine = (cy > 0 ? 1 : -1) * Isqrt(1048576 - cx * cx);
    c = int16_t(cosine);
    d = int16_t(sine);
}

namespace {

// The corner value at p between a and b, in the wrapping unsigned 32-bit
// arithmetic that stored outlines were classified with.
int16_t CornerValue(ShapePoint a, ShapePoint p, ShapePoint b)
{
    const uint32_t dot = uint32_t(int32_t(a.x) - p.x) * uint32_t(int32_t(b.x) - p.x) +
                         uint32_t(int32_t(a.y) - p.y) * uint32_t(int32_t(b.y) - p.y);
    const uint32_t l1 = std::max<uint32_t>(dist(a, p), 1);
    const uint32_t l2 = std::max<uint32_t>(dist(b, p), 1);
    uint32_t t = 2048u + dot;
    t = (t * 1024u) / l1;
    t = (t * 1024u) / l2;
    return int16_t(uint16_t(t & 0xFFFFu));
}

bool LooksLikePolyline(const std::vector<ShapePoint>& p)
{
    const size_t n = p.size();
    if (n <= 2)
        return true;
    int64_t sum = 0;
    for (size_t i = 1; i + 1 < n; ++i)
        sum += CornerValue(p[i - 1], p[i], p[i + 1]);
    return sum / int64_t(n - 2) <= 900;
}

uint16_t OutlineKind(const std::vector<ShapePoint>& p, bool closed)
{
    const size_t n = p.size();
    if (n == 1)
        return ShapeKindPoint;
    if (n == 4)
        return closed ? ShapeKindTriangle : ShapeKindPolyline;
    if (n == 5) {
        const int64_t c1 = Cross(p[1].x - p[0].x, p[1].y - p[0].y, p[3].x - p[2].x, p[3].y - p[2].y);
        const int64_t c2 = Cross(p[2].x - p[1].x, p[2].y - p[1].y, p[4].x - p[3].x, p[4].y - p[3].y);
        if (std::llabs(c1) < 8 && std::llabs(c2) < 8)
            return ShapeKindParallelogram;
        if (Near(p[1], p[3]) || Near(p[1], p[4]))
            return ShapeKindArrow1;
    }
    if (n == 8) {
        const bool tail = Near(p[4], p[6]) || Near(p[4], p[7]);
        if ((Near(p[1], p[3]) && tail) || (Near(p[0], p[3]) && tail))
            return ShapeKindArrow2;
    }
    if (n == 33)
        return closed ? ShapeKindEllipse : ShapeKindCurve;
    if (n > 32)
        return ShapeKindCurve;
    return LooksLikePolyline(p) ? ShapeKindPolyline : ShapeKindCurve;
}

// Centre, radii and direction of a 33-point outline; a circle, an ellipse,
// or (too flat, or a point on the centre) a curve.
void ClassifyEllipse(Answer& answer)
{
    const std::vector<ShapePoint>& p = answer.points;
    const int64_t m = int64_t(p.size()) - 1;
    int64_t sx = 0, sy = 0;
    for (int64_t i = 0; i < m; ++i) {
        sx += p[size_t(i)].x;
        sy += p[size_t(i)].y;
    }
    const ShapePoint centre{Clamp16((sx + 1) / m + 1), Clamp16((sy + 1) / m + 1)};
    int64_t largest = 0, smallest = INT64_MAX;
    for (int64_t i = 0; i < m; ++i) {
        const int64_t d = SquaredDistance(p[size_t(i)], centre);
        largest = std::max(largest, d);
        smallest = std::min(smallest, d);
    }
    const int64_t a = Isqrt(largest), b = Isqrt(smallest);
    if (a + b > 0 && (a - b) * 1024 / (a + b) < 150) {
        answer.name = "ELLI_c";
        answer.extra = {centre.x, centre.y, Clamp16((a + b) / 2)};
        return;
    }
    // A point on the centre (b = 0) makes the outline no ellipse.
    if (b == 0 || a / b > 20) {
        answer.kind = ShapeKindCurve;
        answer.name = "CURV";
        return;
    }
    answer.name = "ELLI";
    int16_t c = 0, d = 0;
    UnitDirection(int64_t(p.back().x) - centre.x, int64_t(p.back().y) - centre.y, a, c, d);
    answer.extra = {centre.x, centre.y, Clamp16(a), Clamp16(b), c, d};
}

}  // namespace

bool OutlineAnswer(const std::vector<ShapePoint>& points, Answer& answer)
{
    if (points.empty())
        return false;
    const size_t n = points.size();
    const bool closed = Near(points.front(), points.back());
    answer.kind = OutlineKind(points, closed);
    answer.points = points;
    answer.score = 0;
    answer.closed = closed ? 1 : 0;
    answer.fresh = 1;
    const auto near = [&](size_t i, size_t j) { return Near(points[i], points[j]); };
    switch (answer.kind) {
    case ShapeKindTriangle:
        answer.name = "TRIG";
        break;
    case ShapeKindParallelogram:
        answer.name = "PARA";
        break;
    case ShapeKindPoint:
        answer.name = "PONT";
        break;
    case ShapeKindCurve:
        answer.name = "CURV";
        break;
    case ShapeKindPolyline:
        answer.name = PolylineName(n);
        break;
    case ShapeKindArrow1:
        answer.name = near(1, 3) ? "ARR1_1" : "ARR1_2";
        break;
    case ShapeKindArrow2:
        answer.name = near(1, 3) ? (near(4, 6) ? "ARR2_11" : "ARR2_12") : (near(4, 6) ? "ARR2_21" : "ARR2_22");
        break;
    case ShapeKindEllipse:
        ClassifyEllipse(answer);
        break;
    default:
        return false;
    }
    return true;
}

}  // namespace vellshape
