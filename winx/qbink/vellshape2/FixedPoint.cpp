#include "qbink/vellshape2/FixedPoint.h"

#include <cstdlib>

namespace vellshape {

namespace {

// round(1024 cos(i (pi/2) / 255)) for i = 0 ... 255: a quarter turn.
constexpr int16_t kQuarterCosine[256] = {
    1024, 1024, 1024, 1024, 1024, 1024, 1023, 1023, 1023, 1022, 1022, 1022, 1021, 1021, 1020, 1020,
    1019, 1018, 1018, 1017, 1016, 1015, 1015, 1014, 1013, 1012, 1011, 1010, 1009, 1008, 1007, 1005,
    1004, 1003, 1002, 1000, 999, 998, 996, 995, 993, 992, 990, 988, 987, 985, 983, 981,
    980, 978, 976, 974, 972, 970, 968, 966, 964, 962, 959, 957, 955, 953, 950, 948,
    945, 943, 941, 938, 935, 933, 930, 928, 925, 922, 919, 917, 914, 911, 908, 905,
    902, 899, 896, 893, 890, 887, 884, 880, 877, 874, 871, 867, 864, 861, 857, 854,
    850, 847, 843, 839, 836, 832, 828, 825, 821, 817, 813, 810, 806, 802, 798, 794,
    790, 786, 782, 778, 774, 769, 765, 761, 757, 752, 748, 744, 740, 735, 731, 726,
    722, 717, 713, 708, 704, 699, 695, 690, 685, 680, 676, 671, 666, 661, 657, 652,
    647, 642, 637, 632, 627, 622, 617, 612, 607, 602, 597, 592, 586, 581, 576, 571,
    566, 560, 555, 550, 544, 539, 534, 528, 523, 517, 512, 507, 501, 496, 490, 484,
    479, 473, 468, 462, 456, 451, 445, 439, 434, 428, 422, 416, 411, 405, 399, 393,
    387, 382, 376, 370, 364, 358, 352, 346, 340, 334, 328, 322, 316, 310, 304, 298,
    292, 286, 280, 274, 268, 262, 256, 250, 244, 238, 231, 225, 219, 213, 207, 201,
    194, 188, 182, 176, 170, 163, 157, 151, 145, 138, 132, 126, 120, 113, 107, 101,
    94, 88, 82, 76, 69, 63, 57, 50, 44, 38, 32, 25, 19, 13, 6, 0
};

// Roots of 0 ... 32767, made once: the table-driven root of small values.
struct RootTable {
    uint8_t value[32768];
    RootTable()
    {
        int64_t k = 0;
        for (int64_t v = 0; v < 32768; ++v) {
            while ((k + 1) * (k + 1) <= v)
                ++k;
            value[v] = uint8_t(v - k * k > (k + 1) * (k + 1) - v ? k + 1 : k);
        }
    }
};

const RootTable& Roots()
{
    static const RootTable table;
    return table;
}

}  // namespace

int64_t Isqrt(int64_t v)
{
    if (v <= 0)
        return 0;
    int shifts = 0;
    while (v >= 32768) {
        v >>= 2;
        ++shifts;
    }
    return int64_t(Roots().value[v]) << shifts;
}

int64_t SquaredDistance(ShapePoint a, ShapePoint b)
{
    const int64_t dx = int64_t(a.x) - b.x;
    const int64_t dy = int64_t(a.y) - b.y;
    return dx * dx + dy * dy;
}

uint32_t dist(ShapePoint a, ShapePoint b)
{
    return uint32_t(Isqrt(SquaredDistance(a, b) * 1024) * 32);
}

int32_t CityBlock(ShapePoint a, ShapePoint b)
{
    return std::abs(int32_t(a.x) - b.x) + std::abs(int32_t(a.y) - b.y);
}

bool Near(ShapePoint a, ShapePoint b)
{
    return CityBlock(a, b) <= 2;
}

int32_t OctagonalDistance(ShapePoint a, ShapePoint b)
{
    const int32_t dx = std::abs(int32_t(a.x) - b.x);
    const int32_t dy = std::abs(int32_t(a.y) - b.y);
    const int32_t larger = dx > dy ? dx : dy;
    const int32_t octagonal = (dx + dy) * 683 / 1024;
    return larger > octagonal ? larger : octagonal;
}

int64_t ScaledDiv(int64_t x, int64_t y)
{
    const bool negative = x < 0;
    const int64_t m = negative ? -x : x;
    int64_t result;
    if (m < 4194304) {
        result = y == 0 ? 0 : (m << 10) / y;
    } else if (m < 134217728) {
        const int64_t d = y >> 5;
        result = (m << 5) / (d == 0 ? 1 : d);
    } else {
        const int64_t d = y >> 10;
        result = m / (d == 0 ? 1 : d);
    }
    return negative ? -result : result;
}

int32_t Cosine(int32_t angle)
{
    int32_t a = angle % kFullTurn;
    if (a < 0)
        a += kFullTurn;
    auto quarter = [](int32_t q) { return int32_t(kQuarterCosine[(q * 255 + kQuarterTurn / 2) / kQuarterTurn]); };
    if (a <= kQuarterTurn)
        return quarter(a);
    if (a <= kHalfTurn)
        return -quarter(kHalfTurn - a > kQuarterTurn ? kQuarterTurn : kHalfTurn - a);
    if (a <= kHalfTurn + kQuarterTurn)
        return -quarter(a - kHalfTurn);
    return quarter(kFullTurn - a > kQuarterTurn ? kQuarterTurn : kFullTurn - a);
}

int32_t Sine(int32_t angle)
{
    return Cosine(kQuarterTurn - angle);
}

int32_t Ramp(int64_t a, int64_t b, int32_t ya, int32_t yb, int64_t x)
{
    if (x <= a)
        return ya;
    if (x >= b)
        return yb;
    const int64_t w = (b - x) * 128 / (b - a);
    return int32_t((w * ya + (128 - w) * yb) >> 7);
}

int64_t Cross(int64_t ax, int64_t ay, int64_t bx, int64_t by)
{
    return ax * by - ay * bx;
}

int32_t CosineAt(ShapePoint p, ShapePoint a, ShapePoint b, uint32_t lengthA, uint32_t lengthB, int32_t* turn)
{
    const int64_t ax = int64_t(a.x) - p.x, ay = int64_t(a.y) - p.y;
    const int64_t bx = int64_t(b.x) - p.x, by = int64_t(b.y) - p.y;
    if (turn)
        *turn = Cross(ax, ay, bx, by) >= 0 ? 1 : -1;
    const int64_t divisor = int64_t(lengthA >> 5) * int64_t(lengthB >> 5);
    if (divisor == 0)
        return 0;
    return int32_t((ax * bx + ay * by) * 1048576 / divisor);
}

int32_t CosineAt(ShapePoint p, ShapePoint a, ShapePoint b)
{
    return CosineAt(p, a, b, dist(a, p), dist(b, p));
}

int32_t SegmentCosine(ShapePoint a, ShapePoint b, ShapePoint c, ShapePoint d)
{
    const int64_t divisor = int64_t(dist(a, b) >> 5) * int64_t(dist(c, d) >> 5);
    if (divisor == 0)
        return 0;
    const int64_t dot = (int64_t(b.x) - a.x) * (int64_t(d.x) - c.x) + (int64_t(b.y) - a.y) * (int64_t(d.y) - c.y);
    return int32_t(dot * 1048576 / divisor);
}

int32_t ScaleShift(int32_t scale)
{
    int32_t k = 0;
    while (scale > 3) {
        scale /= 2;
        ++k;
    }
    if (scale == 2)
        return k + 1;
    if (scale == 3)
        return k + 2;
    return k;
}

bool CrossLines(ShapePoint a, ShapePoint b, ShapePoint c, ShapePoint d, Crossing& crossing)
{
    const int64_t d1x = int64_t(b.x) - a.x, d1y = int64_t(b.y) - a.y;
    const int64_t d2x = int64_t(d.x) - c.x, d2y = int64_t(d.y) - c.y;
    const int64_t denominator = Cross(d1x, d1y, d2x, d2y);
    if (denominator == 0)
        return false;
    const int64_t ex = int64_t(c.x) - a.x, ey = int64_t(c.y) - a.y;
    const int64_t n1 = Cross(ex, ey, d2x, d2y);
    const int64_t n2 = Cross(ex, ey, d1x, d1y);
    crossing.t1 = n1 * 1024 / denominator;
    crossing.t2 = n2 * 1024 / denominator;
    crossing.at.x = Clamp16(a.x + n1 * d1x / denominator);
    crossing.at.y = Clamp16(a.y + n1 * d1y / denominator);
    return true;
}

int16_t Clamp16(int64_t v)
{
    return int16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}

}  // namespace vellshape
