#include "qbink/vellshape2/tables/AlignTables.h"

#include "qbink/vellshape2/tables/AlignMath.h"
#include "qbink/vellshape2/FixedPoint.h"

#include <algorithm>
#include <cstdlib>

namespace vellshape {

namespace {

constexpr int32_t kExcluded = 100;  // distance weight of an excluded pair
constexpr int32_t kNoWeight = 30;   // plausibility weight of an excluded pair

bool IsClosed(int32_t cls)
{
    return cls == AlignTriangle || cls == AlignQuadrilateral;
}

bool IsArrow(int32_t cls)
{
    return cls == AlignArrow1 || cls == AlignArrow2;
}

bool IsHead(int32_t cls, size_t n, size_t v)
{
    if (!IsArrow(cls) || n < 5)
        return false;
    if (v + 3 >= n)
        return true;  // the end head: n-3 .. n-1
    return cls == AlignArrow2 && (v == 0 || v == 2 || v == 3);
}

bool IsShaftEnd(int32_t cls, size_t n, size_t v)
{
    if (cls == AlignArrow1)
        return v == 0 || (n >= 4 && v == n - 4);
    if (cls == AlignArrow2)
        return v == 1 || (n >= 4 && v == n - 4);
    return false;
}

int64_t Clamp32(int64_t v)
{
    return std::clamp<int64_t>(v, INT32_MIN, INT32_MAX);
}

}  // namespace

bool IsSubjectVertex(int32_t cls, size_t n, size_t v)
{
    if (IsHead(cls, n, v))
        return false;
    if (IsClosed(cls) && v + 1 == n)
        return false;
    if (cls == AlignRotatedEllipse && v > 0)
        return false;
    return true;
}

bool IsEndVertex(int32_t cls, size_t n, size_t v)
{
    if (cls == AlignPolyline)
        return v == 0 || v + 1 == n;
    return IsShaftEnd(cls, n, v);
}

uint16_t AlignContext::PieceDistance(size_t corner, size_t piece) const
{
    const size_t pieces = pieceOffset.back();
    if (P.empty() || corner >= cornerOffset.back() || piece >= pieces)
        return UINT16_MAX;
    return P[corner * pieces + piece];
}

uint16_t AlignContext::CornerDistance(size_t a, size_t b) const
{
    const size_t corners = cornerOffset.back();
    if (Q.empty() || a >= corners || b >= corners)
        return UINT16_MAX;
    return Q[a * corners + b];
}

int64_t PointToPolyline(const ShapePoint* points, size_t n, int64_t qx, int64_t qy)
{
    if (n < 2)
        return -1;
    int64_t best = 1000000;
    for (size_t j = 0; j + 1 < n; ++j) {
        const int64_t ax = points[j].x, ay = points[j].y;
        const int64_t dx = points[j + 1].x - ax, dy = points[j + 1].y - ay;
        const int64_t projection = (qx - ax) * dx + (qy - ay) * dy;
        const int64_t length = dx * dx + dy * dy;
        int64_t d2;
        if (projection <= 0) {
            d2 = (qx - ax) * (qx - ax) + (qy - ay) * (qy - ay);
        } else if (projection >= length) {
            const int64_t ex = qx - points[j + 1].x, ey = qy - points[j + 1].y;
            d2 = ex * ex + ey * ey;
        } else {
            const int64_t t = FixDiv(projection, length);
            const int64_t ex = (32 * (qx - ax) - ((t * dx) >> 5)) >> 5;
            const int64_t ey = (32 * (qy - ay) - ((t * dy) >> 5)) >> 5;
            d2 = ex * ex + ey * ey;
        }
        best = std::min(best, d2);
    }
    return Isqrt(best);
}

void PrepareAnchors(AlignContext& context)
{
    AlignModel& model = context.model;
    const size_t N = context.N;
    context.M = 3 * N + model.vertices.size();
    const size_t M = context.M;
    context.X.assign(M, 0);
    context.Y.assign(M, 0);
    context.Rx.assign(M, 0);
    context.Ry.assign(M, 0);
    context.Rc.assign(M, 0);
    context.sizes.assign(2 * N, 4);
    context.drawnX.assign(M, -100);
    context.drawnY.assign(M, -100);
    context.owner.assign(M, -1);
    for (size_t i = 0; i < N; ++i) {
        const BoxRecord& b = model.boxes[i];
        const int32_t hw = int32_t((int64_t(b.right) - b.left + 1) / 2), hh = int32_t((int64_t(b.bottom) - b.top + 1) / 2);
        const int32_t xs[3] = {b.left, int32_t((int64_t(b.left) + b.right + 1) / 2), b.right};
        const int32_t ys[3] = {b.top, int32_t((int64_t(b.top) + b.bottom + 1) / 2), b.bottom};
        for (size_t k = 0; k < 3; ++k) {
            context.X[3 * i + k] = xs[k];
            context.Y[3 * i + k] = ys[k];
            context.Rx[3 * i + k] = hw;
            context.Ry[3 * i + k] = hh;
            context.Rc[3 * i + k] = std::max(hw, hh);
        }
        context.sizes[2 * i] = b.right - b.left == 0 ? 4 : b.right - b.left;
        context.sizes[2 * i + 1] = b.bottom - b.top == 0 ? 4 : b.bottom - b.top;
    }
    for (size_t c = 0; c < context.C; ++c) {
        const AlignPoint* v = model.VerticesOf(c);
        const size_t n = model.VertexCount(c);
        const int32_t cls = model.classes[c];
        const Element& element = model.ConnectorElement(c);
        for (size_t k = 0; k < n; ++k) {
            const size_t a = context.Anchor(c, k);
            context.owner[a] = int32_t(c);
            context.X[a] = v[k].x;
            context.Y[a] = v[k].y;
            if (cls != AlignRotatedEllipse && element.ink && k < element.indexes.size() && element.inkCount > 0) {
                const ShapePoint drawn = element.ink[std::min<size_t>(element.indexes[k], element.inkCount - 1)];
                context.drawnX[a] = drawn.x;
                context.drawnY[a] = drawn.y;
            }
        }
        if (n < 2)
            continue;
        const auto endRadii = [&](size_t a, size_t from) {
            const int64_t h = SegmentLength(v, from) / 2;
            context.Rc[a] = int32_t(h);
            context.Rx[a] = int32_t(std::min<int64_t>(std::max<int64_t>(std::abs(int64_t(v[from].x) - v[from + 1].x), 27), h));
            context.Ry[a] = int32_t(std::min<int64_t>(std::max<int64_t>(std::abs(int64_t(v[from].y) - v[from + 1].y), 27), h));
        };
        for (size_t k = 0; k < n; ++k) {
            const size_t a = context.Anchor(c, k);
            if (k == 0 && IsClosed(cls)) {
                const int64_t first = SegmentLength(v, 0), last = SegmentLength(v, n - 2);
                context.Rx[a] = context.Ry[a] = int32_t(std::min(first, last) / 2);
                context.Rc[a] = int32_t(std::max(first, last) / 2);
            } else if (k == 0 || k + 1 == n) {
                endRadii(a, k == 0 ? 0 : n - 2);
            } else {
                const int64_t before = SegmentLength(v, k - 1), after = SegmentLength(v, k);
                const int64_t lo = std::min(before, after), hi = std::max(before, after);
                const int64_t r = hi / 2 < 2 * lo / 3 ? hi / 2 : 2 * lo / 3;
                context.Rx[a] = context.Ry[a] = int32_t(r);
                context.Rc[a] = int32_t(hi / 2);
            }
        }
        if (IsArrow(cls) && n >= 5)
            endRadii(context.Anchor(c, n - 4), n - 5);
        if (cls == AlignArrow2 && n >= 5)
            endRadii(context.Anchor(c, 1), 3);
    }
    for (size_t k = 0; k < M; ++k) {
        if (context.Rx[k] == 0)
            context.Rx[k] = 2;
        if (context.Ry[k] == 0)
            context.Ry[k] = 2;
        context.Rx[k] = int32_t(RadiusCurve(context.Rx[k]));
        context.Ry[k] = int32_t(RadiusCurve(context.Ry[k]));
        context.Rc[k] = int32_t(RadiusCurve(context.Rc[k]));
    }
}

void BuildProximity(AlignContext& context)
{
    const AlignModel& model = context.model;
    const size_t elements = model.elements.size();
    context.cornerOffset.assign(1, 0);
    context.pieceOffset.assign(1, 0);
    // Per element: its corner points and its pieces (runs of ink).
    std::vector<ShapePoint> corners;
    std::vector<std::vector<ShapePoint>> pieces;
    for (size_t e = 0; e < elements; ++e) {
        const Element& element = model.elements[e];
        size_t cornerCount = 0, pieceCount = 0;
        if (e < context.A) {
            cornerCount = pieceCount = 1;
        } else if (e < context.N) {
            cornerCount = 5;
            pieceCount = 4;
        } else {
            const size_t c = e - context.N;
            const int32_t cls = model.classes[c];
            const size_t n = model.VertexCount(c);
            if (cls != AlignRotatedEllipse) {
                cornerCount = n;
                if ((IsClosed(cls) || (cls == AlignPolyline && n < 6)) && n > 0)
                    pieceCount = n - 1;
            }
        }
        const auto inkAt = [&](size_t k) {
            if (!element.ink || element.inkCount == 0)
                return ShapePoint{0, 0};
            const size_t index = k < element.indexes.size() ? element.indexes[k] : 0;
            return element.ink[std::min(index, element.inkCount - 1)];
        };
        for (size_t k = 0; k < cornerCount; ++k)
            corners.push_back(inkAt(k));
        if (pieceCount == 1 && e < context.A) {
            pieces.emplace_back(element.ink, element.ink + (element.ink ? element.inkCount : 0));
        } else {
            for (size_t k = 0; k < pieceCount; ++k)
                pieces.push_back(element.InkBetween(k, k + 1));
        }
        context.cornerOffset.push_back(corners.size());
        context.pieceOffset.push_back(pieces.size());
    }
    const size_t cornerTotal = corners.size(), pieceTotal = pieces.size();
    context.P.assign(cornerTotal * pieceTotal, UINT16_MAX);
    context.Q.assign(cornerTotal * cornerTotal, UINT16_MAX);
    for (size_t a = 0; a < cornerTotal; ++a) {
        for (size_t s = 0; s < pieceTotal; ++s) {
            const int64_t d = PointToPolyline(pieces[s].data(), pieces[s].size(), corners[a].x, corners[a].y);
            context.P[a * pieceTotal + s] = uint16_t(std::clamp<int64_t>(d, 0, UINT16_MAX));
        }
        for (size_t b = 0; b < cornerTotal; ++b) {
            const int64_t dx = int64_t(corners[a].x) - corners[b].x, dy = int64_t(corners[a].y) - corners[b].y;
            context.Q[a * cornerTotal + b] = uint16_t(std::min<int64_t>(Isqrt(dx * dx + dy * dy), UINT16_MAX));
        }
    }
}

namespace {

// The distance rows of one subject anchor.
class DistanceBuilder {
public:
    explicit DistanceBuilder(AlignContext& context)
        : m_c(context), m_model(context.model), m_dx(context.M), m_dy(context.M), m_w(context.M)
    {
    }

