#include "qbink/vellshape2/tables/AlignMath.h"

#include "qbink/vellshape2/FixedPoint.h"

#include <algorithm>
#include <cstdlib>

namespace vellshape {

int64_t FixDiv(int64_t x, int64_t d)
{
    const bool negative = (x < 0) != (d < 0);
    const int64_t m = std::abs(x);
    const int64_t divisor = std::max<int64_t>(std::abs(d), 1);
    int64_t q;
    if (m < 0x400000)
        q = (m << 10) / divisor;
    else if (m < 0x8000000)
        q = (m << 5) / std::max<int64_t>(divisor >> 5, 1);
    else
        q = m / std::max<int64_t>(divisor >> 10, 1);
    return negative ? -q : q;
}

int64_t Lerp(int64_t x0, int64_t y0, int64_t x1, int64_t y1, int64_t x)
{
    if (x <= x0)
        return y0;
    if (x >= x1)
        return y1;
    const int64_t w = ((x1 - x) * 128) / (x1 - x0);
    return (w * y0 + (128 - w) * y1) >> 7;
}

int64_t Curve4(const int64_t (&xs)[4], const int64_t (&ys)[4], int64_t x)
{
    if (x < xs[0])
        return ys[0];
    if (x > xs[3])
        return ys[3];
    if (x <= xs[1])
        return Lerp(xs[0], ys[0], xs[1], ys[1], x);
    if (x <= xs[2])
        return Lerp(xs[1], ys[1], xs[2], ys[2], x);
    return Lerp(xs[2], ys[2], xs[3], ys[3], x);
}

int64_t RadiusCurve(int64_t r)
{
    if (r < 0)
        return 0;
    if (r < 20)
        return r * 29 / 20;
    if (r < 100)
        return Lerp(20, 29, 100, 78, r);
    if (r < 200)
        return Lerp(100, 78, 200, 110, r);
    return 110;
}

int64_t IntervalGap(int64_t a0, int64_t a1, int64_t b0, int64_t b1)
{
    const int64_t aLo = std::min(a0, a1), aHi = std::max(a0, a1);
    const int64_t bLo = std::min(b0, b1), bHi = std::max(b0, b1);
    if (aHi < bLo)
        return bLo - aHi;
    if (bHi < aLo)
        return aLo - bHi;
    return 0;
}

int64_t SegmentLength(const AlignPoint* v, size_t j)
{
    const int64_t dx = int64_t(v[j + 1].x) - v[j].x, dy = int64_t(v[j + 1].y) - v[j].y;
    return Isqrt(dx * dx + dy * dy);
}

int32_t EdgeByCorners(const BoxRecord& box, uint16_t code1, uint16_t code2)
{
    for (int32_t e = 0; e < 4; ++e) {
        const uint16_t a = box.corners[size_t(e)], b = box.corners[size_t((e + 1) % 4)];
        if ((a == code1 && b == code2) || (a == code2 && b == code1))
            return e;
    }
    return -1;
}

int64_t Overlap(const BoxRecord& a, const BoxRecord& b, OverlapMode mode, int64_t* side)
{
    if (side)
        *side = 0;
    const int64_t wa = int64_t(a.right) - a.left, wb = int64_t(b.right) - b.left;
    const int64_t ha = int64_t(a.bottom) - a.top, hb = int64_t(b.bottom) - b.top;
    if (wa == 0 || wb == 0 || ha == 0 || hb == 0)
        return 0;
    if (IntervalGap(a.left, a.right, b.left, b.right) > std::min<int64_t>(std::min(wa, wb) / 6, 15) ||
        IntervalGap(a.top, a.bottom, b.top, b.bottom) > std::min<int64_t>(std::min(ha, hb) / 6, 15))
        return 0;
    const int64_t ox = std::max<int64_t>(std::min(a.right, b.right) - int64_t(std::max(a.left, b.left)), 0);
    const int64_t oy = std::max<int64_t>(std::min(a.bottom, b.bottom) - int64_t(std::max(a.top, b.top)), 0);
    const int64_t e = std::min({std::abs(int64_t(a.left) - b.left), std::abs(int64_t(a.right) - b.right),
                                std::abs(int64_t(a.top) - b.top), std::abs(int64_t(a.bottom) - b.bottom)});
    const auto divisor = [](int64_t v) { return v < 2 ? 1 : v; };
    const int64_t rx = FixDiv(ox, divisor(std::min(wa, wb))), rxMax = FixDiv(ox, divisor(std::max(wa, wb)));
    const int64_t ry = FixDiv(oy, divisor(std::min(ha, hb))), ryMax = FixDiv(oy, divisor(std::max(ha, hb)));
    int64_t base = 0, extra = 0;
    switch (mode) {
    case OverlapMode::ForX:
        base = ry;
        extra = Lerp(333, 0, 1024, 1775, (rxMax * ryMax) >> 10);
        break;
    case OverlapMode::ForY:
        base = rx;
        extra = Lerp(333, 0, 1024, 1775, (rxMax * ryMax) >> 10);
        break;
    case OverlapMode::ForSize:
        base = (rx * ry) / 1024;
        break;
    }
    const int64_t bonus = rx > 1000 && ry > 1000 ? Lerp(10, 1024, 15, 0, e) : 0;
    if (side)
        *side = base * 50 / 100;
    return (extra + bonus + base) * 50 / 100;
}

bool RayEllipse(int64_t px, int64_t py, int64_t a, int64_t b, int64_t dx, int64_t dy, int64_t& x, int64_t& y)
{
    const int64_t s = std::max<int64_t>(a * a + b * b, 1);
    const int64_t qa = FixDiv(b * b, s), qb = FixDiv(a * a, s);
    int64_t A = qa * dx * dx + qb * dy * dy;
    int64_t B = 2 * (qa * px * dx + qb * py * dy);
    int64_t C = qb * py * py + qa * px * px - qa * a * a;
    while (std::abs(A) + std::abs(B) + std::abs(C) > 10000) {
        A /= 2;
        B /= 2;
        C /= 2;
    }
    const int64_t discriminant = B * B - 4 * A * C;
    if (discriminant < 0 || A == 0)
        return false;
    const int64_t t = (B < 0 ? -1 : 1) * Isqrt(discriminant) - B;
    x = ((2 * px + 1) * A + t * dx) / (2 * A);
    y = ((2 * py + 1) * A + t * dy) / (2 * A);
    return true;
}

bool LineIntersection(AlignPoint q, AlignPoint p, AlignPoint r, AlignPoint s, AlignPoint& at)
{
    const auto cross = [](int64_t ax, int64_t ay, int64_t bx, int64_t by) { return ax * by - ay * bx; };
    const int64_t denominator = cross(p.x - int64_t(q.x), p.y - int64_t(q.y), s.x - int64_t(r.x), s.y - int64_t(r.y));
    if (std::abs(denominator) < 4)
        return false;
    const int64_t numerator =
        cross(s.x - int64_t(q.x), s.y - int64_t(q.y), s.x - int64_t(r.x), s.y - int64_t(r.y));
    const int64_t t = FixDiv(numerator, denominator);
    if (t < 0 || t > 1024)
        return false;
    at.x = int32_t(((1024 - t) * q.x + t * p.x + 512) >> 10);
    at.y = int32_t(((1024 - t) * q.y + t * p.y + 512) >> 10);
    return true;
}

namespace {

int64_t RoundShift(int64_t term)
{
    return (term + 512) >> 10;
}

// Rebuilds a head: barb and its mirror around the shaft from a to tip, kept
// in proportion to the shaft's last segment.
void RebuildHead(AlignPoint inA, AlignPoint inTip, AlignPoint inBarb, AlignPoint outA, AlignPoint outTip, AlignPoint& barb, AlignPoint& mirror)
{
    const int64_t dx = int64_t(inTip.x) - inA.x, dy = int64_t(inTip.y) - inA.y;
    const int64_t length = std::max<int64_t>(dx * dx + dy * dy, 1);
    const int64_t bx = int64_t(inBarb.x) - inA.x, by = int64_t(inBarb.y) - inA.y;
    const int64_t u = FixDiv(bx * dx + by * dy, length);
    const int64_t w = FixDiv(by * dx - bx * dy, length);
    const int64_t ex = int64_t(outTip.x) - outA.x, ey = int64_t(outTip.y) - outA.y;
    const int64_t alongX = RoundShift(u * ex), alongY = RoundShift(u * ey);
    const int64_t acrossX = RoundShift(w * -ey), acrossY = RoundShift(w * ex);
    barb = {int32_t(outA.x + alongX + acrossX), int32_t(outA.y + alongY + acrossY)};
    mirror = {int32_t(outA.x + alongX - acrossX), int32_t(outA.y + alongY - acrossY)};
}

}  // namespace

void CarryHeads(const AlignPoint* in, AlignPoint* out, size_t n, bool twoHeaded)
{
    if (n < 5)
        return;
    if (twoHeaded)
        out[3] = out[1];
    if (in[n - 5] == out[n - 5] && in[n - 4] == out[n - 4]) {
        std::copy(in + n - 3, in + n, out + n - 3);
    } else {
        RebuildHead(in[n - 5], in[n - 4], in[n - 3], out[n - 5], out[n - 4], out[n - 3], out[n - 1]);
        out[n - 2] = out[n - 4];
    }
    if (!twoHeaded)
        return;
    if (in[1] == out[1] && in[4] == out[4]) {
        out[0] = in[0];
        out[2] = in[2];
        out[3] = in[3];
    } else {
        RebuildHead(in[4], in[1], in[2], out[4], out[1], out[2], out[0]);
        out[3] = out[1];
    }
}

int64_t ParallelogramDefect(const AlignPoint* v, bool inY)
{
    const auto c = [&](size_t k) -> int64_t { return inY ? v[k].y : v[k].x; };
    return c(0) - c(1) - c(3) + c(2);
}

bool NeedsParallelogram(const AlignPoint* v, int iteration)
{
    return iteration <= 8 || std::abs(ParallelogramDefect(v, false)) > 6 || std::abs(ParallelogramDefect(v, true)) > 6;
}

void RegulariseParallelogram(AlignPoint* v, bool careful)
{
    for (int axis = 0; axis < 2; ++axis) {
        const auto c = [&](size_t k) -> int32_t& { return axis == 1 ? v[k].y : v[k].x; };
        const int64_t defect = ParallelogramDefect(v, axis == 1);
        const int64_t q = (defect < 0 ? -1 : 1) * ((std::abs(defect) + 2) / 4);
        for (size_t k = 0; k < 4; ++k) {
            const size_t previous = (k + 3) % 4, next = (k + 1) % 4;
            if (careful && std::abs(q) <= 1 && (c(k) == c(previous) || c(k) == c(next)))
                continue;
            c(k) = int32_t(k % 2 == 0 ? c(k) - q : c(k) + q);
        }
    }
    v[4] = v[0];
}

namespace {

struct Form {
    int64_t value;
    int64_t x0, x1, x2, y0, y1, y2;  // coefficients
};

Form TriangleForm(const AlignPoint* v, int32_t result, bool g)
{
    // F1 = (y0 - y1) 26 + (2 x2 - x0 - x1) 15, G1 = (x1 - x0) 26 + (2 y2 - y0 - y1) 15;
    // result 2 mirrors the 26 terms.
    const int64_t sign = result == 1 ? 1 : -1;
    Form f{};
    if (!g) {
        f = {0, -15, -15, 30, 26 * sign, -26 * sign, 0};
    } else {
        f = {0, -26 * sign, 26 * sign, 0, -15, -15, 30};
    }
    f.value = f.x0 * v[0].x + f.x1 * v[1].x + f.x2 * v[2].x + f.y0 * v[0].y + f.y1 * v[1].y + f.y2 * v[2].y;
    return f;
}

int64_t RoundedMove(int64_t form, int64_t coefficient)
{
    const int64_t n = -form * coefficient;
    return n >= 0 ? (n + 1351) / 2702 : -((-n + 1351) / 2702);
}

}  // namespace

int32_t TriangleTest(const AlignPoint* v)
{
    for (int32_t result = 1; result <= 2; ++result)
        if (std::abs(TriangleForm(v, result, false).value) < 60 && std::abs(TriangleForm(v, result, true).value) < 60)
            return result;
    return 0;
}

void RegulariseTriangle(AlignPoint* v, int32_t result, bool strict)
{
    if (result != 1 && result != 2)
        return;
    for (int g = 0; g < 2; ++g) {
        const Form f = TriangleForm(v, result, g == 1);
        const int64_t threshold = (result == 2) == (g == 0) ? 180 : 150;
        if (strict && std::abs(f.value) < threshold)
            continue;
        v[0].x += int32_t(RoundedMove(f.value, f.x0));
        v[1].x += int32_t(RoundedMove(f.value, f.x1));
        v[2].x += int32_t(RoundedMove(f.value, f.x2));
        v[0].y += int32_t(RoundedMove(f.value, f.y0));
        v[1].y += int32_t(RoundedMove(f.value, f.y1));
        v[2].y += int32_t(RoundedMove(f.value, f.y2));
    }
    v[3] = v[0];
}

}  // namespace vellshape
