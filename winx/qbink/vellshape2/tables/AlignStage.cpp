#include "qbink/vellshape2/tables/AlignStage.h"

#include "qbink/vellshape2/tables/AlignMath.h"
#include "qbink/vellshape2/tables/AlignTables.h"
#include "qbink/vellshape2/FixedPoint.h"

#include <algorithm>
#include <cstdlib>
#include <unordered_set>

namespace vellshape {

namespace {

constexpr int kIterations = 10;
constexpr int64_t kBoxDivisor = 246;
constexpr int64_t kSizeDivisor = 206;
constexpr int64_t kBestScore = 209;
constexpr int64_t kAttachLimit = 327;

enum Kind : uint16_t { KindIgnored = 0, KindWeak = 1, KindNormal = 2 };

struct Choice {
    int64_t value = 0;
    int64_t score = 0;
    int64_t kind = 0;
};

int64_t RoundedDiv(int64_t n, int64_t d)
{
    if (d < 0) {
        n = -n;
        d = -d;
    }
    d = std::max<int64_t>(d, 1);
    return n >= 0 ? (n + d / 2) / d : -((-n + d / 2) / d);
}

int64_t Sign(int64_t v)
{
    return v < 0 ? -1 : 1;
}

bool IsClosedClass(int32_t cls)
{
    return cls == AlignTriangle || cls == AlignQuadrilateral;
}

bool IsLineLike(int32_t cls)
{
    return cls == AlignArrow1 || cls == AlignArrow2 || cls == AlignPolyline;
}

}  // namespace

CircleFit CircleTangency(size_t i, size_t circles, const std::vector<int32_t>& sizes, const std::vector<int32_t>& X,
                         const std::vector<int32_t>& Y, int r)
{
    CircleFit fit;
    const int64_t wi = std::max<int64_t>(sizes[2 * i], 1);
    const int64_t xi = X[3 * i + 1], yi = Y[3 * i + 1];
    struct Partner {
        int64_t e = 175, change = 0, sx = 0, sy = 0;
        bool found = false;
    } best, second;
    for (size_t j = 0; j < circles; ++j) {
        if (j == i || std::abs(sizes[2 * j] - sizes[2 * j + 1]) >= 3)
            continue;
        const int64_t wj = std::max<int64_t>(sizes[2 * j], 1);
        const int64_t xj = X[3 * j + 1], yj = Y[3 * j + 1];
        const int64_t d = Isqrt((xj - xi) * (xj - xi) + (yj - yi) * (yj - yi));
        if (d == 0)
            continue;
        // Outer tangency, j inside i, i inside j.
        int64_t deviation = std::abs(2 * d - wi - wj);
        int which = 0;
        if (std::abs(wi - wj) >= 2) {
            if (std::abs(wi - wj - 2 * d) < deviation) {
                deviation = std::abs(wi - wj - 2 * d);
                which = 1;
            }
            if (std::abs(wj - wi - 2 * d) < deviation) {
                deviation = std::abs(wj - wi - 2 * d);
                which = 2;
            }
        }
        const int64_t e = FixDiv(deviation, std::min({wi, wj, int64_t(120)}));
        if (e >= 175)
            continue;
        const int64_t base = which == 0 ? d : which == 1 ? d + wj : wj - d;
        Partner partner;
        partner.e = e;
        partner.change = RoundedDiv(2 * base * wi, wi + wj) - wi;
        partner.found = true;
        if (r < 8 && std::abs(partner.change) > 1) {
            const int64_t sx = (d / 2 + std::abs(xj - xi) * partner.change) / d;
            const int64_t sy = (d / 2 + std::abs(yj - yi) * partner.change) / d;
            partner.sx = xi < xj ? sx : -sx;
            partner.sy = yi < yj ? sy : -sy;
        }
        if (!best.found || e < best.e) {
            second = best;
            best = partner;
        } else if (!second.found || e < second.e) {
            second = partner;
        }
    }
    if (!best.found)
        return fit;
    int64_t change = best.change, sx = best.sx, sy = best.sy;
    if (second.found && second.e <= 174) {
        change = RoundedDiv(2 * best.change + second.change, 3);
        sx = RoundedDiv(2 * best.sx + second.sx, 3);
        sy = RoundedDiv(2 * best.sy + second.sy, 3);
    } else {
        sx = RoundedDiv(sx, 2);
        sy = RoundedDiv(sy, 2);
    }
    sx = std::clamp<int64_t>(sx, -2, 2);
    sy = std::clamp<int64_t>(sy, -2, 2);
    const int64_t shifts = std::abs(sx) + std::abs(sy);
    fit.found = true;
    fit.score = best.e;
    fit.proposal = wi + best.change;
    fit.change = change == 0 || std::abs(change) <= shifts ? 0 : Sign(change) * (std::abs(change) - shifts);
    fit.size = wi + fit.change;
    fit.shiftX = sx;
    fit.shiftY = sy;
    fit.scoreX = sx != 0 ? 100 : 5;
    fit.scoreY = sy != 0 ? 100 : 5;
    return fit;
}

namespace {

class MainStage {
public:
    MainStage(AlignModel& model, Attachment& attachment, uint32_t option, bool tableOption)
        : m_model(model), m_c(model)
    {
        m_c.option = option;
        m_c.tableOption = tableOption;
        m_c.A = model.circles;
        m_c.N = model.BoxCount();
        m_c.C = model.ConnectorCount();
        m_c.attachment = attachment;
        m_c.attachFlag = attachment.columns > 0 && m_c.N > 0;
    }

