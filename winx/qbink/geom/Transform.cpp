#include "qbink/geom/Transform.h"

#include <cmath>
#include <limits>

namespace kx::geom {

namespace {

int32_t Narrow(int64_t v)
{
    if (v > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

// v × m shifted right by `shift` (left when negative), with a bias added
// before a right shift.
int64_t Shifted(int64_t product, int shift, int64_t bias)
{
    if (shift <= 0)
        return shift < -62 ? product : product * (int64_t(1) << -shift);
    if (shift > 62)
        return product < 0 ? -1 : 0;
    return (product + bias) >> shift;
}

}  // namespace

FixedScale FixedScale::fromReal(double d)
{
    if (d == 0 || !std::isfinite(d))
        return FixedScale{0, 0};
    int e = 0;
    const double f = std::frexp(d, &e);
    return FixedScale{static_cast<int32_t>(std::trunc(f * double(1 << 30))), e};
}

double FixedScale::toReal() const
{
    return std::ldexp(double(mantissa), exponent - 30);
}

int64_t FixedScale::roundProduct(int64_t v) const
{
    const int shift = 30 - exponent;
    return Shifted(v * mantissa, shift, shift > 0 && shift <= 62 ? int64_t(1) << (shift - 1) : 0);
}

int64_t FixedScale::floorProduct(int64_t v) const
{
    return Shifted(v * mantissa, 30 - exponent, 0);
}

int64_t FixedScale::ceilProduct(int64_t v) const
{
    const int shift = 30 - exponent;
    return Shifted(v * mantissa, shift, shift > 0 && shift <= 62 ? (int64_t(1) << shift) - 1 : 0);
}

int64_t FixedScale::fineProduct(int64_t v, int fractionBits) const
{
    return Shifted(v * mantissa, 30 - fractionBits - exponent, 0);
}

void ScaleShiftTransform::apply(Point& point) const
{
    point.x = Narrow(m_scaleX.roundProduct(point.x) + m_shiftX);
    point.y = Narrow(m_scaleY.roundProduct(point.y) + m_shiftY);
}

Point ScaleShiftTransform::scaleUp(Point size) const
{
    return Point{Narrow(m_scaleX.ceilProduct(size.x)), Narrow(m_scaleY.ceilProduct(size.y))};
}

Point ScaleShiftTransform::applyFine(Point point, int fractionBits) const
{
    return Point{Narrow(m_scaleX.fineProduct(point.x, fractionBits) + (int64_t(m_shiftX) << fractionBits)),
                 Narrow(m_scaleY.fineProduct(point.y, fractionBits) + (int64_t(m_shiftY) << fractionBits))};
}

Rect ScaleShiftTransform::mapRect(const Rect& rect) const
{
    return Rect{Narrow(m_scaleX.floorProduct(rect.left) + m_shiftX), Narrow(m_scaleY.floorProduct(rect.top) + m_shiftY),
                Narrow(m_scaleX.ceilProduct(rect.right) + m_shiftX),
                Narrow(m_scaleY.ceilProduct(rect.bottom) + m_shiftY)};
}

bool ScaleShiftTransform::setInverseOf(const ShiftScaleTransform& other)
{
    const double sx = other.scaleX();
    const double sy = other.scaleY();
    if (sx == 0 || sy == 0)
        return false;
    *this = ScaleShiftTransform(1 / sx, 1 / sy, Narrow(-int64_t(other.shiftX())), Narrow(-int64_t(other.shiftY())));
    return true;
}

void ShiftScaleTransform::apply(Point& point) const
{
    point.x = Narrow(m_scaleX.roundProduct(int64_t(point.x) + m_shiftX));
    point.y = Narrow(m_scaleY.roundProduct(int64_t(point.y) + m_shiftY));
}

Rect ShiftScaleTransform::mapRect(const Rect& rect) const
{
    return Rect{Narrow(m_scaleX.floorProduct(int64_t(rect.left) + m_shiftX)),
                Narrow(m_scaleY.floorProduct(int64_t(rect.top) + m_shiftY)),
                Narrow(m_scaleX.ceilProduct(int64_t(rect.right) + m_shiftX)),
                Narrow(m_scaleY.ceilProduct(int64_t(rect.bottom) + m_shiftY))};
}

bool ShiftScaleTransform::setInverseOf(const ScaleShiftTransform& other)
{
    const double sx = other.scaleX();
    const double sy = other.scaleY();
    if (sx == 0 || sy == 0)
        return false;
    *this = ShiftScaleTransform(1 / sx, 1 / sy, Narrow(-int64_t(other.shiftX())), Narrow(-int64_t(other.shiftY())));
    return true;
}

}  // namespace kx::geom
