#include "qbclient/core/text/Rounding.h"

#include <algorithm>
#include <cmath>
#include <limits>

double RoundHalfDown(double x)
{
    const double below = std::floor(x);
    const double above = std::ceil(x);
    if (x >= 0)
        return x - below > 0.5 ? above : below;
    return above - x < 0.5 ? above : below;
}

double LinearMapClamped(double x, double x0, double x1, double y0, double y1)
{
    if (x0 == x1)
        return y1;
    const double y = y0 + (x - x0) * (y1 - y0) / (x1 - x0);
    return std::clamp(y, std::min(y0, y1), std::max(y0, y1));
}

INT ScalePercent(INT value, INT percent)
{
    if (percent == 100)
        return value;
    // The product of two 32-bit integers is exact in a double, so a true half
    // (such as 7 at 150 %) stays an exact half and rounds down as it should.
    const double scaled = static_cast<double>(value) * percent / 100.0;
    // A result beyond 32 bits cannot be represented; saturate rather than
    // leave the conversion undefined.
    const double rounded = std::clamp(RoundHalfDown(scaled), static_cast<double>(std::numeric_limits<INT>::min()),
                                      static_cast<double>(std::numeric_limits<INT>::max()));
    return static_cast<INT>(rounded);
}
