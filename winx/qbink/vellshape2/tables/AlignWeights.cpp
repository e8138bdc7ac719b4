// The plausibility weights of the alignment (16 to 30, 30 excluded): how
// well two coordinates belong together judged by the other axis.

#include "qbink/vellshape2/tables/AlignMath.h"
#include "qbink/vellshape2/tables/AlignTables.h"

#include <algorithm>
#include <cstdlib>

namespace vellshape {

namespace {

constexpr int64_t kSnap = 51414;        // the chooser's threshold 209 times its divisor 246
constexpr int64_t kNear = 128535;       // two and a half times that
constexpr int64_t kSnapSegment = 102828;

int64_t W1(int64_t p) { return Lerp(3072, 16, 6144, 30, p); }
int64_t W2(int64_t p) { return Lerp(1331, 17, 2560, 30, p); }
int64_t W3(int64_t p) { return Lerp(200, 18, 350, 30, p); }
int64_t W4(int64_t p) { return Lerp(110, 18, 220, 30, p); }
int64_t W5(int64_t p) { return Lerp(1331, 17, 1812, 30, p); }

class WeightBuilder {
public:
    explicit WeightBuilder(AlignContext& context) : m_c(context), m_model(context.model) { Locks(); }

    void Run()
    {
        ForEachSubject(
            m_c, [&](size_t i) { BoxSubject(i); }, [&](size_t c, size_t v) { VertexSubject(c, v); },
            [&](size_t c) {
                if (m_model.VertexCount(c) != 2)
                    return;
                const AlignPoint* p = m_model.VerticesOf(c);
                if (p[0].x == p[1].x)
                    Crossing(c, false);
                else if (p[0].y == p[1].y)
                    Crossing(c, true);
            });
    }

private:
    // Axis locks and exact-level flags of every vertex.
    void Locks()
    {
        m_lock.assign(m_c.M, 0);
        m_horizontal.assign(m_c.M, false);
        m_vertical.assign(m_c.M, false);
        for (size_t c = 0; c < m_c.C; ++c) {
            const AlignPoint* v = m_model.VerticesOf(c);
            const size_t n = m_model.VertexCount(c);
            for (size_t k = 0; k < n; ++k) {
                const size_t a = m_c.Anchor(c, k);
                const auto test = [&](size_t j) {
                    const int64_t dx = std::abs(int64_t(v[j].x) - v[k].x), dy = std::abs(int64_t(v[j].y) - v[k].y);
                    if (dx < 3)
                        m_lock[a] = 1;
                    if (dy < 3)
                        m_lock[a] = 2;
                    if (v[j].y == v[k].y)
                        m_horizontal[a] = true;
                    if (v[j].x == v[k].x)
                        m_vertical[a] = true;
                };
                if (k > 0)
                    test(k - 1);
                if (k + 1 < n)
                    test(k + 1);
            }
        }
    }

