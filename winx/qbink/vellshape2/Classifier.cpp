#include "qbink/vellshape2/Classifier.h"

#include "qbink/vellshape2/Answers.h"
#include "qbink/vellshape2/FixedPoint.h"
#include "qbink/vellshape2/Measures.h"
#include "qbink/vellshape2/Regulariser.h"

#include <algorithm>
#include <cstdlib>

namespace vellshape {

std::vector<ShapeTemplate> MakeTemplates()
{
    std::vector<ShapeTemplate> templates;
    templates.push_back({ShapeKindTriangle, "TRIG", {{512, -298}, {0, 585}, {-512, -298}}, 100});
    templates.push_back({ShapeKindParallelogram, "PARA", {{512, 512}, {-512, 512}, {-512, -512}, {512, -512}}, 156});
    templates.push_back({ShapeKindEllipse, "ELLI", {std::begin(kEllipseTemplate), std::end(kEllipseTemplate)}, 188});
    return templates;
}

bool CurveClosure(Shape& shape, const Parameters& parameters)
{
    const PointArray& array = shape.array;
    const int32_t n = array.Count();
    if (n < 3 || shape.vertices.size() < 2)
        return false;
    const int32_t k = std::min(n / 3, 16);
    const int64_t whole = array.TotalLength() >> 10;
    int64_t best = INT64_MAX;
    int32_t bestI = 0, bestJ = n - 1;
    for (int32_t i = 0; i < k; ++i) {
        for (int32_t j = n - 1; j >= n - k; --j) {
            int64_t gap = OctagonalDistance(array.points[size_t(i)], array.points[size_t(j)]);
            if (int64_t((array.lengths[size_t(j)] - array.lengths[size_t(i)]) >> 10) < whole / 4 + whole / 2)
                gap *= 1024;
            if (gap < best) {
                best = gap;
                bestI = i;
                bestJ = j;
            }
        }
    }
    const int64_t size = std::max(shape.Size(), 1);
    if (best > 4 * parameters.closureGap || (best > 10 && best * 128 / size > 30))
        return false;
    if (bestI > shape.vertices.front().index) {
        shape.TrimKeepEnd(bestI);
        bestJ -= bestI;
    }
    if (bestJ < shape.vertices.back().index)
        shape.TrimKeepStart(bestJ);
    shape.vertices.back().at = shape.vertices.front().at;
    shape.closed = 1;
    return true;
}

bool PolygonClosure(Shape& shape, const Parameters& parameters)
{
    const std::vector<Vertex>& v = shape.vertices;
    if (shape.StrokeCount() >= kMaxStrokes || v.size() < 4)
        return false;
    const size_t last = v.size() - 1;
    Crossing crossing;
    if (!CrossLines(v[1].at, v[0].at, v[last - 1].at, v[last].at, crossing))
        return false;
    const int32_t c = SegmentCosine(v[1].at, v[0].at, v[last - 1].at, v[last].at);
    if (c > -990) {
        if (crossing.t1 < 0 || crossing.t2 < 0)
            return false;
        if (std::abs(c) <= 255) {
            const int64_t size = std::max(shape.Size(), 1);
            if (SquaredDistance(v[0].at, v[last].at) * 1024 / (size * size) > 256)
                return false;
        } else if (crossing.t1 < 600 || crossing.t1 > 1374 || crossing.t2 < 600 || crossing.t2 > 1374) {
            return false;
        }
    }
    return CurveClosure(shape, parameters);
}

namespace {

// A copy of a shape brought to a common scale: as large as its size spans
// 1024 units, centred on the mean of its vertices.
struct Normalised {
    Shape copy;
    int64_t size = 1;
    ShapePoint centre{};
};

int64_t NormaliseValue(int64_t v, int64_t c, int64_t z)
{
    return (v * 1024 - c) / z;
}

Normalised Normalise(const Shape& shape)
{
    Normalised n{shape, std::max<int64_t>(shape.Size(), 1), {}};
    std::vector<Vertex>& vertices = n.copy.vertices;
    const int64_t count = int64_t(vertices.size()) - 1;
    int64_t sx = 0, sy = 0;
    for (int64_t i = 0; i < count; ++i) {
        sx += vertices[size_t(i)].at.x;
        sy += vertices[size_t(i)].at.y;
    }
    const int64_t cx = count > 0 ? sx * 1024 / count : 0, cy = count > 0 ? sy * 1024 / count : 0;
    n.centre = ShapePoint{Clamp16(cx >> 10), Clamp16(cy >> 10)};
    const int64_t z = n.size;
    for (Vertex& v : vertices) {
        v.at = ShapePoint{Clamp16(NormaliseValue(v.at.x, cx, z)), Clamp16(NormaliseValue(v.at.y, cy, z))};
        v.inLength = uint32_t((v.inLength / z) << 10);
        v.outLength = uint32_t((v.outLength / z) << 10);
    }
    PointArray& array = n.copy.array;
    for (ShapePoint& p : array.points)
        p = ShapePoint{Clamp16(NormaliseValue(p.x, cx, z)), Clamp16(NormaliseValue(p.y, cy, z))};
    array.RecomputeBox();
    array.area = uint32_t(std::max<int64_t>(((int64_t(array.area) / z) * 1024 / z) * 1024, 1));
    return n;
}

ShapePoint MapBack(ShapePoint p, const Normalised& n)
{
    return ShapePoint{Clamp16(((int64_t(p.x) * n.size) >> 10) + n.centre.x),
                      Clamp16(((int64_t(p.y) * n.size) >> 10) + n.centre.y)};
}

struct Fit {
    bool ok = false;
    int64_t error = 9999;
    int64_t areaDeviation = 0;
};

// Fits the template by a linear map and stores the fitted positions in the
// copy's vertices.
Fit FitTemplate(Shape& copy, const std::vector<ShapePoint>& t)
{
    Fit fit;
    const size_t m = t.size();
    std::vector<Vertex>& s = copy.vertices;
    if (s.size() != m + 1)
        return fit;
    int64_t txx = 0, txy = 0, tyy = 0, sxtx = 0, sxty = 0, sytx = 0, syty = 0;
    for (size_t i = 0; i < m; ++i) {
        txx += int64_t(t[i].x) * t[i].x;
        txy += int64_t(t[i].x) * t[i].y;
        tyy += int64_t(t[i].y) * t[i].y;
        sxtx += int64_t(s[i].at.x) * t[i].x;
        sxty += int64_t(s[i].at.x) * t[i].y;
        sytx += int64_t(s[i].at.y) * t[i].x;
        syty += int64_t(s[i].at.y) * t[i].y;
    }
    const int64_t det = txx * tyy - txy * txy;
    if (det == 0)
        return fit;
    const int64_t a11 = (sxtx * tyy - sxty * txy) * 1024 / det, a12 = (sxty * txx - sxtx * txy) * 1024 / det;
    const int64_t a21 = (sytx * tyy - syty * txy) * 1024 / det, a22 = (syty * txx - sytx * txy) * 1024 / det;
    int64_t squares = 0;
    for (size_t i = 0; i < m; ++i) {
        s[i].fitted = ShapePoint{Clamp16((a11 * t[i].x + a12 * t[i].y) >> 10), Clamp16((a21 * t[i].x + a22 * t[i].y) >> 10)};
        squares += SquaredDistance(s[i].at, s[i].fitted);
    }
    s[m].fitted = s[0].fitted;
    fit.ok = true;
    fit.error = Isqrt(squares / int64_t(m));
    const ShapePoint c = copy.array.box.Centre();
    int64_t f = 0;
    for (size_t i = 0; i < m; ++i) {
        const ShapePoint a = s[i].fitted, b = s[(i + 1) % m].fitted;
        f += std::llabs(Cross(int64_t(a.x) - c.x, int64_t(a.y) - c.y, int64_t(b.x) - c.x, int64_t(b.y) - c.y));
    }
    fit.areaDeviation = std::llabs(1024 - (f / 2) * 1024 / std::max<int64_t>(copy.array.area, 1));
    return fit;
}

// The largest mean deviation of the copy's points from a fitted segment.
int64_t FittedDeviation(const Shape& copy)
{
    int64_t largest = 0;
    const std::vector<Vertex>& v = copy.vertices;
    for (size_t i = 0; i + 1 < v.size(); ++i) {
        const int32_t from = v[i].index, to = v[i + 1].index;
        if (from < 0 || to <= from || to >= copy.array.Count())
            continue;
        const Deviation d = DeviationFrom(copy.array.points, from, to, v[i].fitted, v[i + 1].fitted);
        largest = std::max(largest, d.mean >> 10);
    }
    return largest;
}

// Removes the straightest vertices until m remain; returns the penalty.
int64_t ReduceVertices(Shape& copy, size_t m)
{
    int64_t penalty = 0;
    std::vector<Vertex>& v = copy.vertices;
    while (v.size() > m) {
        int best = -1;
        for (size_t i = 0; i + 1 < v.size(); ++i) {
            if (v[i].angle == 2048)
                continue;
            if (best < 0 || v[i].angle <= v[size_t(best)].angle)
                best = int(i);
        }
        if (best < 0)
            break;
        if (v[size_t(best)].score < 50)
            penalty += (v[size_t(best)].angle + 1024) / 4;
        copy.RemoveVertex(size_t(best));
    }
    return penalty;
}

// Replaces the vertices by m evenly spaced along the points.
void Resample(Shape& copy, size_t m)
{
    const PointArray& array = copy.array;
    std::vector<Vertex> vertices;
    if (array.points.empty() || m < 2)
        return;
    vertices.push_back(copy.MakeVertex(0));
    const int64_t step = int64_t(array.TotalLength()) / int64_t(m - 1);
    size_t i = 1;
    for (size_t k = 1; k + 1 < m; ++k) {
        const int64_t arc = step * int64_t(k);
        while (i < array.points.size() && array.lengths[i] < arc)
            ++i;
        if (i >= array.points.size())
            break;
        const int64_t f = ScaledDiv(arc - array.lengths[i - 1], int64_t(array.lengths[i]) - array.lengths[i - 1]);
        const ShapePoint a = array.points[i - 1], b = array.points[i];
        Vertex v;
        v.at = ShapePoint{Clamp16((a.x * (1024 - f) + b.x * f) >> 10), Clamp16((a.y * (1024 - f) + b.y * f) >> 10)};
        v.index = int32_t(i);
        v.arc = uint32_t(arc);
        vertices.push_back(v);
    }
    vertices.push_back(copy.MakeVertex(array.Count() - 1));
    for (size_t k = 0; k + 1 < vertices.size(); ++k)
        vertices[k].outLength = vertices[k + 1].inLength = dist(vertices[k].at, vertices[k + 1].at);
    copy.vertices = std::move(vertices);
}

// Removes inward corners; false when a notch is too deep for any template.
bool RemoveConcavities(Shape& copy, int32_t orientation)
{
    std::vector<Vertex>& v = copy.vertices;
    const int64_t size = copy.Size();
    bool restart = true;
    while (restart && v.size() >= 5) {
        restart = false;
        for (size_t i = 1; i < v.size(); ++i) {
            const ShapePoint prev = v[i - 1].at, at = v[i].at;
            const ShapePoint next = i + 1 < v.size() ? v[i + 1].at : v[1].at;
            const int64_t cross = Cross(int64_t(at.x) - prev.x, int64_t(at.y) - prev.y, int64_t(next.x) - at.x,
                                        int64_t(next.y) - at.y);
            if (!(orientation == 1 ? cross < 0 : cross > 0))
                continue;
            const int64_t l1 = dist(at, prev), l2 = dist(at, next);
            int64_t notch = 0;
            if (l1 >= 3072 && l2 >= 3072 && size > 0) {
                const int64_t c = CosineAt(at, prev, next, uint32_t(l1), uint32_t(l2));
                notch = ScaledDiv(((l1 + l2) >> 5) * ((c + 1024) >> 5), size * 1024) / 2;
            }
            if (notch >= 68)
                return false;
            copy.RemoveVertex(i);
            restart = true;
            break;
        }
    }
    return true;
}

// The ellipse parameters of a fitted outline (n points, the last repeating
// the first) about its normalisation centre.
std::vector<int16_t> EllipseParameters(const std::vector<ShapePoint>& points, ShapePoint centre)
{
    const size_t half = (points.size() - 1) / 2;
    int64_t largest = -1, smallest = INT64_MAX;
    ShapePoint farthest = centre;
    for (size_t i = 0; i < half; ++i) {
        const int64_t d = Isqrt(SquaredDistance(points[i], centre));
        if (d > largest) {
            largest = d;
            farthest = points[i];
        }
        smallest = std::min(smallest, d);
    }
    const int64_t a = std::max<int64_t>(largest, 1), b = std::max<int64_t>(smallest, 1);
    int16_t c = 0, d = 0;
    UnitDirection(int64_t(farthest.x) - centre.x, int64_t(farthest.y) - centre.y, a, c, d);
    return {centre.x, centre.y, Clamp16(a), Clamp16(b), c, d};
}

Answer TemplateAnswer(const Shape& shape, const Normalised& n, const ShapeTemplate& shapeTemplate, int64_t score,
                      const Parameters& parameters)
{
    Answer answer;
    answer.kind = shapeTemplate.kind;
    answer.name = shapeTemplate.name;
    answer.closed = 1;
    answer.score = Clamp16(score);
    for (const Vertex& v : n.copy.vertices) {
        answer.points.push_back(MapBack(v.fitted, n));
        answer.secondPoints.push_back(MapBack(v.at, n));
        answer.indexes.push_back(uint16_t(v.index));
    }
    answer.orientation = shape.orientation;
    answer.align = shape.align;
    if (answer.kind == ShapeKindEllipse) {
        answer.extra = EllipseParameters(answer.points, n.centre);
        if (parameters.regularise)
            RegulariseEllipse(answer);
    } else if (answer.kind == ShapeKindParallelogram) {
        RegulariseParallelogram(answer);
    } else if (parameters.regularise) {
        RegulariseTriangle(answer);
    }
    answer.MeasureSize();
    return answer;
}

bool SegmentsCross(const std::vector<Vertex>& v)
{
    const size_t segments = v.size() - 1;
    for (size_t i = 0; i < segments; ++i) {
        for (size_t j = i + 2; j < segments; ++j) {
            if (i == 0 && j == segments - 1)
                continue;
            Crossing c;
            if (CrossLines(v[i].at, v[i + 1].at, v[j].at, v[j + 1].at, c) && c.t1 >= 2 && c.t1 <= 1023 &&
                c.t2 >= 2 && c.t2 <= 1023)
                return true;
        }
    }
    return false;
}

}  // namespace

int32_t MatchTemplates(Shape& shape, const Parameters& parameters, const std::vector<ShapeTemplate>& templates)
{
    if (shape.StrokeCount() >= 5)
        return 0;
    std::vector<Vertex>& v = shape.vertices;
    if (v.size() >= 5 && SegmentsCross(v))
        return 0;
    if (v.size() >= 5) {
        const size_t last = v.size() - 1;
        if (SquaredDistance(v[0].at, v[last].at) <= SquaredDistance(v[1].at, v[last - 1].at) &&
            std::abs(1024 - SegmentCosine(v[0].at, v[1].at, v[last - 1].at, v[last].at)) <= 64) {
            v[last].at = v[1].at;
            v[last].index = v[1].index;
            shape.RemoveVertex(0);
        }
    }
    if (v.size() < 3)
        return 0;
    int64_t bestScore = INT64_MAX;
    int32_t bestKind = 0;
    for (const ShapeTemplate& shapeTemplate : templates) {
        Shape copy = shape;
        if (!RemoveConcavities(copy, shape.orientation))
            return 0;
        int64_t penalty = 0;
        const int64_t curviness = shape.curviness, limit = parameters.curveLimit;
        if (shapeTemplate.kind == ShapeKindTriangle) {
            if (shape.StrokeCount() > 3)
                continue;
            penalty = 2 * (curviness - limit) + ReduceVertices(copy, 4);
        } else if (shapeTemplate.kind == ShapeKindParallelogram) {
            if (shape.StrokeCount() > 4)
                continue;
            penalty = curviness - limit + ReduceVertices(copy, 5);
        } else {
            if (shape.StrokeCount() != 1 || shape.vertices.size() < 4)
                continue;
            Resample(copy, 33);
            penalty = 8 * (limit - curviness);
            for (size_t i = 1; i + 1 < shape.vertices.size(); ++i)
                if (shape.vertices[i].score < 16)
                    penalty += 16 - shape.vertices[i].score;
        }
        penalty = std::max<int64_t>(0, penalty);
        if (copy.vertices.size() != shapeTemplate.points.size() + 1)
            continue;
        Normalised n = Normalise(copy);
        const Fit fit = FitTemplate(n.copy, shapeTemplate.points);
        int64_t r = fit.ok ? fit.error : 9999;
        if (fit.areaDeviation > 300)
            r = r - 128 + fit.areaDeviation;
        const int64_t s = r + penalty;
        if (s >= 100)
            continue;
        const int64_t h = FittedDeviation(n.copy) / 2;
        if (s + h >= 230 || h >= shapeTemplate.halfDeviationLimit)
            continue;
        shape.AddAnswer(TemplateAnswer(shape, n, shapeTemplate, s + h, parameters));
        if (s + h < bestScore) {
            bestScore = s + h;
            bestKind = shapeTemplate.kind;
        }
    }
    if (bestKind != 0) {
        shape.RemoveFirstAnswer(ShapeKindPolyline);
        shape.RemoveFirstAnswer(ShapeKindCurve);
    }
    return bestKind;
}

int32_t OneStrokeEllipse(Shape& shape, const Parameters& parameters, const std::vector<ShapeTemplate>& templates)
{
    if (shape.StrokeCount() != 1 || templates.size() < 3)
        return 0;
    const ShapeTemplate& ellipse = templates[2];
    Shape copy = shape;
    Resample(copy, 33);
    if (copy.vertices.size() != 33)
        return 0;
    Normalised n = Normalise(copy);
    const Fit fit = FitTemplate(n.copy, ellipse.points);
    if (!fit.ok)
        return 0;
    const int64_t r = fit.error;
    const int64_t score = r + shape.sharpness / 2 + FittedDeviation(n.copy);
    if (!(r >= 0 && r < 64 && score < 175))
        return 0;
    shape.AddAnswer(TemplateAnswer(shape, n, ellipse, score, parameters));
    shape.RemoveFirstAnswer(ShapeKindCurve);
    return 3;
}

}  // namespace vellshape
