#include "qbink/vellshape2/Regulariser.h"

#include "qbink/vellshape2/FixedPoint.h"

#include <algorithm>
#include <cstdlib>

namespace vellshape {

const ShapePoint kEllipseTemplate[32] = {
    {512, 0}, {502, 100}, {473, 196}, {426, 284}, {362, 362}, {284, 426}, {196, 473}, {100, 502},
    {0, 512}, {-100, 502}, {-196, 473}, {-284, 426}, {-362, 362}, {-426, 284}, {-473, 196}, {-502, 100},
    {-512, 0}, {-502, -100}, {-473, -196}, {-426, -284}, {-362, -362}, {-284, -426}, {-196, -473}, {-100, -502},
    {0, -512}, {100, -502}, {196, -473}, {284, -426}, {362, -362}, {426, -284}, {473, -196}, {502, -100}
};

namespace {

struct P64 {
    int64_t x;
    int64_t y;
};

P64 Of(ShapePoint p)
{
    return P64{p.x, p.y};
}

ShapePoint To16(P64 p)
{
    return ShapePoint{Clamp16(p.x), Clamp16(p.y)};
}

int64_t Length(int64_t dx, int64_t dy)
{
    return Isqrt(dx * dx + dy * dy);
}

// Rotation by (c, s), both x 1024.
P64 Rotate(P64 p, int64_t c, int64_t s)
{
    return P64{(p.x * c - p.y * s) >> 10, (p.y * c + p.x * s) >> 10};
}

// Moves a and b symmetrically about their midpoint so that b - a is scaled
// by factor / 512.
void ScalePair(ShapePoint& a, ShapePoint& b, int64_t factor)
{
    const int64_t dx = (int64_t(b.x) - a.x) * factor / 512, dy = (int64_t(b.y) - a.y) * factor / 512;
    const int64_t sx = int64_t(a.x) + b.x, sy = int64_t(a.y) + b.y;
    a = ShapePoint{Clamp16((sx - dx) >> 1), Clamp16((sy - dy) >> 1)};
    b = ShapePoint{Clamp16((sx + dx) >> 1), Clamp16((sy + dy) >> 1)};
}

void DrawFromTemplate(Answer& answer, int64_t cx, int64_t cy, int64_t rx, int64_t ry)
{
    answer.points.resize(33);
    for (size_t k = 0; k < 32; ++k)
        answer.points[k] = ShapePoint{Clamp16((kEllipseTemplate[k].x * rx >> 9) + cx),
                                      Clamp16((kEllipseTemplate[k].y * ry >> 9) + cy)};
    answer.points[32] = answer.points[0];
}

void AlignParallelogram(std::vector<ShapePoint>& p)
{
    int64_t dx = int64_t(p[1].x) - p[0].x, dy = int64_t(p[1].y) - p[0].y;
    if (std::llabs(dy) >= std::llabs(dx)) {
        dx = int64_t(p[2].x) - p[1].x;
        dy = int64_t(p[2].y) - p[1].y;
    }
    const int64_t length = Length(dx, dy);
    if (length == 0)
        return;
    int64_t c = dx * 1024 / length, s = dy * 1024 / length;
    if (c < 0) {
        c = -c;
        s = -s;
    }
    if (std::llabs(s) >= 200)
        return;
    const P64 centre{(int64_t(p[0].x) + p[2].x) / 2, (int64_t(p[0].y) + p[2].y) / 2};
    for (size_t i = 0; i < 4; ++i) {
        const P64 r = Rotate(P64{p[i].x - centre.x, p[i].y - centre.y}, c, -s);
        p[i] = To16(P64{r.x + centre.x, r.y + centre.y});
    }
    for (size_t i = 0; i < 4; ++i) {
        const ShapePoint& start = p[i];
        ShapePoint& end = p[(i + 1) % 4];
        if (std::abs(int32_t(end.x) - start.x) < std::abs(int32_t(end.y) - start.y))
            end.x = start.x;
        else
            end.y = start.y;
    }
    p[4] = p[0];
}

}  // namespace

void RegulariseEllipse(Answer& answer)
{
    if (answer.extra.size() < 6)
        return;
    const int64_t cx = answer.extra[0], cy = answer.extra[1], a = answer.extra[2], b = answer.extra[3];
    const int64_t c = answer.extra[4], d = answer.extra[5];
    if (a + b > 0 && std::llabs(a - b) * 1024 / (a + b) < 150) {
        const int64_t r = (a + b) / 2;
        DrawFromTemplate(answer, cx, cy, r, r);
        answer.name = "ELLI_c";
        answer.extra.resize(3);
        answer.extra[2] = Clamp16(r);
    } else if (std::llabs(c) < 200) {
        DrawFromTemplate(answer, cx, cy, b, a);
        answer.extra[4] = 0;
        answer.extra[5] = 1024;
        answer.name = "ELLI_v";
    } else if (std::llabs(d) < 200) {
        DrawFromTemplate(answer, cx, cy, a, b);
        answer.extra[4] = 1024;
        answer.extra[5] = 0;
        answer.name = "ELLI_h";
    }
}

void RegulariseParallelogram(Answer& answer)
{
    std::vector<ShapePoint>& p = answer.points;
    if (p.size() != 5)
        return;
    const int64_t d1 = dist(p[0], p[2]), d2 = dist(p[1], p[3]);
    const int64_t m = (d1 + d2) / 2;
    if (m == 0 || d1 == 0 || d2 == 0 || std::llabs(d1 - d2) * 1024 / m > 199)
        return;
    const P64 c{(int64_t(p[0].x) + p[2].x) / 2, (int64_t(p[0].y) + p[2].y) / 2};
    const int64_t q = (d1 - d2) >> 2;
    {
        const int64_t f = 512 - q * 1024 / d1;
        const P64 v{(int64_t(p[2].x) - p[0].x) * f >> 10, (int64_t(p[2].y) - p[0].y) * f >> 10};
        p[0] = To16(P64{c.x - v.x, c.y - v.y});
        p[2] = To16(P64{c.x + v.x, c.y + v.y});
    }
    {
        const int64_t f = 512 + q * 1024 / d2;
        const P64 v{(int64_t(p[3].x) - p[1].x) * f >> 10, (int64_t(p[3].y) - p[1].y) * f >> 10};
        p[1] = To16(P64{c.x - v.x, c.y - v.y});
        p[3] = To16(P64{c.x + v.x, c.y + v.y});
    }
    p[4] = p[0];
    answer.name = "PARA_r";
    const int64_t s1 = dist(p[0], p[1]), s2 = dist(p[1], p[2]);
    if (s1 == 0 || s2 == 0)
        return;
    if (std::llabs(s1 - s2) * 1024 / ((s1 + s2) / 2) < 320) {
        const int64_t qs = (s1 - s2) >> 2;
        const int64_t shorten = 512 - qs * 1024 / s1;
        ScalePair(p[0], p[1], shorten);
        ScalePair(p[2], p[3], shorten);
        const int64_t lengthen = 512 + qs * 1024 / s2;
        ScalePair(p[1], p[2], lengthen);
        ScalePair(p[3], p[0], lengthen);
        p[4] = p[0];
        answer.name = "PARA_s";
    }
    AlignParallelogram(p);
}

void RegulariseTriangle(Answer& answer)
{
    std::vector<ShapePoint>& p = answer.points;
    if (p.size() < 4)
        return;
    const int64_t s1 = dist(p[0], p[1]), s2 = dist(p[1], p[2]), s3 = dist(p[2], p[0]);
    if (s1 == 0 || s2 == 0 || s3 == 0)
        return;
    const P64 g{(int64_t(p[0].x) + p[1].x + p[2].x) / 3, (int64_t(p[0].y) + p[1].y + p[2].y) / 3};
    const int64_t m = (s1 + s2 + s3) / 3;
    const int64_t r1 = (s1 - s2) * 1024 / m, r2 = (s2 - s3) * 1024 / m, r3 = (s1 - s3) * 1024 / m;
    if (((r1 * r1 + r2 * r2 + r3 * r3) / 3 & ~int64_t(1023)) < 81920) {
        ShapePoint corners[3];
        for (size_t i = 0; i < 3; ++i) {
            const P64 c = Of(p[i]), a = Of(p[(i + 1) % 3]), b = Of(p[(i + 2) % 3]);
            const P64 mid{(a.x + b.x) / 2, (a.y + b.y) / 2};
            P64 turned{-(b.y - a.y), b.x - a.x};
            // The apex is raised on the corner's side of its opposite side.
            if (turned.x * (c.x - mid.x) + turned.y * (c.y - mid.y) < 0)
                turned = P64{-turned.x, -turned.y};
            const P64 apex{mid.x + (turned.x * 55 >> 6), mid.y + (turned.y * 55 >> 6)};
            corners[i] = To16(P64{(2 * c.x + apex.x) / 3, (2 * c.y + apex.y) / 3});
        }
        std::copy(corners, corners + 3, p.begin());
        p[3] = p[0];
    }
    int best = -1;
    int64_t bestSlope = 0;
    bool vertical = false;
    for (int i = 0; i < 3; ++i) {
        const int64_t dx = int64_t(p[size_t((i + 1) % 3)].x) - p[size_t(i)].x;
        const int64_t dy = int64_t(p[size_t((i + 1) % 3)].y) - p[size_t(i)].y;
        if (dx == 0) {
            vertical = true;
            break;
        }
        const int64_t slope = std::llabs(dy) * 1024 / std::llabs(dx);
        if (best < 0 || slope < bestSlope) {
            best = i;
            bestSlope = slope;
        }
    }
    if (!vertical && best >= 0) {
        const ShapePoint a = p[size_t(best)], b = p[size_t((best + 1) % 3)];
        const int64_t dx = int64_t(b.x) - a.x, dy = int64_t(b.y) - a.y;
        const int64_t length = Length(dx, dy);
        const int64_t c = std::llabs(dx) * 1024 / length, s = dy * 1024 / length;
        if (std::llabs(s) < 200) {
            const int64_t sine = answer.orientation ? s : -s;
            for (size_t i = 0; i < 3; ++i) {
                const P64 r = Rotate(P64{p[i].x - g.x, p[i].y - g.y}, c, sine);
                p[i] = To16(P64{r.x + g.x, r.y + g.y});
            }
        }
    }
    if (std::abs(p[1].y - p[0].y) < 4)
        p[1].y = p[0].y;
    if (std::abs(p[2].y - p[1].y) < 4)
        p[2].y = p[1].y;
    if (std::abs(p[0].y - p[2].y) < 4)
        p[0].y = p[2].y;
    p[3] = p[0];
}

namespace {

struct Axis {
    int64_t ux = 0;
    int64_t uy = 0;
    int64_t asymmetry = INT64_MAX;
    size_t k = 0;
    bool edge = false;
};

// Pair j of a candidate: the two point indexes.
std::pair<size_t, size_t> PairOf(const Axis& axis, size_t j, size_t m)
{
    const size_t left = (axis.k + m - j % m) % m;
    const size_t right = (axis.k + (axis.edge ? 1 : 0) + j) % m;
    return {left, right};
}

P64 ToAxisFrame(ShapePoint p, P64 g, int64_t ux, int64_t uy)
{
    return Rotate(P64{p.x - g.x, p.y - g.y}, ux, -uy);
}

bool MeasureAxis(const std::vector<ShapePoint>& p, size_t m, P64 g, Axis& axis)
{
    P64 a = Of(p[axis.k]);
    if (axis.edge) {
        const ShapePoint b = p[(axis.k + 1) % m];
        a = P64{(a.x + b.x) / 2, (a.y + b.y) / 2};
    }
    const int64_t length = Length(a.x - g.x, a.y - g.y);
    if (length == 0)
        return false;
    axis.ux = (a.x - g.x) * 1024 / length;
    axis.uy = (a.y - g.y) * 1024 / length;
    axis.asymmetry = 0;
    for (size_t j = 0; j <= m / 2; ++j) {
        const auto [left, right] = PairOf(axis, j, m);
        const P64 l = ToAxisFrame(p[left], g, axis.ux, axis.uy), r = ToAxisFrame(p[right], g, axis.ux, axis.uy);
        axis.asymmetry = std::max<int64_t>(axis.asymmetry, std::llabs(l.x - r.x) + std::llabs(l.y + r.y));
    }
    return true;
}

void MakeSymmetric(Answer& answer)
{
    std::vector<ShapePoint>& p = answer.points;
    BoundingBox box;
    for (const ShapePoint& point : p)
        box.Add(point);
    const int64_t size = box.Size();
    if (p.size() < 3 || size == 0)
        return;
    const size_t m = answer.closed ? p.size() - 1 : p.size();
    if (m < 2)
        return;
    P64 g{0, 0};
    for (size_t i = 0; i < m; ++i) {
        g.x += p[i].x;
        g.y += p[i].y;
    }
    g = P64{g.x / int64_t(m), g.y / int64_t(m)};
    Axis best;
    bool found = false;
    auto consider = [&](size_t k, bool edge) {
        Axis axis;
        axis.k = k;
        axis.edge = edge;
        if (MeasureAxis(p, m, g, axis) && (!found || axis.asymmetry < best.asymmetry)) {
            best = axis;
            found = true;
        }
    };
    if (answer.closed) {
        for (size_t k = 0; k < m; ++k) {
            consider(k, false);
            consider(k, true);
        }
    } else if (p.size() % 2 == 1) {
        consider(m / 2, false);
    } else {
        consider(m / 2 - 1, true);
    }
    if (!found || best.asymmetry * 1024 / size >= 256)
        return;
    if (std::llabs(best.uy) < 256) {
        best.ux = best.ux >= 0 ? 1024 : -1024;
        best.uy = 0;
    } else if (std::llabs(best.ux) < 256) {
        best.ux = 0;
        best.uy = best.uy > 0 ? 1024 : -1024;
    }
    const std::vector<ShapePoint> original = p;
    for (size_t j = 0; j <= m / 2; ++j) {
        const auto [left, right] = PairOf(best, j, m);
        const P64 l = ToAxisFrame(original[left], g, best.ux, best.uy);
        const P64 r = ToAxisFrame(original[right], g, best.ux, best.uy);
        const int64_t x = (l.x + r.x) / 2, y = (l.y - r.y) / 2;
        const P64 newLeft = Rotate(P64{x, y}, best.ux, best.uy), newRight = Rotate(P64{x, -y}, best.ux, best.uy);
        p[left] = To16(P64{newLeft.x + g.x, newLeft.y + g.y});
        p[right] = To16(P64{newRight.x + g.x, newRight.y + g.y});
    }
    if (answer.closed)
        p.back() = p.front();
}

}  // namespace

void RegularisePolygon(Answer& answer)
{
    std::vector<ShapePoint>& p = answer.points;
    bool previousHorizontal = false, firstHorizontal = false, firstVertical = false;
    for (size_t i = 0; i + 1 < p.size(); ++i) {
        const int64_t length = dist(p[i], p[i + 1]);
        if (length == 0)
            break;
        const int64_t dx = int64_t(p[i + 1].x) - p[i].x, dy = int64_t(p[i + 1].y) - p[i].y;
        bool horizontal = false, vertical = false;
        if (std::llabs(dy) * 1048576 / length < 180 && !previousHorizontal) {
            p[i].y = p[i + 1].y = int16_t((int32_t(p[i].y) + p[i + 1].y) >> 1);
            horizontal = true;
        }
        if (std::llabs(dx) * 1048576 / length < 180) {
            p[i].x = p[i + 1].x = int16_t((int32_t(p[i].x) + p[i + 1].x) >> 1);
            vertical = true;
        }
        if (i == 0) {
            firstHorizontal = horizontal;
            firstVertical = vertical;
        }
        previousHorizontal = horizontal;
    }
    if (answer.closed && p.size() >= 2) {
        const ShapePoint last = p.back();
        if (firstHorizontal) {
            p[0].y = p[1].y = last.y;
        } else {
            p[0].x = last.x;
            if (firstVertical)
                p[1].x = last.x;
            else
                p[0].y = last.y;
        }
    }
    MakeSymmetric(answer);
}

}  // namespace vellshape