    void Run()
    {
        PrepareAnchors(m_c);
        if (m_c.attachFlag)
            LimitAttachedRadii();
        const bool anyBox = std::any_of(m_model.boxState.begin(), m_model.boxState.end(), [](int16_t s) { return s >= 0; });
        if (anyBox)
            for (int16_t& state : m_model.connectorState)
                if (state < 0)
                    state = -1;
        m_c.allActive = std::all_of(m_model.boxState.begin(), m_model.boxState.end(), [](int16_t s) { return s >= 0; }) &&
                        std::all_of(m_model.connectorState.begin(), m_model.connectorState.end(),
                                    [](int16_t s) { return s >= 0; });
        BuildProximity(m_c);
        BuildDistanceTables(m_c);
        BuildWeightTables(m_c);
        m_kinds.assign(m_c.M, KindNormal);
        for (int r = 0; r < kIterations; ++r)
            Iterate(r);
    }

private:
    bool NegativeState(size_t k) const
    {
        return m_c.IsVertex(k) ? m_model.connectorState[size_t(m_c.owner[k])] < 0 : m_model.boxState[k / 3] < 0;
    }

    int32_t ClassOf(size_t k) const { return m_c.IsVertex(k) ? m_model.classes[size_t(m_c.owner[k])] : -1; }

    Choice Choose(size_t s, bool y, int64_t divisor, bool late, bool endFlag, int remaining)
    {
        const std::vector<int32_t>& anchors = m_c.Axis(y);
        const int32_t* t = m_c.T(y, s);
        const int32_t* w = m_c.W(y, s);
        const int64_t v = anchors[s];
        const int32_t own = m_c.owner[s];
        const auto ownVertex = [&](size_t k) { return own >= 0 && m_c.owner[k] == own; };
        const auto quotient = [&](size_t k) { return int64_t(t[k]) * w[k] / divisor; };
        Choice choice;
        int64_t best = 1000;
        if (endFlag)
            for (size_t k = 0; k < m_c.M; ++k)
                if (!ownVertex(k) && w[k] != 30 && t[k] >= 0 && m_kinds[k] > 0)
                    best = std::min(best, quotient(k));
        const int64_t limit = remaining >= 2 && remaining <= 4 ? best + 5 : std::max<int64_t>(best + 5, 80);
        bool up = true, down = true, changed = false;
        int64_t count = 0, last = INT64_MIN, sum = 0, weight = 0;
        for (size_t k = 0; k < m_c.M; ++k) {
            int64_t q = quotient(k);
            if (ownVertex(k) && k != s && w[k] >= 18 && t[k] == 0)
                q = 87;
            if (q >= kBestScore || w[k] == 30 || t[k] < 0 || m_kinds[k] == KindIgnored)
                continue;
            if (endFlag && q >= limit)
                continue;
            const int64_t c = anchors[k];
            up = up && (c == v || c == v + 1);
            down = down && (c == v - 1 || c == v);
            changed = changed || c != v;
            if (std::abs(c - v) < 2 && NegativeState(k) && c != last) {
                ++count;
                last = c;
            }
            if (m_c.IsVertex(k)) {
                if (IsClosedClass(ClassOf(k)) && m_c.owner[k] != own)
                    choice.kind = 1;
                sum += c;
                weight += 1;
            } else {
                choice.kind = k % 3 == 1 ? 1 : 2;
                sum += 2 * c;
                weight += 2;
            }
            if (k != s)
                choice.score = std::max(choice.score, kBestScore - q);
        }
        if (remaining < 3 && late && changed && count == 1 && (up || down)) {
            choice.value = last;
        } else if (late && up && changed) {
            choice.value = v + 1;
        } else if (!m_c.allActive && late && down && changed) {
            choice.value = v - 1;
        } else if (weight == 0) {
            choice.value = v;
        } else if (std::abs(sum - v * weight) > weight) {
            choice.value = sum <= v * weight ? sum / weight : (sum + weight - 1) / weight;
        } else {
            choice.value = (sum + weight / 2) / weight;
        }
        return choice;
    }

