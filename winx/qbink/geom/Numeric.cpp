#include "qbink/geom/Numeric.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kx::geom {

bool rectsOverlap(const Rect& a, const Rect& b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

uint32_t contrastColour(uint32_t background, uint32_t first, uint32_t second)
{
    auto distance = [background](uint32_t colour) {
        int sum = 0;
        for (int shift = 0; shift <= 16; shift += 8)
            sum += std::abs(int((background >> shift) & 0xFF) - int((colour >> shift) & 0xFF));
        return sum;
    };
    return distance(first) > distance(second) ? first : second;
}

int32_t mul12(int32_t a, int32_t b)
{
    // Wrapping 32-bit products, as the drawing code computes them.
    const uint32_t high = uint32_t(b) * uint32_t(a >> 12);
    const uint32_t low = uint32_t(b) * uint32_t(a & 0xFFF);
    return int32_t(high + uint32_t(int32_t(low) >> 12));
}

int32_t div12(int32_t a, int32_t b)
{
    if (b == 0)
        return 0;
    return static_cast<int32_t>((int64_t(a) * 4096) / b);
}

int32_t sqrt64(int32_t a)
{
    if (a < 1 || a > 0x3FFFFFFF)
        return 1;
    int32_t r = static_cast<int32_t>(std::sqrt(double(a)));
    while (int64_t(r) * r > a)
        --r;
    while (int64_t(r + 1) * (r + 1) <= a)
        ++r;
    const int32_t d = a - r * r;
    return 64 * r + (4096 * d) / (128 * r);
}

}  // namespace kx::geom

namespace kx::geom {

int32_t mulDiv(int32_t a, int32_t b, int32_t c)
{
    if (c == 0)
        return -1;
    const int64_t product = int64_t(a) * b;
    const bool negative = (product < 0) != (c < 0);
    const uint64_t magnitude = product < 0 ? uint64_t(-product) : uint64_t(product);
    const uint64_t divisor = c < 0 ? uint64_t(-int64_t(c)) : uint64_t(c);
    const uint64_t quotient = (magnitude + divisor / 2) / divisor;
    if (quotient > uint64_t(INT32_MAX))
        return -1;
    return negative ? -int32_t(quotient) : int32_t(quotient);
}

int32_t saturate32(int64_t value)
{
    return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

}  // namespace kx::geom
