#pragma once
// Redraws a stroke stored in thinned ("compressed") form as a smooth curve
// through its stored points: up-sample, smooth, then bend the smoothed curve
// between each pair of stored points onto their chord, a few times over.
//
// Fixed-point throughout: matrices carry 14 fraction bits. One engine, one
// thread.

#include "qbink/ink/repar/FilteringParams.h"
#include "qbink/ink/repar/ReparCore.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace kx::ink::repar {

// 3 × 3 with 14 fraction bits (1 << 14 is 1.0).
using FitMatrix = std::array<std::array<int64_t, 3>, 3>;

struct FitVector {
    int64_t x = 0;
    int64_t y = 0;
    int64_t p = 0;
};

// The transform that takes the smoothed chord u onto the stored chord v;
// nothing when the turn is too sharp or a chord too short.
std::optional<FitMatrix> chordTransform(const FitVector& u, const FitVector& v);
CorePoint applyMatrix(const FitMatrix& m, const CorePoint& point);

class StrokeRestorer {
public:
    // Smooths `points` with the row's window and fits it through them; false
    // when fewer than 2 points or an up-sampling factor below 1 refuse it.
    bool restore(const std::vector<CorePoint>& points, const RestorationRow& row);
    // The restored curve, one point per up-sampled point.
    const std::vector<CorePoint>& smoothed() const { return m_smoothed; }
    int32_t passes() const { return m_passes; }

private:
    void ExtendMargins();
    void Smooth();

    int32_t m_factor = 1;  // D
    std::vector<int64_t> m_window;
    int32_t m_centre = 0;
    int64_t m_divisor = 1;
    std::vector<CorePoint> m_upsampled;  // with margins
    std::vector<CorePoint> m_smoothed;
    int32_t m_before = 0;  // margin points before the first
    int32_t m_after = 0;
    int32_t m_passes = 0;
};

}  // namespace kx::ink::repar
