#include "qbink/vellshape2/Measures.h"

#include "qbink/vellshape2/FixedPoint.h"

#include <algorithm>
#include <cstdlib>

namespace vellshape {

namespace {

int64_t DistanceFromSegment(ShapePoint p, ShapePoint a, ShapePoint b, uint32_t chord)
{
    const int64_t bx = int64_t(b.x) - a.x, by = int64_t(b.y) - a.y;
    const int64_t px = int64_t(p.x) - a.x, py = int64_t(p.y) - a.y;
    const int64_t dot = px * bx + py * by;
    const int64_t length2 = bx * bx + by * by;
    if (length2 == 0 || chord == 0 || dot < 0 || dot > length2)
        return std::min(dist(p, a), dist(p, b));
    return std::llabs(Cross(bx, by, px, py)) * 1048576 / chord;
}

// The arc length between two point indexes.
uint32_t Arc(const PointArray& array, int32_t from, int32_t to)
{
    return array.lengths[size_t(std::max(from, to))] - array.lengths[size_t(std::min(from, to))];
}

}  // namespace

Deviation DeviationFrom(const std::vector<ShapePoint>& points, int32_t i, int32_t j, ShapePoint a, ShapePoint b)
{
    Deviation result;
    if (j - i + 1 < 2 || i < 0 || size_t(j) >= points.size())
        return result;
    result.valid = true;
    result.chord = dist(a, b);
    int64_t sum = 0;
    for (int32_t k = i; k <= j; ++k) {
        const int64_t d = DistanceFromSegment(points[size_t(k)], a, b, result.chord);
        sum += d;
        result.maximum = std::max(result.maximum, d);
    }
    result.mean = sum / (j - i + 1);
    return result;
}

Deviation DeviationOf(const std::vector<ShapePoint>& points, int32_t i, int32_t j)
{
    if (i < 0 || j < i || size_t(j) >= points.size())
        return {};
    return DeviationFrom(points, i, j, points[size_t(i)], points[size_t(j)]);
}

int32_t SegmentTest(const PointArray& array, int32_t i, int32_t j, uint32_t* chord)
{
    if (j - i + 1 < 2)
        return -1;
    const ShapePoint a = array.points[size_t(i)], b = array.points[size_t(j)];
    if (chord)
        *chord = dist(a, b);
    if (j - i + 1 == 2)
        return 0;
    if (a.x == b.x && a.y == b.y)
        return 100;
    return int32_t(DeviationOf(array.points, i, j).maximum >> 10);
}

int32_t Roughness(const PointArray& array, int32_t i, int32_t j)
{
    if (j <= i)
        return -1;
    const ShapePoint first = array.points[size_t(i)], last = array.points[size_t(j)];
    const int64_t dx = int64_t(last.x) - first.x, dy = int64_t(last.y) - first.y;
    const int64_t length = Isqrt(dx * dx + dy * dy);
    if (length == 0)
        return 0;
    const int64_t ux = dx * 1024 / length, uy = dy * 1024 / length;
    const int64_t hysteresis = std::max<int64_t>(3, 3072 / length);
    int64_t sumAlong = 0, sumAcross = 0, sumAlong2 = 0, sumProduct = 0, sumAcross2 = 0;
    int32_t reversals = 0, lastDirection = 0;
    int64_t reference = 0;
    for (int32_t k = i + 1; k <= j; ++k) {
        const int64_t x = int64_t(array.points[size_t(k)].x) - first.x;
        const int64_t y = int64_t(array.points[size_t(k)].y) - first.y;
        const int64_t along = (ux * x + uy * y) / length;
        const int64_t across = (ux * y - uy * x) / length;
        sumAlong += along;
        sumAcross += across;
        sumAlong2 += along * along;
        sumProduct += along * across;
        sumAcross2 += across * across;
        const int32_t direction = across >= reference ? 1 : -1;
        if (direction == lastDirection) {
            reference = across;
        } else if (std::llabs(across - reference) >= hysteresis) {
            ++reversals;
            lastDirection = direction;
            reference = across;
        }
    }
    const int64_t n = j - i + 1;
    const int64_t spread = sumAlong2 - (sumAlong / n) * sumAlong;
    if (spread == 0)
        return -1;
    const int64_t covariance = sumProduct - (sumAcross / n) * sumAlong;
    const int64_t slope = covariance * 1024 / spread;
    const int64_t meanAcross = sumAcross / n;
    const int64_t residual = sumAcross2 / n - ((covariance / n * slope) >> 10) - meanAcross * meanAcross;
    if (residual < 0)
        return -1;
    return int32_t(Isqrt(residual) * 3 / 7 + 2 * std::max(reversals - 3, 0));
}

CornerCandidate FindCorner(const PointArray& array, int32_t i, int32_t j)
{
    auto side = [&](int32_t a, int32_t b) -> int64_t {
        const int64_t arc = Arc(array, a, b);
        const int64_t squared = SquaredDistance(array.points[size_t(a)], array.points[size_t(b)]);
        if (squared == 0)
            return arc == 0 ? 1024 : 2147483648LL;
        return ((arc >> 5) * (arc >> 5)) / squared;
    };
    auto cost = [&](int32_t k) { return side(i, k) + side(k, j); };
    int32_t best = i;
    int64_t bestCost = cost(i);
    for (int32_t k = i + 2; k <= j; k += 2) {
        const int64_t c = cost(k);
        if (c < bestCost) {
            bestCost = c;
            best = k;
        }
    }
    const int32_t around = best;
    if (around > i + 1) {
        const int64_t c = cost(around - 1);
        if (c < bestCost) {
            bestCost = c;
            best = around - 1;
        }
    }
    if (around < j - 1) {
        const int64_t c = cost(around + 1);
        if (c < bestCost) {
            bestCost = c;
            best = around + 1;
        }
    }
    CornerCandidate candidate;
    candidate.straightness = bestCost > 2048 ? int32_t(std::min<int64_t>((bestCost - 2048) >> 5, 32767)) : 0;
    candidate.index = i + 1 < best && best < j - 1 ? best : (i + j) / 2;
    return candidate;
}

int32_t CornerStraightness(const PointArray& array, int32_t p, int32_t v, int32_t n)
{
    const int32_t smaller = std::min(v - p, n - v);
    if (smaller <= 0)
        return 0;
    const int32_t step = smaller >= 10 ? 2 : 1;
    int32_t ring[3] = {2000, 2000, 2000};
    bool longWalk = false;
    int32_t lastRing = -1;
    for (int32_t k = 0; k < 3; ++k) {
        const int32_t offset = (k + 1) * step;
        const int32_t before = v - offset, after = v + offset;
        if (before < 0 || after >= array.Count())
            break;
        if (k == 2 && (Arc(array, before, v) > Arc(array, p, v) / 4 || Arc(array, v, after) > Arc(array, v, n) / 4)) {
            longWalk = true;
            break;
        }
        const ShapePoint at = array.points[size_t(v)];
        const int32_t c = CosineAt(at, array.points[size_t(before)], array.points[size_t(after)],
                                   Arc(array, before, v), Arc(array, v, after));
        ring[k] = std::max(0, (12 - (c >> 3)) / 10);
        lastRing = k;
        if (offset >= smaller / 2)
            break;
    }
    if (lastRing == 0 && !longWalk)
        return ring[0];
    const int32_t m = std::min(ring[1], ring[2]);
    return std::min(m, (ring[0] + 1 + m) / 2);
}

FlatSharp FlatnessAt(const PointArray& array, int32_t p, int32_t v, int32_t n)
{
    int32_t d = std::min({v - p, n - v, 3, v, array.Count() - 1 - v});
    FlatSharp result;
    if (d <= 0)
        return result;
    const ShapePoint at = array.points[size_t(v)];
    int64_t sum = 0;
    for (int32_t j = 1; j <= d; ++j)
        sum -= CosineAt(at, array.points[size_t(v - j)], array.points[size_t(v + j)], Arc(array, v - j, v),
                        Arc(array, v, v + j));
    const int64_t mean = sum / d;
    if (mean <= 600)
        result.sharpness = int32_t((600 - mean) / 4);
    else
        result.flatness = int32_t((mean - 600) / 8);
    return result;
}

}  // namespace vellshape
