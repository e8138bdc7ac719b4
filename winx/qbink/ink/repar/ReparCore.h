#pragma once
// The core of the online re-parametrisation: resamples the pen's polyline
// by time, smooths the samples with the curve window kernels and moves the
// samples along the polyline to the spacing of the smoothed curve, as the
// stroke grows and once more when it ends.
//
// Core points are relative to the stroke's first point, with 8 fraction
// bits, and carry a scaled pressure as third coordinate; lengths are 3-D.
// Sums and products are 64-bit, so hostile coordinates cannot overflow.
// Arrays are reused from stroke to stroke. One engine, one thread.

#include "qbink/ink/repar/CurveWindowFilter.h"

#include <array>
#include <cstdint>
#include <vector>

namespace kx::ink::repar {

struct CorePoint {
    int32_t x = 0;
    int32_t y = 0;
    int32_t p = 0;

    bool operator==(const CorePoint&) const = default;
};

// The 3-D length between two points (1 for equal points).
int64_t coreDistance(const CorePoint& a, const CorePoint& b);
// 2 × end - point, saturated.
CorePoint reflect(const CorePoint& end, const CorePoint& point);

namespace CoreState {
inline constexpr int32_t Reset = 0;
inline constexpr int32_t FirstPoint = 1;
inline constexpr int32_t LeftExtended = 2;
inline constexpr int32_t Finalising = 3;
inline constexpr int32_t Finalised = 5;
inline constexpr int32_t Idle = 6;
}  // namespace CoreState

class ReparCore {
public:
    using Kernel = gfl::algo::CurveFilter::Kernel;
    using Margins = gfl::algo::CurveFilter::Margins;

    void configure(std::vector<Kernel> kernels, const Margins& margins, int32_t protectedEnds,
                   const std::array<float, 8>& spacing);
    void setDensity(float density) { m_density = density; }
    void setUnits(float strokeUpi, float strokeUpp, float currentUpi, float currentUpp);
    void setPassCount(int32_t passes) { m_passCount = passes; }

    void reset();
    void addPoint(const CorePoint& point);
    // Makes and smooths the samples the input allows; the number of new ones.
    int32_t process();
    void finalise();
    // One pass of every kernel over the whole stroke.
    void sweep();
    // Keeps every c-th sample and the last.
    void thin(int32_t c);

    int32_t state() const { return m_state; }
    const Margins& margins() const { return m_margins; }
    const std::vector<CorePoint>& input() const { return m_input; }
    const std::vector<int64_t>& inputLengths() const { return m_inputLength; }
    const std::vector<CorePoint>& output() const { return m_output; }
    // Positions and resampled points include the leading margin (and the
    // trailing one once finalising).
    const std::vector<int64_t>& positions() const { return m_positions; }
    const std::vector<CorePoint>& resampled() const { return m_resampled; }
    int32_t sampleCount() const { return int32_t(m_output.size()); }
    int64_t minimumGap() const { return m_gap; }
    int64_t step() const { return m_step; }

private:
    bool NextSample();
    int32_t GenerateSamples();
    void AppendSample(int64_t position);
    CorePoint Evaluate(int64_t position, int depth = 0);
    CorePoint Interpolate(int64_t position);
    void ExtendLeft();
    void ExtendRight();
    void UpdateStartBoundary();
    bool ProcessKernelsAt(int64_t c);
    bool Convolve(int64_t i, const Kernel& kernel);
    bool Reparametrise(int64_t i, const Kernel& kernel);
    void RecomputeOutputLengths();

    std::vector<Kernel> m_kernels;
    Margins m_margins;
    int32_t m_protectedEnds = 1;
    std::array<float, 8> m_spacing{};
    float m_density = 3.0f;
    float m_strokeUpi = 0, m_strokeUpp = 0, m_currentUpi = 0, m_currentUpp = 0;

    int32_t m_state = CoreState::Idle;
    int32_t m_passCount = 1;
    std::vector<CorePoint> m_input;
    std::vector<int64_t> m_inputLength;
    std::vector<int64_t> m_positions;
    std::vector<CorePoint> m_resampled;
    std::vector<CorePoint> m_output;
    std::vector<int64_t> m_outputLength;
    int64_t m_startBoundary = 0;
    int64_t m_endBoundary = -1;  // -1 until the stroke's end is known

    // The sample generator.
    int64_t m_accumulator = 0;
    size_t m_lastKnown = 0;
    int64_t m_lastPosition = 0;
    size_t m_searchIndex = 0;
    int64_t m_step = 768;
    int64_t m_gap = 0;
    size_t m_segment = 1;  // where the last evaluation was found

    // Folds of the point reflection beyond which positions are clamped.
    static constexpr int kMaxFolds = 64;
};

}  // namespace kx::ink::repar
