#include "qbink/vellshape2/Joiner.h"

#include "qbink/vellshape2/FixedPoint.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace vellshape {

namespace {

// Limits of the arrow tests (1/1024 units and cosines x 1024).
constexpr int32_t kMinArmCosine = 128;
constexpr int64_t kMaxArmLengthDifference = 32000;
constexpr int32_t kMaxArmCosineDifference = 512;
constexpr int64_t kMaxApexGap = 46000;

struct Arms {
    int64_t length = 0;  // A
    int32_t cosine = 0;  // c
};

int64_t SideOf(ShapePoint a, ShapePoint b, ShapePoint p)
{
    const int64_t c = Cross(int64_t(b.x) - a.x, int64_t(b.y) - a.y, int64_t(p.x) - a.x, int64_t(p.y) - a.y);
    return c > 0 ? 1 : c < 0 ? -1 : 0;
}

bool OppositeSides(ShapePoint a, ShapePoint b, ShapePoint e1, ShapePoint e2)
{
    return SideOf(a, b, e1) * SideOf(a, b, e2) < 0;
}

std::optional<Arms> ArmTest(ShapePoint q, ShapePoint p, ShapePoint e1, ShapePoint e2, bool differenceLimits = true)
{
    const uint32_t shaft = dist(p, q);
    int32_t c[2];
    int64_t s[2], l[2];
    const ShapePoint ends[2] = {e1, e2};
    for (int i = 0; i < 2; ++i) {
        l[i] = dist(ends[i], q);
        c[i] = CosineAt(q, p, ends[i], shaft, uint32_t(l[i]));
        const int64_t divisor = int64_t(shaft >> 5) * (l[i] >> 5);
        const int64_t cross = Cross(int64_t(p.x) - q.x, int64_t(p.y) - q.y, int64_t(ends[i].x) - q.x,
                                    int64_t(ends[i].y) - q.y);
        s[i] = divisor == 0 ? 0 : cross * 1048576 / divisor;
    }
    if (c[0] < kMinArmCosine || c[1] < kMinArmCosine || s[0] * s[1] > 0)
        return std::nullopt;
    if (differenceLimits &&
        (std::llabs(l[0] - l[1]) > kMaxArmLengthDifference || std::abs(c[0] - c[1]) > kMaxArmCosineDifference))
        return std::nullopt;
    return Arms{(l[0] + l[1]) / 2, (c[0] + c[1]) / 2};
}

bool NearApex(ShapePoint x, ShapePoint q, int64_t shaftLength, int64_t limit)
{
    const int64_t gap = dist(x, q);
    return shaftLength > 0 && gap <= kMaxApexGap && ScaledDiv(gap, shaftLength) <= limit;
}

// The two arm ends of a head with apex q on the shaft from p.
void Arrowhead(ShapePoint p, ShapePoint q, const Arms& arms, ShapePoint& h1, ShapePoint& h2)
{
    const int64_t length = std::max<int64_t>(dist(p, q), 1);
    const int64_t c = arms.cosine, s = Isqrt(1048576 - int64_t(c) * c);
    const int64_t bx = (int64_t(p.x) - q.x) * arms.length / length, by = (int64_t(p.y) - q.y) * arms.length / length;
    h1 = ShapePoint{Clamp16(q.x + ((bx * c - by * s) >> 10)), Clamp16(q.y + ((by * c + bx * s) >> 10))};
    h2 = ShapePoint{Clamp16(q.x + ((bx * c + by * s) >> 10)), Clamp16(q.y + ((by * c - bx * s) >> 10))};
}

Vertex At(ShapePoint p, int32_t index)
{
    Vertex v;
    v.at = p;
    v.index = index;
    return v;
}

void SetVertices(Shape& shape, std::vector<Vertex> vertices)
{
    for (size_t i = 0; i + 1 < vertices.size(); ++i) {
        vertices[i].outLength = vertices[i + 1].inLength = dist(vertices[i].at, vertices[i + 1].at);
        vertices[i].outDeviation = vertices[i + 1].inDeviation = 0;
    }
    shape.vertices = std::move(vertices);
}

// The vertices of a one-headed arrow: the shaft's earlier vertices, then
// p, q and the head in the order of the variant.
std::vector<Vertex> OneHeaded(const std::vector<Vertex>& earlier, const Vertex& p, const Vertex& q, const Arms& arms,
                              int variant, int32_t armIndex1, int32_t armIndex2)
{
    ShapePoint h1, h2;
    Arrowhead(p.at, q.at, arms, h1, h2);
    std::vector<Vertex> out = earlier;
    out.push_back(p);
    out.push_back(q);
    out.push_back(At(h1, armIndex1));
    if (variant == 1) {
        out.push_back(q);
        out.push_back(At(h2, armIndex2));
    } else {
        out.push_back(At(h2, armIndex2));
        out.push_back(q);
    }
    return out;
}

// Index shift of the newer shape's vertices once the pending shape's points
// are joined in front of it.
void JoinPoints(Shape& newer, const Shape& pending)
{
    std::vector<Vertex> own = newer.vertices;
    newer.JoinBehind(pending);
    newer.vertices = std::move(own);
    for (Vertex& v : newer.vertices)
        if (v.index >= 0)
            v.index += pending.array.Count();
}

bool HeadAtTail(Shape& n, const Shape& p)
{
    // P is a one-headed arrow whose shaft starts at its first vertex.
    const std::vector<Vertex>& pv = p.vertices;
    if (pv.size() < 2)
        return false;
    const int64_t shaft = dist(pv[0].at, pv[1].at);
    const std::vector<Vertex> nv = n.vertices;
    auto build = [&](size_t apex, size_t arm1, size_t arm2, int variant) {
        if (!NearApex(nv[apex].at, pv[0].at, shaft, 220) || !OppositeSides(pv[1].at, pv[0].at, nv[arm1].at, nv[arm2].at))
            return false;
        const std::optional<Arms> arms = ArmTest(nv[apex].at, pv[1].at, nv[arm1].at, nv[arm2].at);
        if (!arms)
            return false;
        ShapePoint h1, h2;
        Arrowhead(pv[1].at, pv[0].at, *arms, h1, h2);
        const int32_t shift = p.array.Count();
        const auto shifted = [&](int32_t index) { return index >= 0 ? index + shift : -1; };
        const Vertex s = pv[0];
        const Vertex arm1End = At(h1, shifted(nv[arm1].index)), arm2End = At(h2, shifted(nv[arm2].index));
        std::vector<Vertex> out;
        if (variant == 1)
            out = {arm1End, s, arm2End, s};
        else
            out = {s, arm1End, arm2End, s};
        out.insert(out.end(), pv.begin() + 1, pv.end());
        JoinPoints(n, p);
        SetVertices(n, std::move(out));
        n.kind = ShapeKindArrow2;
        return true;
    };
    if (nv.size() == 3)
        return build(1, 0, 2, 1);
    if (nv.size() == 4)
        for (size_t apex = 0; apex < 3; ++apex)
            if (build(apex, (apex + 1) % 3, (apex + 2) % 3, 2))
                return true;
    return false;
}

bool SecondArm(Shape& n, Shape& p)
{
    if (n.vertices.size() != 2 || p.vertices.size() < 3)
        return false;
    const std::vector<Vertex>& pv0 = p.vertices;
    if (dist(pv0[0].at, pv0[1].at) < dist(pv0[pv0.size() - 2].at, pv0.back().at))
        p.Reverse();
    const std::vector<Vertex>& pv = p.vertices;
    const size_t last = pv.size() - 1;
    const ShapePoint apex = pv[last - 1].at, shaftPoint = pv[last - 2].at;
    const int64_t arm1 = dist(apex, pv[last].at);
    const bool firstNearer = dist(n.vertices[0].at, apex) <= dist(n.vertices[1].at, apex);
    const Vertex nearEnd = firstNearer ? n.vertices[0] : n.vertices[1];
    const Vertex farEnd = firstNearer ? n.vertices[1] : n.vertices[0];
    const int64_t arm2 = dist(nearEnd.at, farEnd.at);
    const int64_t shaft = dist(shaftPoint, apex);
    if (std::llabs(arm1 - arm2) * 1024 > 256 * (arm1 + arm2) || arm1 * 1024 > 600 * shaft || arm2 * 1024 > 600 * shaft)
        return false;
    if (!NearApex(nearEnd.at, apex, shaft, 220))
        return false;
    const std::optional<Arms> arms = ArmTest(apex, shaftPoint, pv[last].at, farEnd.at, false);
    if (!arms)
        return false;
    const std::vector<Vertex> earlier(pv.begin(), pv.begin() + std::ptrdiff_t(last - 2));
    const int32_t farIndex = farEnd.index >= 0 ? farEnd.index + p.array.Count() : -1;
    std::vector<Vertex> out = OneHeaded(earlier, pv[last - 2], pv[last - 1], *arms, 1, pv[last].index, farIndex);
    JoinPoints(n, p);
    SetVertices(n, std::move(out));
    n.kind = ShapeKindArrow1;
    return true;
}

bool HeadAtEnd(Shape& n, Shape& p)
{
    const size_t count = n.vertices.size();
    if ((count != 3 && count != 4) || p.vertices.size() < 2)
        return false;
    const int64_t span = dist(p.vertices.front().at, p.vertices.back().at);
    const std::vector<Vertex> nv = n.vertices;
    auto build = [&](size_t apex, size_t arm1, size_t arm2) {
        const ShapePoint q = nv[apex].at;
        const int64_t limit = count == 3 ? 200 : 220;
        const bool nearStart = NearApex(q, p.vertices.front().at, span, limit);
        const bool nearEnd = NearApex(q, p.vertices.back().at, span, limit);
        if (!nearStart && !nearEnd)
            return false;
        Shape shaft = p;
        if (nearStart && (!nearEnd || dist(q, p.vertices.front().at) < dist(q, p.vertices.back().at)))
            shaft.Reverse();
        const std::vector<Vertex>& sv = shaft.vertices;
        const size_t last = sv.size() - 1;
        if (count == 3 && !OppositeSides(sv[last - 1].at, sv[last].at, nv[arm1].at, nv[arm2].at))
            return false;
        const std::optional<Arms> arms = ArmTest(q, sv[last - 1].at, nv[arm1].at, nv[arm2].at);
        if (!arms)
            return false;
        const int32_t shift = shaft.array.Count();
        const auto shifted = [&](int32_t index) { return index >= 0 ? index + shift : -1; };
        const std::vector<Vertex> earlier(sv.begin(), sv.begin() + std::ptrdiff_t(last - 1));
        std::vector<Vertex> out = OneHeaded(earlier, sv[last - 1], At(q, shifted(nv[apex].index)), *arms,
                                            count == 3 ? 1 : 2, shifted(nv[arm1].index), shifted(nv[arm2].index));
        p = std::move(shaft);
        JoinPoints(n, p);
        SetVertices(n, std::move(out));
        n.kind = ShapeKindArrow1;
        return true;
    };
    if (count == 3)
        return build(1, 0, 2);
    for (size_t apex = 0; apex < 3; ++apex) {
        const size_t arm1 = (apex + 1) % 3, arm2 = (apex + 2) % 3;
        if (!OppositeSides(p.vertices.front().at, p.vertices.back().at, nv[arm1].at, nv[arm2].at))
            return false;
        if (build(apex, arm1, arm2))
            return true;
    }
    return false;
}

bool ArrowComposition(Shape& n, Shape& p)
{
    if (p.kind == ShapeKindArrow1 && HeadAtTail(n, p))
        return true;
    if (SecondArm(n, p))
        return true;
    return HeadAtEnd(n, p);
}

// Joins P in front of N, removing the vertices either side of the joint
// vertex pair at P's last and N's first vertex.
void JoinAndDrop(Shape& n, const Shape& p, size_t dropBefore, size_t dropAfter)
{
    const size_t joint = p.vertices.size();
    n.JoinBehind(p);
    // Remove the later one first so the earlier index stays valid.
    n.RemoveVertex(joint + dropAfter);
    n.RemoveVertex(joint - 1 - dropBefore);
}

// Where point segment i of one shape crosses a line, within the segment.
bool SegmentCrossesLine(const PointArray& array, int32_t i, ShapePoint a, ShapePoint b, Crossing& crossing)
{
    Crossing c;
    if (!CrossLines(array.points[size_t(i)], array.points[size_t(i + 1)], a, b, c) || c.t1 < 0 || c.t1 > 1024)
        return false;
    crossing = c;
    return true;
}

void JoinThrough(Shape& n, Shape& p, ShapePoint x)
{
    p.AppendPoint(x);
    // P's vertex before the crossing and N's first vertex go.
    const size_t joint = p.vertices.size();
    n.JoinBehind(p);
    n.RemoveVertex(joint);
    n.RemoveVertex(joint - 2);
}

bool PlainJoin(Shape& n, Shape& p, const Parameters& parameters)
{
    if (n.vertices.size() < 2 || p.vertices.size() < 2)
        return false;
    const ShapePoint nFirst = n.vertices.front().at, nLast = n.vertices.back().at;
    const ShapePoint pFirst = p.vertices.front().at, pLast = p.vertices.back().at;
    const int32_t distances[4] = {CityBlock(nFirst, pFirst), CityBlock(nLast, pFirst), CityBlock(nFirst, pLast),
                                  CityBlock(nLast, pLast)};
    int pair = -1;
    int32_t best = parameters.joinDistance;
    for (int i = 0; i < 4; ++i) {
        if (distances[i] < best) {
            best = distances[i];
            pair = i;
        }
    }
    if (pair < 0)
        return false;
    if (pair == 0 || pair == 1)
        p.Reverse();
    if (pair == 1 || pair == 3)
        n.Reverse();
    const std::vector<Vertex>& pv = p.vertices;
    const std::vector<Vertex>& nv = n.vertices;
    const ShapePoint a = pv[pv.size() - 2].at, b = pv.back().at, c = nv[0].at, d = nv[1].at;
    const int32_t cosine = SegmentCosine(a, b, c, d);
    if (cosine >= 0 && 1024 - cosine < 16) {
        JoinAndDrop(n, p, 0, 0);
        return true;
    }
    Crossing x;
    if (!CrossLines(a, b, c, d, x))
        return false;
    if (std::llabs(1024 - x.t1) > 350 || std::llabs(x.t2) > 350)
        return false;
    const int32_t pCount = p.array.Count(), nCount = n.array.Count();
    if (x.t1 < 1024 && x.t2 > 0) {
        for (int32_t i = pCount - 2; i >= pCount / 2 && i >= 0; --i) {
            for (int32_t j = 0; j <= nCount / 2 - 1 && j + 1 < nCount; ++j) {
                Crossing c2;
                if (CrossLines(p.array.points[size_t(i)], p.array.points[size_t(i + 1)], n.array.points[size_t(j)],
                               n.array.points[size_t(j + 1)], c2) &&
                    c2.t1 >= 0 && c2.t1 <= 1024 && c2.t2 >= 0 && c2.t2 <= 1024) {
                    p.TrimKeepStart(i);
                    n.TrimKeepEnd(j);
                    JoinThrough(n, p, c2.at);
                    return true;
                }
            }
        }
    } else if (x.t1 < 1024) {
        for (int32_t i = pCount - 2; i >= 0; --i) {
            Crossing c2;
            if (SegmentCrossesLine(p.array, i, c, d, c2)) {
                p.TrimKeepStart(i);
                JoinThrough(n, p, c2.at);
                return true;
            }
        }
    } else if (x.t2 > 0) {
        for (int32_t j = 0; j + 1 < nCount; ++j) {
            Crossing c2;
            if (SegmentCrossesLine(n.array, j, a, b, c2)) {
                n.TrimKeepEnd(j);
                JoinThrough(n, p, c2.at);
                return true;
            }
        }
    }
    p.AppendPoint(x.at);
    const size_t joint = p.vertices.size();
    n.JoinBehind(p);
    n.RemoveVertex(joint);      // N's first vertex
    n.RemoveVertex(joint - 2);  // P's old last vertex
    return true;
}

}  // namespace