    void BoxKinds(int64_t rx, int64_t ry, bool late)
    {
        rx = std::max<int64_t>(rx, 1);
        ry = std::max<int64_t>(ry, 1);
        for (size_t k = 0; k < 3 * m_c.N; ++k)
            m_kinds[k] = FixDiv(m_c.Rx[k], rx) < 512 && FixDiv(m_c.Ry[k], ry) < 512 ? KindIgnored : KindNormal;
        for (size_t c = 0; c < m_c.C; ++c) {
            const int32_t cls = m_model.classes[c];
            const AlignPoint* v = m_in.data() + m_model.offsets[c];
            const size_t n = m_model.VertexCount(c);
            int64_t ex = 0, ey = 0;
            if (cls == AlignTriangle) {
                const auto [x0, x1] = std::minmax_element(v, v + n, [](AlignPoint a, AlignPoint b) { return a.x < b.x; });
                const auto [y0, y1] = std::minmax_element(v, v + n, [](AlignPoint a, AlignPoint b) { return a.y < b.y; });
                ex = int64_t(x1->x) - x0->x;
                ey = int64_t(y1->y) - y0->y;
            } else if (cls == AlignQuadrilateral && n >= 3) {
                ex = std::max(std::abs(int64_t(v[1].x) - v[0].x), std::abs(int64_t(v[2].x) - v[1].x));
                ey = std::max(std::abs(int64_t(v[1].y) - v[0].y), std::abs(int64_t(v[2].y) - v[1].y));
            } else if (cls == AlignRotatedEllipse && n >= 2) {
                ex = std::abs(int64_t(v[1].x) - v[0].x);
                ey = std::abs(int64_t(v[1].y) - v[0].y);
            }
            const bool sized = cls == AlignTriangle || cls == AlignQuadrilateral || cls == AlignRotatedEllipse;
            const uint16_t kind = sized && !(FixDiv(ex, rx) < 512 && FixDiv(ey, ry) < 512) ? KindNormal : KindIgnored;
            for (size_t u = 0; u < n; ++u)
                m_kinds[m_c.Anchor(c, u)] = kind;
        }
        for (size_t k = 0; k < m_c.M; ++k)
            if (m_kinds[k] == KindIgnored && (late || NegativeState(k)))
                m_kinds[k] = KindWeak;
    }

    void ClosedKinds(bool late)
    {
        for (size_t k = 0; k < m_c.M; ++k)
            m_kinds[k] = !m_c.IsVertex(k) || late || IsClosedClass(ClassOf(k)) ? KindNormal : KindIgnored;
    }

    // The size of box i most boxes agree on, and whether another box took part.
    int64_t SizeConsensus(size_t i, int64_t z, size_t own, size_t other, const std::vector<int64_t>& weights, int& flag)
    {
        flag = 0;
        const int64_t t = RadiusCurve(z + 1);
        if (2 * t == 0)
            return z;
        const int32_t* wx = m_c.W(false, 3 * i + 1);
        const int32_t* wy = m_c.W(true, 3 * i + 1);
        int64_t sum = 0, count = 0;
        bool foreign = false;
        for (size_t k = 0; k < 2 * m_c.N; ++k) {
            const size_t centre = 3 * (k / 2) + 1;
            if (k == other || wx[centre] == 30 || wy[centre] == 30)
                continue;
            if (std::abs(m_c.sizes[k] - z) * weights[k] * 3 / (2 * t) >= kSizeDivisor)
                continue;
            sum += m_c.sizes[k];
            ++count;
            foreign = foreign || k != own;
        }
        if (count == 0)
            return z;
        flag = count >= 2 && foreign ? 1 : 0;
        return (sum + count / 2) / count;
    }

    struct Targets {
        int64_t L, R, Cx, T, Bt, Cy;
        int64_t sL, sR, sC, sT, sB, sM;
        int64_t W, H;
        int fw, fh;
    };

    void Tangency(size_t i, int r, Targets& g) const
    {
        const CircleFit fit = CircleTangency(i, m_c.A, m_c.sizes, m_c.X, m_c.Y, r);
        if (!fit.found)
            return;
        g.W = g.H = fit.size;
        g.fw = g.fh = 2;
        g.sC = fit.scoreX;
        g.sM = fit.scoreY;
        if (fit.shiftX != 0)
            g.Cx = m_c.X[3 * i + 1] + fit.shiftX;
        if (fit.shiftY != 0)
            g.Cy = m_c.Y[3 * i + 1] + fit.shiftY;
    }