    void Run()
    {
        ForEachSubject(
            m_c, [&](size_t i) { BoxSubject(i); }, [&](size_t c, size_t v) { VertexSubject(c, v); }, [](size_t) {});
    }

private:
    // Normalised distances of every candidate to value v of one axis.
    void DistanceRow(bool y, int64_t v, int64_t t, int64_t t2, size_t vs, int64_t excluded, bool slack,
                     std::vector<int64_t>& out) const
    {
        const std::vector<int32_t>& values = y ? m_c.Y : m_c.X;
        const std::vector<int32_t>& radii = y ? m_c.Ry : m_c.Rx;
        for (size_t k = 0; k < m_c.M; ++k) {
            if (int64_t(k) == excluded) {
                out[k] = 0;
                continue;
            }
            const int64_t ts = m_c.IsRectangleAnchor(k) ? t2 : t;
            const int64_t r = radii[k];
            int64_t d = Isqrt(r * ts);
            d = k >= vs ? std::min(d, (3 * ts + 1) / 2) : std::min(d, 4 * ts);
            d = std::max(std::min(d, (3 * r + 1) / 2), int64_t(10));
            const int64_t distance = std::abs(values[k] - v);
            if (m_c.IsCircleAnchor(k) && k % 3 == 1) {
                const int64_t s = slack ? Lerp(40, 4, 100, 10, r) : 0;
                const int64_t s2 = std::min(s, d / 6);
                out[k] = FixDiv(std::max(distance / 2, distance - s2), d);
            } else {
                out[k] = FixDiv(distance, d);
            }
        }
    }