    // Perpendicular distances of every candidate to value v of the axis of
    // `same`, and the span marks of the vertices.
    void Perpendicular(int64_t v, const std::vector<int32_t>& same, const std::vector<int32_t>& other,
                       int64_t rs, bool slack, bool span, std::vector<int64_t>& out, std::vector<bool>& marks) const
    {
        out.assign(m_c.M, 0);
        marks.assign(m_c.M, false);
        for (size_t j = 0; j < m_c.N; ++j) {
            const int64_t rc = m_c.Rc[3 * j + 1];
            const int64_t m = std::max<int64_t>((std::max<int64_t>(rc, 10) + std::max<int64_t>(rs, 10)) / 2, 1024);
            int64_t value;
            if (j < m_c.A) {
                const int64_t z = slack ? std::min(m / 6, Lerp(40, 4, 100, 10, rc)) : 0;
                const int64_t d = std::abs(same[3 * j + 1] - v);
                value = FixDiv(std::max(d / 2, d - z), m);
            } else {
                const int64_t ec = FixDiv(std::abs(same[3 * j + 1] - v), m);
                const int64_t el = FixDiv(std::abs(same[3 * j] - v), m);
                const int64_t er = FixDiv(std::abs(same[3 * j + 2] - v), m);
                value = std::min({ec, 2 * el, 2 * er});
            }
            out[3 * j] = out[3 * j + 1] = out[3 * j + 2] = value;
            if (span && same[3 * j] <= v && v <= same[3 * j + 2])
                out[3 * j] = out[3 * j + 2] = 0;
        }
        for (size_t c = 0; c < m_c.C; ++c) {
            const size_t n = m_model.VertexCount(c);
            for (size_t u = 0; u < n; ++u) {
                const size_t k = m_c.Anchor(c, u);
                const auto beside = [&](size_t a, size_t b, int64_t middleLimit) {
                    const int64_t extent = std::abs(int64_t(other[a]) - other[b]);
                    const int64_t length = std::abs(int64_t(same[a]) - same[b]);
                    const bool parallel = extent <= 3 || (extent <= middleLimit && length >= 50) ||
                                          (extent <= 7 && length >= 100);
                    return parallel && std::min(same[a], same[b]) <= v && v <= std::max(same[a], same[b]);
                };
                if ((u > 0 && beside(k - 1, k, 4)) || (u + 1 < n && beside(k, k + 1, 5))) {
                    out[k] = 0;
                    marks[k] = true;
                    continue;
                }
                const int64_t sum = int64_t(m_c.Rc[k]) + rs;
                out[k] = FixDiv(std::abs(same[k] - v), sum >= 2048 ? sum / 2 : 1024);
            }
            if (m_model.classes[c] == AlignArrow2 && n > 4)
                out[m_c.Anchor(c, 1)] = std::min(out[m_c.Anchor(c, 1)], out[m_c.Anchor(c, 4)]);
        }
    }

    static int64_t AddOverlap(int64_t w, int64_t result, int64_t side)
    {
        const int64_t p = result / 100, q = side / 100;
        if (w + p < 31) {
            if (w + p == 30 && w + q < 30)
                return 29;
            return w + p;
        }
        return w + q < 30 ? 29 : 30;
    }

    void BoxSubject(size_t i)
    {
        const int64_t rs = m_c.Rc[3 * i];
        const int64_t cx = m_c.X[3 * i + 1], cy = m_c.Y[3 * i + 1];
        std::vector<int64_t> px(m_c.M), py(m_c.M);
        for (size_t k = 0; k < m_c.M; ++k) {
            const size_t centre = m_c.IsVertex(k) ? k : 3 * (k / 3) + 1;
            const int64_t m = (std::max<int64_t>(m_c.Rc[centre], 10) + std::max<int64_t>(rs, 10)) / 2;
            px[k] = FixDiv(std::abs(m_c.X[centre] - cx), m);
            py[k] = FixDiv(std::abs(m_c.Y[centre] - cy), m);
        }
        const bool circle = i < m_c.A;
        for (size_t side : {size_t(0), size_t(2)}) {
            int32_t* wx = m_c.W(false, 3 * i + side);
            int32_t* wy = m_c.W(true, 3 * i + side);
            for (size_t k = 0; k < m_c.M; ++k) {
                if ((m_c.IsCircleAnchor(k) || m_c.IsVertex(k)) && circle) {
                    wx[k] = int32_t(W4(py[k]));
                    wy[k] = int32_t(W4(px[k]));
                } else if (m_c.IsRectangleAnchor(k) && !circle) {
                    wx[k] = int32_t(W1(py[k]));
                    wy[k] = int32_t(W1(px[k]));
                } else {
                    wx[k] = int32_t(W2(py[k]));
                    wy[k] = int32_t(W2(px[k]));
                }
            }
            for (size_t j = 0; j < m_c.N; ++j) {
                int64_t side0 = 0, side1 = 0;
                const int64_t forX = Overlap(m_model.boxes[i], m_model.boxes[j], OverlapMode::ForX, &side0);
                const int64_t forY = Overlap(m_model.boxes[i], m_model.boxes[j], OverlapMode::ForY, &side1);
                for (size_t a : {3 * j, 3 * j + 2}) {
                    wx[a] = int32_t(AddOverlap(wx[a], forX, side0));
                    wy[a] = int32_t(AddOverlap(wy[a], forY, side1));
                }
            }
        }
        int32_t* wx = m_c.W(false, 3 * i + 1);
        int32_t* wy = m_c.W(true, 3 * i + 1);
        for (size_t k = 0; k < m_c.M; ++k) {
            const bool boxCentre = k < 3 * m_c.N && k % 3 == 1;
            wx[k] = int32_t(boxCentre ? W1(py[k]) : W2(py[k]));
            wy[k] = int32_t(boxCentre ? W1(px[k]) : W2(px[k]));
        }
        if (!m_c.attachFlag)
            return;
        for (size_t side = 0; side < 3; ++side)
            for (size_t j = 0; j < m_c.N; ++j) {
                if (!m_c.attachment.adjacency[i * m_c.N + j])
                    continue;
                for (size_t a = 3 * j; a < 3 * j + 3; ++a) {
                    int32_t& x = m_c.W(false, 3 * i + side)[a];
                    int32_t& y = m_c.W(true, 3 * i + side)[a];
                    x = std::min(x, 20);
                    y = std::min(y, 20);
                }
            }
    }

