#pragma once
// Fixed-point affine transforms per axis: ink units to canvas, window and
// selection coordinates.
//
// A scale s is a 32-bit mantissa m and exponent e with s = m × 2^(e - 30);
// mapping a value costs one 64-bit multiply and one arithmetic shift, halves
// rounding up. ScaleShiftTransform maps p to p × s + t, ShiftScaleTransform
// to (p + t) × s. Plain values; any thread.

#include <cstdint>

namespace kx::geom {

struct Point {
    int32_t x = 0;
    int32_t y = 0;
};

// left and top inclusive, right and bottom exclusive.
struct Rect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    bool isEmpty() const { return left >= right || top >= bottom; }
    bool operator==(const Rect&) const = default;
};

// A scale as mantissa and exponent.
struct FixedScale {
    int32_t mantissa = 1 << 29;
    int32_t exponent = 1;

    static FixedScale fromReal(double d);
    double toReal() const;
    // round(v × s): the 64-bit product, halves up.
    int64_t roundProduct(int64_t v) const;
    // floor(v × s) and ceil(v × s).
    int64_t floorProduct(int64_t v) const;
    int64_t ceilProduct(int64_t v) const;
    // (v × m) >> (30 - k - e): v × s with k fraction bits, truncated down.
    int64_t fineProduct(int64_t v, int fractionBits) const;
};

class S_S_Transform {
public:
    virtual void apply(Point& point) const = 0;
    virtual double scaleX() const = 0;
    virtual double scaleY() const = 0;
    virtual int32_t shiftX() const = 0;
    virtual int32_t shiftY() const = 0;
    virtual void setScaleX(double scale) = 0;
    virtual void setScaleY(double scale) = 0;
    virtual void setShiftX(int32_t shift) = 0;
    virtual void setShiftY(int32_t shift) = 0;
    virtual ~S_S_Transform() = default;
};

class ShiftScaleTransform;

// The two scales and shifts both transforms keep, with their accessors.
class AxisScales : public S_S_Transform {
public:
    double scaleX() const override { return m_scaleX.toReal(); }
    double scaleY() const override { return m_scaleY.toReal(); }
    int32_t shiftX() const override { return m_shiftX; }
    int32_t shiftY() const override { return m_shiftY; }
    void setScaleX(double scale) override { m_scaleX = FixedScale::fromReal(scale); }
    void setScaleY(double scale) override { m_scaleY = FixedScale::fromReal(scale); }
    void setShiftX(int32_t shift) override { m_shiftX = shift; }
    void setShiftY(int32_t shift) override { m_shiftY = shift; }
    const FixedScale& fixedScaleX() const { return m_scaleX; }
    const FixedScale& fixedScaleY() const { return m_scaleY; }

protected:
    AxisScales() = default;
    AxisScales(double scaleX, double scaleY, int32_t shiftX, int32_t shiftY)
        : m_scaleX(FixedScale::fromReal(scaleX)), m_scaleY(FixedScale::fromReal(scaleY)), m_shiftX(shiftX),
          m_shiftY(shiftY)
    {
    }

    FixedScale m_scaleX;
    FixedScale m_scaleY;
    int32_t m_shiftX = 0;
    int32_t m_shiftY = 0;
};

class ScaleShiftTransform final : public AxisScales {
public:
    ScaleShiftTransform() = default;
    ScaleShiftTransform(double scaleX, double scaleY, int32_t shiftX, int32_t shiftY)
        : AxisScales(scaleX, scaleY, shiftX, shiftY)
    {
    }

    void apply(Point& point) const override;
    // ceil(v × s) per axis, without the shift: for sizes.
    Point scaleUp(Point size) const;
    // The point with `fractionBits` fraction bits: ((x × m) >> (30 - k - e)) + (t << k).
    Point applyFine(Point point, int fractionBits) const;
    // Left and top rounded down, right and bottom up: covers the original.
    Rect mapRect(const Rect& rect) const;
    // Becomes the inverse of `other` (scales 1/s, shifts -t); false, and
    // unchanged, when either of its scales is 0.
    bool setInverseOf(const ShiftScaleTransform& other);
};

class ShiftScaleTransform final : public AxisScales {
public:
    ShiftScaleTransform() = default;
    ShiftScaleTransform(double scaleX, double scaleY, int32_t shiftX, int32_t shiftY)
        : AxisScales(scaleX, scaleY, shiftX, shiftY)
    {
    }

    void apply(Point& point) const override;
    Rect mapRect(const Rect& rect) const;
    bool setInverseOf(const ScaleShiftTransform& other);
};

}  // namespace kx::geom