    // Proximity of one corner to the edges of rectangles and the corners of
    // connectors, in the units of the distance rows.
    void ProximityRows(size_t corner, int64_t rx, int64_t ry, std::vector<int64_t>& gx, std::vector<int64_t>& gy) const
    {
        gx.assign(m_c.M, -1);
        gy.assign(m_c.M, -1);
        static const int64_t xs[4] = {10, 30, 100, 110}, ys[4] = {70, 25, 10, 10};
        static const int64_t xsTables[4] = {10, 30, 60, 100}, ysTables[4] = {70, 25, 12, 7};
        const bool tables = m_c.option & AlignFlagTables;
        const auto factor = [&](int64_t r) { return tables ? Curve4(xsTables, ysTables, r) : Curve4(xs, ys, r); };
        for (size_t j = m_c.A; j < m_c.N; ++j) {
            const BoxRecord& box = m_model.boxes[j];
            const size_t first = m_c.cornerOffset[j];
            const int64_t ds = std::min(m_c.CornerDistance(corner, first), m_c.CornerDistance(corner, first + 4));
            const uint16_t codes[4][2] = {{CornerTopLeft, CornerBottomLeft}, {CornerTopRight, CornerBottomRight},
                                          {CornerTopLeft, CornerTopRight}, {CornerBottomRight, CornerBottomLeft}};
            int64_t edge[4];  // left, right, top, bottom
            for (size_t s = 0; s < 4; ++s) {
                const int32_t e = EdgeByCorners(box, codes[s][0], codes[s][1]);
                edge[s] = e < 0 ? -1 : m_c.PieceDistance(corner, m_c.pieceOffset[j] + size_t(e));
            }
            const uint16_t start = box.corners[0];
            const bool lowers[4] = {start == CornerTopLeft || start == CornerBottomLeft,
                                    start == CornerTopRight || start == CornerBottomRight,
                                    start == CornerTopLeft || start == CornerTopRight,
                                    start == CornerBottomRight || start == CornerBottomLeft};
            for (size_t s = 0; s < 4; ++s)
                if (lowers[s] && edge[s] >= 0)
                    edge[s] = std::min(edge[s], ds);
            const size_t anchors[4] = {3 * j, 3 * j + 2, 3 * j, 3 * j + 2};
            for (size_t s = 0; s < 4; ++s) {
                if (edge[s] < 0)
                    continue;
                const bool inY = s >= 2;
                const int64_t r = std::min<int64_t>(inY ? ry : rx, (inY ? m_c.Ry : m_c.Rx)[anchors[s]]);
                (inY ? gy : gx)[anchors[s]] = edge[s] * factor(r);
            }
        }
        for (size_t c = 0; c < m_c.C; ++c) {
            const int32_t cls = m_model.classes[c];
            const size_t n = m_model.VertexCount(c);
            for (size_t u = 0; u < n; ++u) {
                const size_t k = m_c.Anchor(c, u);
                int64_t d = 1000;
                if (cls != AlignRotatedEllipse) {
                    d = m_c.CornerDistance(corner, m_c.CornerOf(c, u));
                    if (u == 0 && IsClosed(cls) && n > 0)
                        d = std::min<int64_t>(d, m_c.CornerDistance(corner, m_c.CornerOf(c, n - 1)));
                }
                const int64_t r = std::min<int64_t>((int64_t(m_c.Rx[k]) + m_c.Ry[k]) / 2, (rx + ry) / 2);
                gx[k] = gy[k] = d * Curve4(xs, ys, r);
            }
        }
    }