    void VertexSubject(size_t c, size_t v)
    {
        const int32_t cls = m_model.classes[c];
        const size_t n = m_model.VertexCount(c);
        const size_t s = m_c.Anchor(c, v);
        const bool end = IsEndVertex(cls, n, v) || (n == 3 && v == 1);
        const int64_t rs = m_c.Rc[s];
        std::vector<int64_t> px, py, qx, qy;
        std::vector<bool> markX, markY;
        const bool spanY = n == 2 && m_horizontal[s], spanX = n == 2 && m_vertical[s];
        Perpendicular(m_c.Y[s], m_c.Y, m_c.X, rs, true, spanY, py, markY);
        Perpendicular(m_c.X[s], m_c.X, m_c.Y, rs, true, spanX, px, markX);
        if (cls != AlignRotatedEllipse) {
            Perpendicular(m_c.drawnY[s], m_c.drawnY, m_c.drawnX, rs, false, spanY, qy, markY);
            Perpendicular(m_c.drawnX[s], m_c.drawnX, m_c.drawnY, rs, false, spanX, qx, markX);
            for (size_t k = 3 * m_c.N; k < m_c.M; ++k) {
                if (m_model.classes[size_t(m_c.owner[k])] == AlignRotatedEllipse)
                    continue;
                px[k] = std::min(px[k], 3 * qx[k] / 2);
                py[k] = std::min(py[k], 3 * qy[k] / 2);
            }
        }
        int32_t* wx = m_c.W(false, s);
        int32_t* wy = m_c.W(true, s);
        const bool closed = cls == AlignTriangle || cls == AlignQuadrilateral;
        for (size_t k = 0; k < m_c.M; ++k) {
            if (m_c.IsCircleAnchor(k)) {
                const bool near = k % 3 == 1 && end;
                wx[k] = int32_t(near ? W3(py[k]) : W4(py[k]));
                wy[k] = int32_t(near ? W3(px[k]) : W4(px[k]));
            } else if (m_c.IsRectangleAnchor(k)) {
                wx[k] = int32_t(closed ? W2(py[k]) : W5(py[k]));
                wy[k] = int32_t(closed ? W2(px[k]) : W5(px[k]));
            } else if (closed && size_t(m_c.owner[k]) == c) {
                wx[k] = int32_t(W2((py[k] + 1) / 2));
                wy[k] = int32_t(W2((px[k] + 1) / 2));
            } else if (m_lock[s] == 0 || m_lock[k] == 0) {
                wx[k] = int32_t(W3(py[k]));
                wy[k] = int32_t(W3(px[k]));
            } else {
                wx[k] = int32_t(closed ? W2(py[k]) : W5(py[k]));
                wy[k] = int32_t(closed ? W2(px[k]) : W5(px[k]));
            }
        }
        int32_t* tx = m_c.T(false, s);
        int32_t* ty = m_c.T(true, s);
        const std::vector<int32_t> wx0(wx, wx + m_c.M), wy0(wy, wy + m_c.M), tx0(tx, tx + m_c.M), ty0(ty, ty + m_c.M);
        for (size_t k = 3 * m_c.N; k < m_c.M; ++k) {
            if (size_t(m_c.owner[k]) == c || (closed && m_lock[s] != 0 && m_lock[k] != 0))
                continue;
            const bool level = (m_horizontal[s] && m_horizontal[k]) || (m_vertical[s] && m_vertical[k]);
            if (!markY[k]) {
                wx[k] = std::max(wx0[k], wy0[k]);
                tx[k] = level ? std::max(tx0[k], std::min(ty0[k], 1800)) : std::max(tx0[k], ty0[k]);
            }
            if (!markX[k]) {
                wy[k] = std::max(wy0[k], wx0[k]);
                ty[k] = level ? std::max(ty0[k], std::min(tx0[k], 1800)) : std::max(ty0[k], tx0[k]);
            }
        }
        if (cls == AlignRotatedEllipse)
            for (size_t j = 0; j < m_c.A; ++j) {
                wx[3 * j + 1] = int32_t(W1(py[3 * j + 1]));
                wy[3 * j + 1] = int32_t(W1(px[3 * j + 1]));
            }
    }