    static int64_t DecideSize(int64_t W, int fw, int64_t sL, int64_t sR, int64_t sC, int64_t L, int64_t R, int64_t Cx,
                              int r, int& mode)
    {
        mode = 0;
        if (fw * sR * sL < 1) {
            if (sL * sR < 1) {
                if (fw > 0)
                    mode = 2;
                if ((sL > 0 || sR > 0) && fw != 2)
                    W = R - L;
                if (sC > 0) {
                    if (sL > 0 && fw < 2) {
                        W = ((Cx - L) * 2 + 1 + W) / 2;
                        if (fw == 0)
                            mode = 1;
                    }
                    if (sR > 0 && fw < 2) {
                        W = ((R - Cx) * 2 + 1 + W) / 2;
                        if (fw == 0)
                            mode = 1;
                    }
                }
            } else {
                W = R - L;
                mode = 2;
            }
        } else if ((sL < 181 || sR < 181) && r < 8) {
            mode = 4;
            W = sL < 141 || sR < 141 ? (R + 1 + (W - L)) / 2 : ((W + (R - L) * 2) * 2 + 3) / 6;
        } else {
            W = R - L;
            mode = 4;
        }
        return W;
    }

    // Low and high edge from the three targets and the size.
    static std::pair<int64_t, int64_t> Place(int64_t sL, int64_t sR, int64_t sC, int64_t L, int64_t R, int64_t Cx,
                                             int64_t W)
    {
        int64_t best = sL;
        int anchor = 0;  // 0 low, 1 high, 2 centre
        if (sR > best) {
            best = sR;
            anchor = 1;
        }
        if ((best < 111 && best < sC) || (best < 141 && best + 20 < sC) || (best < 171 && best + 35 < sC))
            anchor = 2;
        if (anchor == 0)
            return {L, L + W};
        if (anchor == 1)
            return {R - W, R};
        const int64_t low = Cx - (W + 1) / 2;
        return {low, low + W};
    }

    BoxRecord AlignBox(size_t i, int r)
    {
        Targets g{};
        const bool strictOff = m_c.tableOption;
        const size_t anchors[3] = {3 * i, 3 * i + 2, 3 * i + 1};
        Choice cx[3], cy[3];
        for (size_t p = 0; p < 3; ++p) {
            const size_t a = anchors[p];
            const bool lateKinds = !strictOff && (p == 2 ? r >= 8 : r >= 7);
            BoxKinds(m_c.Rx[a], m_c.Ry[a], lateKinds);
            cx[p] = Choose(a, false, kBoxDivisor, r > 7, false, kIterations - r);
            cy[p] = Choose(a, true, kBoxDivisor, r > 7, false, kIterations - r);
        }
        g.L = cx[0].value, g.R = cx[1].value, g.Cx = cx[2].value;
        g.sL = cx[0].score, g.sR = cx[1].score, g.sC = cx[2].score;
        g.T = cy[0].value, g.Bt = cy[1].value, g.Cy = cy[2].value;
        g.sT = cy[0].score, g.sB = cy[1].score, g.sM = cy[2].score;

        std::vector<int64_t> weights(2 * m_c.N);
        for (size_t j = 0; j < m_c.N; ++j) {
            const BoxRecord& a = m_boxIn[i];
            const BoxRecord& b = m_boxIn[j];
            const auto relative = [](int64_t gap, int64_t ra, int64_t rb) {
                const int64_t d = std::min(ra, rb);
                return FixDiv(gap, d < 2 ? 1 : d);
            };
            const int64_t gx = relative(IntervalGap(a.left, a.right, b.left, b.right), m_c.Rx[3 * i + 1], m_c.Rx[3 * j + 1]);
            const int64_t gy = relative(IntervalGap(a.top, a.bottom, b.top, b.bottom), m_c.Ry[3 * i + 1], m_c.Ry[3 * j + 1]);
            const int64_t sum = Overlap(a, b, OverlapMode::ForSize) + (gx + gy) / 2;
            const bool sameKind = (i < m_c.A) == (j < m_c.A);
            const int64_t wgt = Lerp(0, 870, 2850, 1950, sum) * (sameKind ? 1 : 2);
            weights[2 * j] = wgt;
            weights[2 * j + 1] = 3 * wgt;
        }
        g.W = SizeConsensus(i, m_c.sizes[2 * i], 2 * i, 2 * i + 1, weights, g.fw);
        for (size_t j = 0; j < m_c.N; ++j) {
            weights[2 * j] *= 3;
            weights[2 * j + 1] /= 3;
        }
        g.H = SizeConsensus(i, m_c.sizes[2 * i + 1], 2 * i + 1, 2 * i, weights, g.fh);
        if (r >= 3 && i < m_c.A && std::abs(m_c.sizes[2 * i] - m_c.sizes[2 * i + 1]) < 3)
            Tangency(i, r, g);

        int wm = 0, hm = 0;
        int64_t W = DecideSize(g.W, g.fw, g.sL, g.sR, g.sC, g.L, g.R, g.Cx, r, wm);
        int64_t H = DecideSize(g.H, g.fh, g.sT, g.sB, g.sM, g.T, g.Bt, g.Cy, r, hm);
        const BoxRecord& in = m_boxIn[i];
        if (std::abs((int64_t(in.right) - in.left) - (int64_t(in.bottom) - in.top)) < 3) {
            if (wm == hm) {
                W = H = (W + 1 + H) / 2;
            } else if (hm < wm) {
                if (hm + 1 < wm)
                    H = W;
                else
                    W = ((H + 2 * W) * 2 + 3) / 6;
            } else {
                if (hm > wm + 1)
                    W = H;
                else
                    W = ((W + 2 * H) * 2 + 3) / 6;
            }
        }
        const auto [left, right] = Place(g.sL, g.sR, g.sC, g.L, g.R, g.Cx, W);
        const auto [top, bottom] = Place(g.sT, g.sB, g.sM, g.T, g.Bt, g.Cy, H);
        BoxRecord out = in;
        out.left = int32_t(left);
        out.right = int32_t(right);
        out.top = int32_t(top);
        out.bottom = int32_t(bottom);
        return out;
    }