    void WriteRow(size_t s, const std::vector<int64_t>& wx, const std::vector<int64_t>& wy)
    {
        int32_t* tx = m_c.T(false, s);
        int32_t* ty = m_c.T(true, s);
        for (size_t k = 0; k < m_c.M; ++k) {
            tx[k] = wx[k] == kExcluded ? -1 : int32_t(Clamp32(m_dx[k] * wx[k]));
            ty[k] = wy[k] == kExcluded ? -1 : int32_t(Clamp32(m_dy[k] * wy[k]));
        }
    }

    // Rules A (edges) or B (centres) for the vertices a box anchor meets.
    void BoxVertexWeights(bool centre)
    {
        for (size_t c = 0; c < m_c.C; ++c) {
            const int32_t cls = m_model.classes[c];
            const size_t n = m_model.VertexCount(c);
            for (size_t v = 0; v < n; ++v) {
                int64_t w = kExcluded;
                switch (cls) {
                case AlignPolyline:
                    if (v == 0 || v + 1 == n)
                        w = centre ? 15 : 12;
                    else if (n == 3)
                        w = 15;
                    break;
                case AlignArrow1:
                case AlignArrow2:
                    if (IsShaftEnd(cls, n, v))
                        w = centre ? 16 : 10;
                    break;
                case AlignTriangle:
                    if (!centre && v <= 2)
                        w = 13;
                    break;
                case AlignQuadrilateral:
                    if (!centre && v <= 3)
                        w = 14;
                    break;
                case AlignRotatedEllipse:
                    if (centre && v == 0)
                        w = 13;
                    break;
                default:
                    break;
                }
                m_w[m_c.Anchor(c, v)] = w;
            }
        }
    }