    bool Counts(bool y, size_t s, size_t k, int64_t limit)
    {
        const int64_t t = m_c.T(y, s)[k], w = m_c.W(y, s)[k];
        return t >= 0 && w != 30 && t * w < limit;
    }

    // Keeps a straight line crossing a rectangle or segment from being pulled
    // onto its sides. alongY: the line is horizontal (snaps in x, weights y).
    void Crossing(size_t c, bool horizontal)
    {
        const size_t a = m_c.Anchor(c, 0), b = m_c.Anchor(c, 1);
        if (m_model.connectorState[c] < 0)
            return;
        const bool along = !horizontal;  // the axis the line runs along: y for a vertical line
        const bool across = horizontal;  // the axis its weights are kept in
        for (size_t j = m_c.A; j < m_c.N; ++j) {
            const size_t low = 3 * j, high = 3 * j + 2;
            const bool spans = (Counts(along, a, low, kSnap) && Counts(along, b, high, kSnap)) ||
                               (Counts(along, a, high, kSnap) && Counts(along, b, low, kSnap));
            if (!spans)
                continue;
            for (size_t edge : {low, high})
                if (Counts(across, a, edge, kNear) && Counts(across, b, edge, kNear))
                    m_c.W(across, a)[edge] = m_c.W(across, b)[edge] = 30;
        }
        for (size_t k = 0; k < m_c.C; ++k) {
            if (k == c)
                continue;
            const size_t n = m_model.VertexCount(k);
            for (size_t u = 0; u + 1 < n; ++u) {
                const size_t p = m_c.Anchor(k, u), q = p + 1;
                if (Counts(along, a, p, kSnapSegment) && Counts(along, b, q, kSnapSegment))
                    m_c.W(across, a)[p] = m_c.W(across, b)[q] = 30;
                if (Counts(along, a, q, kSnapSegment) && Counts(along, b, p, kSnapSegment))
                    m_c.W(across, a)[q] = m_c.W(across, b)[p] = 30;
            }
        }
    }

    AlignContext& m_c;
    AlignModel& m_model;
    std::vector<int32_t> m_lock;
    std::vector<bool> m_horizontal, m_vertical;
};

}  // namespace

void BuildWeightTables(AlignContext& context)
{
    const size_t cells = context.M * context.M;
    context.Wx.assign(cells, 30);
    context.Wy.assign(cells, 30);
    WeightBuilder(context).Run();
}

}  // namespace vellshape