    void LimitAttachedRadii()
    {
        for (size_t c = 0; c < m_c.C; ++c) {
            const int32_t cls = m_model.classes[c];
            const size_t n = m_model.VertexCount(c);
            if ((cls != AlignArrow1 && cls != AlignArrow2) || n < 4)
                continue;
            const auto limit = [&](size_t v, uint16_t bit) {
                const size_t a = m_c.Anchor(c, v);
                for (int axis = 0; axis < 2; ++axis) {
                    std::vector<int32_t>& radius = m_c.Radius(axis == 1);
                    int64_t smallest = 10000, largest = 0;
                    for (size_t j = 0; j < m_c.N; ++j)
                        if (m_c.attachment.At(j, c) & bit) {
                            smallest = std::min<int64_t>(smallest, radius[3 * j + 1]);
                            largest = std::max<int64_t>(largest, radius[3 * j + 1]);
                        }
                    if (smallest < 10000 && smallest > radius[a])
                        radius[a] = int32_t(std::min<int64_t>(smallest, m_c.Rc[a]));
                    if (largest > 0 && largest < radius[a])
                        radius[a] = int32_t(largest);
                }
            };
            limit(cls == AlignArrow2 ? 1 : 0, 1);
            limit(n - 4, 2);
        }
    }

    // Draws a moved end (or a vertex of a triangle or quadrilateral) onto
    // the circle, rotated ellipse or short segment it lies on.
    void AttachVertex(size_t c, size_t v, int r, const Choice& chx, const Choice& chy, AlignPoint& out)
    {
        const int32_t cls = m_model.classes[c];
        const size_t n = m_model.VertexCount(c);
        const AlignPoint* in = m_in.data() + m_model.offsets[c];
        const size_t s = m_c.Anchor(c, v);
        AlignPoint p = in[v];
        if (std::abs(chx.value - p.x) <= 1)
            p.x = int32_t(chx.value);
        if (std::abs(chy.value - p.y) <= 1)
            p.y = int32_t(chy.value);
        size_t nb = SIZE_MAX, segA = SIZE_MAX, segB = SIZE_MAX;
        if (v == 0 && (cls == AlignArrow1 || cls == AlignPolyline) && n > 1) {
            nb = 1;
            segA = 0;
            segB = 1;
        } else if (v == 1 && cls == AlignArrow2 && n > 4) {
            nb = 4;
            segA = 1;
            segB = 4;
        } else if (n >= 5 && v == n - 4 && (cls == AlignArrow1 || cls == AlignArrow2)) {
            nb = n - 5;
            segA = n - 5;
            segB = n - 4;
        } else if (cls == AlignPolyline && n > 1 && v == n - 1) {
            nb = n - 2;
            segA = n - 2;
            segB = n - 1;
        }
        int lock = 0;
        if (segA != SIZE_MAX) {
            if (std::abs(int64_t(in[segB].x) - in[segA].x) <= 2)
                lock = 1;
            if (std::abs(int64_t(in[segB].y) - in[segA].y) <= 2)
                lock = 2;
        }
        const bool rays = r <= 2 && IsLineLike(cls) && nb != SIZE_MAX;
        const AlignPoint toward = nb != SIZE_MAX ? in[nb] : p;
        const int64_t rc = m_c.Rc[s];
        const size_t corner = m_c.CornerOf(c, v);
        int64_t best = kAttachLimit;
        AlignPoint target{};
        bool onCircle = false;
        const auto marked = [&](uint64_t id) {
            const uint64_t key = (uint64_t(s) << 32) | id;
            if (r == 0)
                return true;
            return m_marks.count(key) > 0;
        };
        const auto offer = [&](uint64_t id, int64_t score, AlignPoint at, bool circle) {
            if (r == 0)
                m_marks.insert((uint64_t(s) << 32) | id);
            if (score < best) {
                best = score;
                target = at;
                onCircle = circle;
            }
        };
        if (!IsClosedClass(cls))
            for (size_t j = 0; j < m_c.A; ++j) {
                if (!marked(j))
                    continue;
                const BoxRecord& box = m_boxOut[j];
                const int64_t ccx = (int64_t(box.left) + box.right + 1) / 2, ccy = (int64_t(box.top) + box.bottom + 1) / 2;
                const int64_t hw = std::max<int64_t>((int64_t(box.right) - box.left + 1) / 2, 1);
                const int64_t hh = std::max<int64_t>((int64_t(box.bottom) - box.top + 1) / 2, 1);
                const int64_t qx = FixDiv(p.x - ccx, hw), qy = FixDiv(p.y - ccy, hh);
                const int64_t rho = Isqrt(qx * qx + qy * qy);
                const int64_t e = std::abs(rho - 1024);
                const int64_t fx = lock == 1 ? 10 : Lerp(120, 10, 192, 30, chx.score);
                const int64_t fy = lock == 2 ? 10 : Lerp(120, 10, 192, 30, chy.score);
                const int64_t ink = int64_t(m_c.PieceDistance(corner, m_c.pieceOffset[j])) * std::max(fx, fy) * 3 / 2;
                const int64_t hm = std::min<int64_t>(2 * hw * hh / (hw + hh), 61);
                const int64_t score = std::max(4 * e / 5, std::min(ink, e * hm / 61));
                if (score >= kAttachLimit || score >= rc * (hw + hh) * 500 / (2 * hw * hh))
                    continue;
                AlignPoint at = p;
                if (score >= 5 && rho > 0)
                    at = {int32_t(ccx + RoundedDiv((p.x - ccx) * 1024, rho)), int32_t(ccy + RoundedDiv((p.y - ccy) * 1024, rho))};
                int64_t ix = 0, iy = 0;
                if (rays && score >= 50 &&
                    RayEllipse(p.x - ccx, p.y - ccy, hw, hh, int64_t(toward.x) - p.x, int64_t(toward.y) - p.y, ix, iy))
                    at = {int32_t(ccx + ix), int32_t(ccy + iy)};
                offer(j, score, at, true);
            }
        for (size_t k = 0; k < m_c.C; ++k) {
            if (m_model.classes[k] != AlignRotatedEllipse || m_model.VertexCount(k) < 3 || !marked(m_c.N + k))
                continue;
            const AlignPoint* e3 = m_in.data() + m_model.offsets[k];
            const int64_t a = std::max<int64_t>(int64_t(e3[1].x) - e3[0].x, 1), b = std::max<int64_t>(int64_t(e3[1].y) - e3[0].y, 1);
            const int64_t cosine = e3[2].x, sine = e3[2].y;
            const int64_t dx = int64_t(p.x) - e3[0].x, dy = int64_t(p.y) - e3[0].y;
            const int64_t d2 = dx * dx + dy * dy;
            if (d2 > 2 * (a * a + b * b) && d2 > a * a + b * b + 1048576)
                continue;
            const int64_t u = RoundedDiv(cosine * dx + sine * dy, 1024), w = RoundedDiv(cosine * dy - sine * dx, 1024);
            const int64_t qu = FixDiv(u, a), qw = FixDiv(w, b);
            const int64_t rho = Isqrt(qu * qu + qw * qw);
            const int64_t e = std::abs(rho - 1024);
            if (e >= Lerp(60, 261, 170, 130, 2 * a * b / (a + b)) || e >= rc * (a + b) * 500 / (2 * a * b))
                continue;
            const auto back = [&](int64_t fu, int64_t fw) {
                return AlignPoint{int32_t(e3[0].x + ((fu * cosine - fw * sine) >> 10)),
                              int32_t(e3[0].y + ((fw * cosine + fu * sine) >> 10))};
            };
            AlignPoint at = p;
            if (e >= 5 && rho > 0)
                at = back(RoundedDiv(u * 1024, rho), RoundedDiv(w * 1024, rho));
            if (rays && e >= 50) {
                const int64_t tx = int64_t(toward.x) - p.x, ty = int64_t(toward.y) - p.y;
                int64_t iu = 0, iw = 0;
                if (RayEllipse(u, w, a, b, (cosine * tx + sine * ty) / 1024, (cosine * ty - sine * tx) / 1024, iu, iw))
                    at = back(iu, iw);
            }
            offer(m_c.N + k, e, at, false);
        }
        if (chx.kind + chy.kind < 2)
            for (size_t k = 0; k < m_c.C; ++k) {
                const int32_t other = m_model.classes[k];
                const size_t m = m_model.VertexCount(k);
                if (k == c || !(IsClosedClass(other) || (other == AlignPolyline && m < 6)))
                    continue;
                const AlignPoint* sv = m_in.data() + m_model.offsets[k];
                for (size_t u = 0; u + 1 < m; ++u) {
                    const uint64_t id = m_c.N + m_c.C + m_model.offsets[k] + u;
                    if (!marked(id))
                        continue;
                    const AlignPoint a = sv[u], b = sv[u + 1];
                    const int64_t dx = int64_t(b.x) - a.x, dy = int64_t(b.y) - a.y;
                    const int64_t length = dx * dx + dy * dy;
                    const int64_t projection = (int64_t(p.x) - a.x) * dx + (int64_t(p.y) - a.y) * dy;
                    if (projection <= 0 || projection >= length)
                        continue;
                    if ((dx == 0 || dy == 0) && other != AlignPolyline && !IsLineLike(cls))
                        continue;
                    const int64_t cross = dx * (int64_t(p.y) - a.y) - dy * (int64_t(p.x) - a.x);
                    if (std::abs(cross) > 16384)
                        continue;
                    const int64_t d2 = cross * cross / length;
                    if (d2 >= 500001)
                        continue;
                    const int64_t ink = m_c.PieceDistance(corner, m_c.pieceOffset[m_c.N + k] + u);
                    const int64_t score = std::min(d2 * 3000 / std::clamp<int64_t>(rc * rc, 1, 1650),
                                                   Lerp(5, 25, 60, 250, ink * 20 / (rc + 1)) * ink);
                    if (score >= kAttachLimit)
                        continue;
                    AlignPoint foot = p;
                    if (cross != 0)
                        foot = {int32_t(a.x + RoundedDiv(dx * projection, length)),
                                int32_t(a.y + RoundedDiv(dy * projection, length))};
                    AlignPoint at = foot;
                    AlignPoint crossing{};
                    if (rays && score >= 50 && LineIntersection(a, b, toward, p, crossing)) {
                        const int64_t ex = int64_t(p.x) - crossing.x, ey = int64_t(p.y) - crossing.y;
                        const int64_t fx = int64_t(p.x) - foot.x, fy = int64_t(p.y) - foot.y;
                        if (ex * ex + ey * ey <= 3 * (fx * fx + fy * fy))
                            at = crossing;
                    }
                    offer(id, score, at, false);
                }
            }
        if (best >= kAttachLimit)
            return;
        const int64_t t = kAttachLimit - best;
        const auto apply = [&](int64_t targetValue, const Choice& ch, int axisLock) {
            const bool exact = onCircle && ((3 * t > ch.score && r >= 8) || lock != axisLock) &&
                               (ch.kind == 0 || t > 3 * ch.score || (t > 2 * ch.score && r >= 5));
            if (exact)
                return targetValue;
            const int64_t cv = ch.value;
            if (std::abs(cv - targetValue) <= 1)
                return targetValue;
            return lock == axisLock ? (2 * cv + 1 + targetValue) / 3 : (targetValue + 1 + cv) / 2;
        };
        out.x = int32_t(apply(target.x, chx, 1));
        out.y = int32_t(apply(target.y, chy, 2));
    }