    void BoxSubject(size_t i)
    {
        const bool circle = i < m_c.A;
        std::vector<bool> fx(m_c.N, false), fy(m_c.N, false);
        std::vector<std::vector<int64_t>> gx(5), gy(5);
        if (!circle)
            for (size_t p = 0; p < 5; ++p)
                ProximityRows(m_c.cornerOffset[i] + p, m_c.Rx[3 * i], m_c.Ry[3 * i], gx[p], gy[p]);
        const BoxRecord& box = m_model.boxes[i];
        const auto lowerByEdge = [&](std::vector<int64_t>& row, const std::vector<std::vector<int64_t>>& g,
                                     uint16_t code1, uint16_t code2) {
            const int32_t e = EdgeByCorners(box, code1, code2);
            if (e < 0)
                return;
            const bool withStart = box.corners[0] == code1 || box.corners[0] == code2;
            for (size_t k = 0; k < m_c.M; ++k) {
                int64_t v = std::min(g[size_t(e)][k], g[size_t(e) + 1][k]);
                if (withStart)
                    v = std::min(v, g[4][k]);
                if (v >= 0)
                    row[k] = std::min(row[k], 2 * v);
            }
        };
        // The edges first (their flags feed the centre), then the centre.
        const size_t order[3] = {0, 2, 1};
        for (size_t side : order) {
            const size_t s = 3 * i + side;
            const bool centre = side == 1;
            DistanceRow(false, m_c.X[s], m_c.Rx[s], m_c.Rx[s], 0, -1, centre && circle, m_dx);
            DistanceRow(true, m_c.Y[s], m_c.Ry[s], m_c.Ry[s], 0, -1, centre && circle, m_dy);
            if (!centre) {
                for (size_t j = 0; j < m_c.N; ++j) {
                    if (m_dx[3 * j + side] < 100)
                        fx[j] = true;
                    if (m_dy[3 * j + side] < 100)
                        fy[j] = true;
                }
                if (!circle) {
                    if (side == 0) {
                        lowerByEdge(m_dx, gx, CornerTopLeft, CornerBottomLeft);
                        lowerByEdge(m_dy, gy, CornerTopLeft, CornerTopRight);
                    } else {
                        lowerByEdge(m_dx, gx, CornerTopRight, CornerBottomRight);
                        lowerByEdge(m_dy, gy, CornerBottomRight, CornerBottomLeft);
                    }
                }
            }
            for (size_t j = 0; j < m_c.N; ++j) {
                m_w[3 * j] = centre ? 100 : (side == 0 ? 13 : 15);
                m_w[3 * j + 1] = centre ? 13 : 100;
                m_w[3 * j + 2] = centre ? 100 : (side == 0 ? 15 : 13);
            }
            BoxVertexWeights(centre);
            std::vector<int64_t> wx = m_w, wy = m_w;
            if (centre)
                for (size_t j = 0; j < m_c.N; ++j) {
                    if (fx[j])
                        wx[3 * j + 1] += 9;
                    if (fy[j])
                        wy[3 * j + 1] += 9;
                }
            WriteRow(s, wx, wy);
        }
    }