bool MakeOneStrokeArrow(Shape& shape)
{
    const std::vector<Vertex> v = shape.vertices;
    if (v.size() < 5)
        return false;
    const size_t n = v.size();
    const Vertex& s = v[n - 5];
    const Vertex& q = v[n - 4];
    const Vertex& e1 = v[n - 3];
    const std::vector<Vertex> earlier(v.begin(), v.begin() + std::ptrdiff_t(n - 5));
    for (int variant = 1; variant <= 2; ++variant) {
        const Vertex& r = variant == 1 ? v[n - 2] : v[n - 1];
        const Vertex& e2 = variant == 1 ? v[n - 1] : v[n - 2];
        if (!OppositeSides(s.at, q.at, e1.at, e2.at))
            continue;
        const int64_t qr = dist(q.at, r.at);
        if (qr > kMaxApexGap || ScaledDiv(qr, std::max<int64_t>(dist(q.at, s.at), 1)) > 200)
            continue;
        const std::optional<Arms> arms = ArmTest(r.at, s.at, e1.at, e2.at);
        if (!arms)
            continue;
        SetVertices(shape, OneHeaded(earlier, s, r, *arms, variant, e1.index, e2.index));
        return true;
    }
    return false;
}

bool MergeShapes(Shape& newer, Shape& pending, const Parameters& parameters)
{
    if (pending.StrokeCount() >= kMaxStrokes || pending.kind == ShapeKindCurve)
        return false;
    // Work on copies: a merge that fails half-way changes neither shape.
    Shape n = newer, p = pending;
    if (ArrowComposition(n, p)) {
        newer = std::move(n);
        return true;
    }
    if (newer.kind == ShapeKindArrow1 || pending.kind == ShapeKindArrow1)
        return false;
    n = newer;
    p = pending;
    if (!PlainJoin(n, p, parameters))
        return false;
    newer = std::move(n);
    return true;
}

}  // namespace vellshape