    void Iterate(int r)
    {
        m_in = m_model.vertices;
        m_boxIn = m_model.boxes;
        m_boxOut = m_boxIn;
        for (size_t i = 0; i < m_c.N; ++i)
            if (m_model.boxState[i] >= 0)
                m_boxOut[i] = AlignBox(i, r);
        std::vector<AlignPoint> out = m_in;
        for (size_t c = 0; c < m_c.C; ++c) {
            if (m_model.connectorState[c] < 0)
                continue;
            const int32_t cls = m_model.classes[c];
            const size_t n = m_model.VertexCount(c);
            AlignPoint* o = out.data() + m_model.offsets[c];
            for (size_t v = 0; v < n; ++v) {
                if (!IsSubjectVertex(cls, n, v))
                    continue;
                const bool end = IsEndVertex(cls, n, v) || (IsClosedClass(cls) && r >= 6 && r <= 8) ||
                                 (n == 3 && v == 1 && r >= 5);
                if (IsClosedClass(cls))
                    ClosedKinds(r >= 8);
                else
                    std::fill(m_kinds.begin(), m_kinds.end(), KindNormal);
                const size_t s = m_c.Anchor(c, v);
                const Choice chx = Choose(s, false, kBoxDivisor, r >= 7, end, kIterations - r);
                const Choice chy = Choose(s, true, kBoxDivisor, r >= 7, end, kIterations - r);
                o[v] = {int32_t(chx.value), int32_t(chy.value)};
                const bool attachable = IsClosedClass(cls) || (cls == AlignPolyline && (v == 0 || v + 1 == n)) ||
                                        ((cls == AlignArrow1 || cls == AlignArrow2) && IsEndVertex(cls, n, v));
                if (attachable)
                    AttachVertex(c, v, r, chx, chy, o[v]);
            }
            const AlignPoint* i = m_in.data() + m_model.offsets[c];
            if (cls == AlignArrow1 || cls == AlignArrow2)
                CarryHeads(i, o, n, cls == AlignArrow2);
            if (IsClosedClass(cls) && n > 0)
                o[n - 1] = o[0];
        }
        // Copy back: the output becomes the next iteration's input.
        for (size_t i = 0; i < m_c.N; ++i) {
            if (m_model.boxState[i] < 0)
                continue;
            const BoxRecord& b = m_boxOut[i];
            m_model.boxes[i].left = b.left;
            m_model.boxes[i].top = b.top;
            m_model.boxes[i].right = b.right;
            m_model.boxes[i].bottom = b.bottom;
            const int32_t xs[3] = {b.left, int32_t((int64_t(b.left) + b.right + 1) / 2), b.right};
            const int32_t ys[3] = {b.top, int32_t((int64_t(b.top) + b.bottom + 1) / 2), b.bottom};
            for (size_t k = 0; k < 3; ++k) {
                m_c.X[3 * i + k] = xs[k];
                m_c.Y[3 * i + k] = ys[k];
            }
            m_c.sizes[2 * i] = b.right - b.left == 0 ? 4 : b.right - b.left;
            m_c.sizes[2 * i + 1] = b.bottom - b.top == 0 ? 4 : b.bottom - b.top;
        }
        for (size_t c = 0; c < m_c.C; ++c) {
            if (m_model.connectorState[c] < 0)
                continue;
            const int32_t cls = m_model.classes[c];
            const size_t n = m_model.VertexCount(c);
            AlignPoint* o = out.data() + m_model.offsets[c];
            const AlignPoint* i = m_in.data() + m_model.offsets[c];
            if (cls == AlignQuadrilateral && n == 5 && NeedsParallelogram(o, r))
                RegulariseParallelogram(o, r <= 6);
            if (cls == AlignTriangle && n == 4)
                if (const int32_t result = TriangleTest(i))
                    RegulariseTriangle(o, result, r >= 8);
            if (cls == AlignRotatedEllipse && n >= 3) {
                o[1] = {o[0].x + (i[1].x - i[0].x), o[0].y + (i[1].y - i[0].y)};
                o[2] = i[2];
            }
            for (size_t v = 0; v < n; ++v) {
                m_model.VerticesOf(c)[v] = o[v];
                m_c.X[m_c.Anchor(c, v)] = o[v].x;
                m_c.Y[m_c.Anchor(c, v)] = o[v].y;
            }
        }
    }

    AlignModel& m_model;
    AlignContext m_c;
    std::vector<uint16_t> m_kinds;
    std::vector<AlignPoint> m_in;
    std::vector<BoxRecord> m_boxIn, m_boxOut;
    std::unordered_set<uint64_t> m_marks;
};

}  // namespace

size_t AnchorCount(const AlignModel& model)
{
    return 3 * model.BoxCount() + model.vertices.size();
}

void AlignShapes(AlignModel& model, Attachment& attachment, uint32_t option, bool tableOption)
{
    if (AnchorCount(model) == 0 || AnchorCount(model) > kMaxAlignAnchors)
        return;
    MainStage(model, attachment, option, tableOption).Run();
}

}  // namespace vellshape