    void SetConnectorWeights(int32_t forClass, int64_t weight, size_t upTo)
    {
        for (size_t c = 0; c < m_c.C; ++c) {
            if (m_model.classes[c] != forClass)
                continue;
            const size_t n = m_model.VertexCount(c);
            for (size_t v = 0; v < n && v <= upTo; ++v)
                m_w[m_c.Anchor(c, v)] = weight;
        }
    }

    // Line ends and arrow shaft ends of every connector.
    void SetEndWeights(int64_t weight)
    {
        for (size_t c = 0; c < m_c.C; ++c) {
            const int32_t cls = m_model.classes[c];
            const size_t n = m_model.VertexCount(c);
            for (size_t v = 0; v < n; ++v)
                if ((cls == AlignPolyline || IsArrow(cls)) && IsEndVertex(cls, n, v))
                    m_w[m_c.Anchor(c, v)] = weight;
        }
    }

    void SetBoxWeights(int64_t edge, int64_t circleCentre, int64_t rectangleCentre)
    {
        for (size_t j = 0; j < m_c.N; ++j) {
            m_w[3 * j] = m_w[3 * j + 2] = edge;
            m_w[3 * j + 1] = j < m_c.A ? circleCentre : rectangleCentre;
        }
    }

    void VertexSubject(size_t c, size_t v)
    {
        const int32_t cls = m_model.classes[c];
        const size_t n = m_model.VertexCount(c);
        const size_t s = m_c.Anchor(c, v);
        const bool end = IsEndVertex(cls, n, v);
        // 1. Start vector.
        std::fill(m_w.begin(), m_w.end(), cls == AlignRotatedEllipse ? 100 : (end ? 17 : 25));
        if (cls != AlignRotatedEllipse) {
            m_w[s] = 10;
            if (n > 1) {
                m_w[m_c.Anchor(c, v == 0 ? n - 1 : v - 1)] = 10;
                m_w[m_c.Anchor(c, v + 1 == n ? 0 : v + 1)] = 10;
            }
        }
        // 2. Own heads.
        if (IsArrow(cls))
            for (size_t u = 0; u < n; ++u) {
                if (IsShaftEnd(cls, n, u))
                    m_w[m_c.Anchor(c, u)] = 10;
                else if (IsHead(cls, n, u))
                    m_w[m_c.Anchor(c, u)] = 100;
            }
        // 3. Line ends and the middle of a three-point line.
        if (cls == AlignPolyline && end) {
            const bool tables = (m_c.option & AlignFlagTables) && n == 2;
            SetBoxWeights(tables ? 11 : 12, 15, 15);
            SetEndWeights(13);
            SetConnectorWeights(AlignTriangle, 13, 2);
            SetConnectorWeights(AlignQuadrilateral, 13, 3);
        } else if (cls == AlignPolyline && n == 3 && v == 1) {
            SetBoxWeights(15, 13, 15);
        }
        // 4. Closing vertices and rotated ellipses.
        for (size_t k = 0; k < m_c.C; ++k) {
            const int32_t other = m_model.classes[k];
            const size_t m = m_model.VertexCount(k);
            if (IsClosed(other) && m > 0)
                m_w[m_c.Anchor(k, m - 1)] = 100;
            if (other == AlignRotatedEllipse)
                for (size_t u = 0; u < m; ++u)
                    m_w[m_c.Anchor(k, u)] = u == 0 && cls == AlignRotatedEllipse ? 13 : 100;
        }
        // 5. Arrow shaft ends.
        if (IsShaftEnd(cls, n, v)) {
            SetBoxWeights(10, 16, 16);
            SetEndWeights(13);
            SetConnectorWeights(AlignTriangle, 12, 2);
            SetConnectorWeights(AlignQuadrilateral, 12, 3);
        }
        // 6. Triangles, quadrilaterals and rotated ellipses.
        if (cls == AlignTriangle || cls == AlignQuadrilateral) {
            const bool triangle = cls == AlignTriangle;
            SetBoxWeights(triangle ? 13 : 14, 100, 100);
            for (size_t k = 0; k < m_c.C; ++k) {
                if (k == c)
                    continue;
                const int32_t other = m_model.classes[k];
                const size_t m = m_model.VertexCount(k);
                int64_t w = 0;
                size_t upTo = 0;
                if (other == AlignTriangle) {
                    w = triangle ? 13 : 15;
                    upTo = 2;
                } else if (other == AlignQuadrilateral) {
                    w = triangle ? 15 : 14;
                    upTo = 3;
                } else {
                    continue;
                }
                for (size_t u = 0; u < m && u <= upTo; ++u)
                    m_w[m_c.Anchor(k, u)] = w;
            }
        } else if (cls == AlignRotatedEllipse) {
            for (size_t j = 0; j < m_c.N; ++j)
                m_w[3 * j + 1] = 13;
        }
        // 7. Distances.
        const AlignPoint* vertices = m_model.VerticesOf(c);
        const auto excluded = [&](bool y) {
            int64_t e = -1;
            const int32_t own = y ? vertices[v].y : vertices[v].x;
            if (v > 0 && (y ? vertices[v - 1].y : vertices[v - 1].x) == own)
                e = int64_t(s - 1);
            if (v + 1 < n && (y ? vertices[v + 1].y : vertices[v + 1].x) == own)
                e = int64_t(s + 1);
            return e;
        };
        const bool twoPoint = n == 2;
        const int64_t tx = m_c.Rx[s], ty = m_c.Ry[s];
        const int64_t tx2 = twoPoint && vertices[0].x == vertices[1].x ? std::max<int64_t>(tx / 4, 5) : tx;
        const int64_t ty2 = twoPoint && vertices[0].y == vertices[1].y ? std::max<int64_t>(ty / 4, 5) : ty;
        DistanceRow(false, m_c.X[s], tx, tx2, 3 * m_c.N, excluded(false), end, m_dx);
        DistanceRow(true, m_c.Y[s], ty, ty2, 3 * m_c.N, excluded(true), end, m_dy);
        // 8. Stroke proximity.
        if (cls != AlignRotatedEllipse && !m_c.P.empty()) {
            std::vector<int64_t> gx, gy;
            ProximityRows(m_c.CornerOf(c, v), tx, ty, gx, gy);
            for (size_t k = 0; k < m_c.M; ++k) {
                if (gx[k] >= 0 && gx[k] < m_dx[k])
                    m_dx[k] = gx[k];
                if (gy[k] >= 0 && gy[k] < m_dy[k])
                    m_dy[k] = gy[k];
            }
        }
        WriteRow(s, m_w, m_w);
    }

    AlignContext& m_c;
    AlignModel& m_model;
    std::vector<int64_t> m_dx, m_dy, m_w;
};

}  // namespace

void BuildDistanceTables(AlignContext& context)
{
    const size_t cells = context.M * context.M;
    context.Tx.assign(cells, -1);
    context.Ty.assign(cells, -1);
    DistanceBuilder(context).Run();
}

}  // namespace vellshape
