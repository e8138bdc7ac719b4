#include "qbink/vellshape2/VertexExtractor.h"

#include "qbink/vellshape2/FixedPoint.h"
#include "qbink/vellshape2/Measures.h"

#include <algorithm>
#include <cstdlib>

namespace vellshape {

void Parameters::SetStrokeTolerances(int32_t z)
{
    if (z < 32) {
        segmentTolerance = 5;
        splitTolerance = 5;
    } else if (z <= 128) {
        splitTolerance = int16_t(5 + (z - 32) * 7 / 96);
        segmentTolerance = int16_t(5 + (z - 32) * 5 / 96);
    } else {
        splitTolerance = 12;
        segmentTolerance = 10;
    }
}

int32_t RefinedSegmentValue(const PointArray& array, int32_t p, int32_t n)
{
    uint32_t chord = 0;
    int32_t q = SegmentTest(array, p, n, &chord);
    if (q > 0 && chord > 1024)
        q = int32_t(int64_t(q) * 256 / (chord >> 10));
    return q;
}

namespace {

struct SplitVertex {
    int32_t index;
    int16_t score;
};

void Split(const PointArray& array, const Parameters& parameters, int32_t i, int32_t j,
           std::vector<SplitVertex>& out)
{
    uint32_t chord = 0;
    const int32_t d = SegmentTest(array, i, j, &chord);
    if (d < 0)
        return;
    const uint32_t arc = array.lengths[size_t(j)] - array.lengths[size_t(i)];
    const uint32_t ratio = arc / ((chord >> 10) + 1);
    if (d < parameters.segmentTolerance && ratio < 1500)
        return;
    const CornerCandidate corner = FindCorner(array, i, j);
    const int32_t k = corner.index;
    if (i < k && k < j) {
        const int64_t left = DeviationOf(array.points, i, k).mean >> 10;
        const int64_t right = DeviationOf(array.points, k, j).mean >> 10;
        if (left + right + corner.straightness < parameters.splitTolerance) {
            out.push_back({k, int16_t(corner.straightness)});
            return;
        }
    }
    const int32_t middle = (i + j) / 2;
    if (middle <= i || middle >= j)
        return;
    Split(array, parameters, i, middle, out);
    out.push_back({middle, -1});
    Split(array, parameters, middle, j, out);
}

int64_t MaximumDeviation(const PointArray& array, int32_t i, int32_t j, bool& known)
{
    const Deviation d = DeviationOf(array.points, i, j);
    known = known && d.valid;
    return d.maximum;
}

void Refine(Shape& shape, const Parameters& parameters)
{
    const PointArray& array = shape.array;
    const int32_t limit = Ramp(5, 12, 6, 10, parameters.splitTolerance);
    for (size_t v = 1; v + 1 < shape.vertices.size();) {
        const int32_t p = shape.vertices[v - 1].index, n = shape.vertices[v + 1].index;
        const int32_t k = FindCorner(array, p, n).index;
        const bool moves = p < k && k < n;
        if (moves)
            shape.MoveVertex(v, k);
        const int32_t q = RefinedSegmentValue(array, p, n);
        const int32_t at = shape.vertices[v].index;
        bool known = true;
        const int64_t mPV = MaximumDeviation(array, p, at, known);
        const int64_t mVN = MaximumDeviation(array, at, n, known);
        const int64_t mPN = MaximumDeviation(array, p, n, known);
        const int64_t e = mPN > 0 && known ? std::max<int64_t>(5, 12 - 10 * std::max(mPV, mVN) / mPN) : 5;
        if (q < 0 || (q + e - 6) / 2 < limit) {
            shape.RemoveVertex(v);
            v = 1;
            continue;
        }
        if (moves) {
            shape.vertices[v].score = int16_t(std::min(q, 32767));
            shape.Link(v - 1);
            shape.Link(v);
        }
        ++v;
    }
}

void RemoveShortEdges(Shape& shape, const Parameters& parameters)
{
    const int32_t z = shape.Size();
    if (z < 32)
        return;
    while (shape.vertices.size() >= 3) {
        bool changed = false;
        for (size_t v = 0; v + 1 < shape.vertices.size(); ++v) {
            const Vertex& vertex = shape.vertices[v];
            const int64_t l = vertex.outLength ? vertex.outLength : dist(vertex.at, shape.vertices[v + 1].at);
            if (!(l > 0 && l < 15001 && l / z < parameters.shortEdgeRatio))
                continue;
            if (v + 2 == shape.vertices.size()) {
                shape.RemoveVertex(v + 1);
            } else if (v == 0) {
                shape.RemoveVertex(0);
            } else {
                const int32_t from = shape.vertices[v - 1].index, to = shape.vertices[v + 2].index;
                const int32_t k = FindCorner(shape.array, from, to).index;
                if (k < from || k > to)
                    return;
                shape.RemoveVertex(v);
                shape.MoveVertex(v, k);
                shape.vertices[v].score = int16_t(std::min(RefinedSegmentValue(shape.array, from, to), 32767));
                shape.Link(v - 1);
                shape.Link(v);
            }
            changed = true;
            break;
        }
        if (!changed)
            return;
    }
}

void MeasureCurviness(Shape& shape)
{
    const PointArray& array = shape.array;
    std::vector<Vertex>& vertices = shape.vertices;
    if (vertices.size() < 3) {
        shape.curviness = int16_t(Roughness(array, vertices.front().index, vertices.back().index));
        shape.sharpness = 0;
        return;
    }
    int64_t sum = 0, sharpness = 0, previousRight = 0;
    for (size_t v = 1; v + 1 < vertices.size(); ++v) {
        Vertex& vertex = vertices[v];
        const int32_t p = vertices[v - 1].index, at = vertex.index, n = vertices[v + 1].index;
        vertex.angle = CosineAt(vertex.at, vertices[v - 1].at, vertices[v + 1].at, vertex.inLength, vertex.outLength);
        const FlatSharp fs = FlatnessAt(array, p, at, n);
        vertex.score = Clamp16(int64_t(vertex.score) + fs.flatness);
        sharpness = std::min<int64_t>(sharpness + fs.sharpness, 32767);
        const int64_t rL = v == 1 ? Roughness(array, p, at) : previousRight;
        const int64_t rR = Roughness(array, at, n);
        const int64_t wL = Ramp(25, 50, 66, 100, (array.lengths[size_t(at)] - array.lengths[size_t(p)]) >> 10);
        const int64_t wR = Ramp(25, 50, 66, 100, (array.lengths[size_t(n)] - array.lengths[size_t(at)]) >> 10);
        const int64_t a = wL * rL / 100, b = wR * rR / 100;
        previousRight = b;
        const int64_t m = std::max(a, b);
        const int64_t c = CornerStraightness(array, p, at, n);
        int64_t value;
        if (m > 4) {
            const int64_t q = (3 * m - 1) / 4;
            if (std::max(c - 2, q) <= std::min(c, m))
                value = std::min(c, m);
            else if (c - 2 > q)
                value = c - 2;
            else
                value = q;
        } else {
            value = m > c / 2 ? m : c / 2;
        }
        int64_t term = (5 + value) * (5 + value);
        if (term < 141)
            term = 140;
        sum += term;
    }
    // The mean is taken over the whole sum: a 16-bit sum would wrap
    // negative (or, saturated, be diluted by many vertices) and let a very
    // rough stroke pass for a polygon.
    shape.curviness = int16_t(std::min<int64_t>(Isqrt(sum / int64_t(vertices.size() - 2)), 32767));
    shape.sharpness = int16_t(sharpness);
}

}  // namespace

bool ExtractVertices(Shape& shape, const Parameters& parameters)
{
    shape.vertices.clear();
    shape.curviness = 0;
    shape.sharpness = 0;
    const PointArray& array = shape.array;
    if (array.points.empty()) {
        shape.errorMark = 100;
        return false;
    }
    shape.vertices.push_back(shape.MakeVertex(0));
    if (array.Count() == 1)
        return true;
    if (array.Count() < 3) {
        shape.vertices.push_back(shape.MakeVertex(array.Count() - 1));
        shape.Link(0);
        return true;
    }
    std::vector<SplitVertex> inner;
    Split(array, parameters, 0, array.Count() - 1, inner);
    for (const SplitVertex& s : inner) {
        Vertex v = shape.MakeVertex(s.index);
        v.score = s.score;
        shape.vertices.push_back(v);
    }
    shape.vertices.push_back(shape.MakeVertex(array.Count() - 1));
    for (size_t i = 0; i + 1 < shape.vertices.size(); ++i)
        shape.Link(i);
    if (shape.vertices.size() >= 3) {
        Refine(shape, parameters);
        RemoveShortEdges(shape, parameters);
        MeasureCurviness(shape);
    }
    return true;
}

void RemoveEndHooks(Shape& shape)
{
    std::vector<Vertex>& vertices = shape.vertices;
    if (vertices.size() < 3)
        return;
    {
        const Vertex& v = vertices[1];
        const int64_t a = v.inLength, b = v.outLength;
        if (a == 0 || (a < 128 && std::abs(v.angle) >= 1001 && ScaledDiv(b, a) >= 3073))
            shape.RemoveVertex(0);
    }
    if (vertices.size() < 3)
        return;
    const Vertex& v = vertices[vertices.size() - 2];
    const int64_t a = v.inLength, b = v.outLength;
    if (b == 0) {
        shape.RemoveVertex(vertices.size() - 1);
        return;
    }
    const int32_t r = Ramp(13500, 30000, 0, 100, b) + Ramp(3, 13, 100, 0, a / b);
    if (std::abs(v.angle) >= 1001 && r <= 108)
        shape.RemoveVertex(vertices.size() - 1);
}

void ComputeAreaAndOrientation(Shape& shape)
{
    const std::vector<Vertex>& vertices = shape.vertices;
    if (vertices.size() < 3)
        return;
    PointArray& array = shape.array;
    const ShapePoint c = array.box.Centre();
    int64_t sum = 0;
    for (size_t i = 0; i < vertices.size(); ++i) {
        const ShapePoint a = vertices[i == 0 ? vertices.size() - 1 : i - 1].at, b = vertices[i].at;
        sum += Cross(int64_t(a.x) - c.x, int64_t(a.y) - c.y, int64_t(b.x) - c.x, int64_t(b.y) - c.y);
    }
    shape.orientation = sum > 0 ? 1 : 0;
    int64_t area = 0;
    const std::vector<ShapePoint>& points = array.points;
    for (size_t i = 0; i < points.size(); ++i) {
        const ShapePoint a = points[i == 0 ? points.size() - 1 : i - 1], b = points[i];
        area += std::llabs(Cross(int64_t(a.x) - c.x, int64_t(a.y) - c.y, int64_t(b.x) - c.x, int64_t(b.y) - c.y));
    }
    array.area = uint32_t(std::min<int64_t>(area / 2, UINT32_MAX));
}

}  // namespace vellshape
