#include "qbink/ink/repar/ReparCore.h"
#include "qbink/geom/Numeric.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kx::ink::repar {

namespace {

int64_t Round(double value)
{
    return int64_t(value > 0 ? value + 0.5 : value - 0.5);
}

using Wide = __int128;

Wide Squared(int64_t d)
{
    return Wide(d) * d;
}

}  // namespace

int64_t coreDistance(const CorePoint& a, const CorePoint& b)
{
    // Points far apart on hostile pages would overflow 64 bits here.
    const Wide sum = Squared(int64_t(a.x) - b.x) + Squared(int64_t(a.y) - b.y) + Squared(int64_t(a.p) - b.p);
    return gfl::algo::isqrt(uint64_t(std::min<Wide>(sum, Wide(UINT64_MAX))));
}

CorePoint reflect(const CorePoint& end, const CorePoint& point)
{
    return CorePoint{geom::saturate32(2 * int64_t(end.x) - point.x), geom::saturate32(2 * int64_t(end.y) - point.y),
                     geom::saturate32(2 * int64_t(end.p) - point.p)};
}

void ReparCore::configure(std::vector<Kernel> kernels, const Margins& margins, int32_t protectedEnds,
                          const std::array<float, 8>& spacing)
{
    m_kernels = std::move(kernels);
    m_margins = margins;
    m_protectedEnds = protectedEnds;
    m_spacing = spacing;
}

void ReparCore::setUnits(float strokeUpi, float strokeUpp, float currentUpi, float currentUpp)
{
    m_strokeUpi = strokeUpi;
    m_strokeUpp = strokeUpp;
    m_currentUpi = currentUpi;
    m_currentUpp = currentUpp;
}

void ReparCore::reset()
{
    m_state = CoreState::Reset;
    m_input.clear();
    m_inputLength.clear();
    m_positions.clear();
    m_resampled.clear();
    m_output.clear();
    m_outputLength.clear();
    m_startBoundary = 0;
    m_endBoundary = -1;
    m_accumulator = 0;
    m_lastKnown = 0;
    m_lastPosition = 0;
    m_searchIndex = 0;
    m_segment = 1;
}

void ReparCore::addPoint(const CorePoint& point)
{
    if (m_state == CoreState::Reset) {
        const size_t leading = size_t(m_margins.leading);
        m_positions.assign(leading, 0);
        m_resampled.assign(leading, point);
        m_input.push_back(point);
        m_inputLength.push_back(0);
        m_positions.push_back(0);
        m_resampled.push_back(point);
        m_output.push_back(point);
        m_outputLength.push_back(1);
        const float us = m_strokeUpi, uc = m_currentUpi, ps = m_strokeUpp, pc = m_currentUpp;
        const auto& s = m_spacing;
        const double f = s[0] * us + s[1] * uc + s[2] * std::max(us, uc) + s[3] * std::min(us, uc) + s[4] * ps +
                         s[5] * pc + s[6] * std::max(ps, pc) + s[7] * std::min(ps, pc);
        m_gap = (uc == 0 || pc == 0 || f <= 0) ? 0 : Round(std::max(0.25 * pc, f) * 256);
        // A step of 0 would divide by zero; the density is at least positive.
        m_step = std::max<int64_t>(1, Round(double(m_density) * 256));
        m_state = CoreState::FirstPoint;
        return;
    }
    if (m_input.back() == point)
        return;
    m_inputLength.push_back(m_inputLength.back() + coreDistance(m_input.back(), point));
    m_input.push_back(point);
}

bool ReparCore::NextSample()
{
    int64_t a = m_accumulator + 256;
    const int64_t u = (a * 256) / m_step;
    const int64_t k = u >> 8;
    const int64_t t = u & 255;
    if (k > int64_t(m_lastKnown) || (k == int64_t(m_lastKnown) && t != 0))
        return false;
    int64_t g = t == 0 ? m_inputLength[size_t(k)]
                       : (m_inputLength[size_t(k)] * (256 - t) + m_inputLength[size_t(k) + 1] * t) / 256;
    const int64_t h = m_lastPosition + m_gap;
    if (g < h) {
        // Slow movement: the next sample keeps the minimum gap instead.
        if (m_inputLength[m_lastKnown] < h)
            return false;
        size_t j = m_searchIndex;
        while (j < m_lastKnown && m_inputLength[j] < h)
            ++j;
        m_searchIndex = j > 0 ? j - 1 : 0;
        int64_t m = int64_t(j) * 256;
        if (j > 0 && m_inputLength[j] != h)
            m = int64_t(j - 1) * 256 + (h - m_inputLength[j - 1]) * 256 / (m_inputLength[j] - m_inputLength[j - 1]);
        a = (m * m_step + 127) >> 8;
        g = h;
    }
    AppendSample(g);
    m_accumulator = a;
    m_lastPosition = g;
    return true;
}

void ReparCore::AppendSample(int64_t position)
{
    m_positions.push_back(position);
    const CorePoint point = Evaluate(position);
    m_resampled.push_back(point);
    m_outputLength.push_back(coreDistance(m_output.back(), point));
    m_output.push_back(point);
}

int32_t ReparCore::GenerateSamples()
{
    int32_t count = 0;
    for (;;) {
        while (NextSample())
            ++count;
        if (m_lastKnown + 1 >= m_input.size())
            return count;
        ++m_lastKnown;
    }
}

CorePoint ReparCore::Interpolate(int64_t s)
{
    const auto& len = m_inputLength;
    if (m_input.size() == 1 || s <= 0)
        return m_input.front();
    if (s >= len.back())
        return m_input.back();
    // The segment [j - 1, j] holding s, searched from the last one used:
    // evaluations come in order along the stroke.
    size_t j = std::clamp<size_t>(m_segment, 1, len.size() - 1);
    while (j + 1 < len.size() && len[j] < s)
        ++j;
    while (j > 1 && len[j - 1] > s)
        --j;
    m_segment = j;
    const CorePoint& a = m_input[j - 1];
    const CorePoint& b = m_input[j];
    const int64_t along = s - len[j - 1];
    const int64_t span = len[j] - len[j - 1];
    const auto mix = [&](int32_t from, int32_t to) { return geom::saturate32(from + (int64_t(to) - from) * along / span); };
    return CorePoint{mix(a.x, b.x), mix(a.y, b.y), mix(a.p, b.p)};
}

// Point reflection: outside the polyline the curve continues as its mirror
// image through the end point, folded once per further length.
CorePoint ReparCore::Evaluate(int64_t s, int depth)
{
    const int64_t total = m_inputLength.back();
    if (total <= 0 || m_input.size() == 1)
        return m_input.front();
    if (depth < kMaxFolds && s < 0)
        return reflect(m_input.front(), Evaluate(-s, depth + 1));
    if (depth < kMaxFolds && s > total)
        return reflect(m_input.back(), Evaluate(2 * total - s, depth + 1));
    return Interpolate(std::clamp<int64_t>(s, 0, total));
}

void ReparCore::ExtendLeft()
{
    const int64_t leading = m_margins.leading;
    const int64_t last = leading + int64_t(m_output.size()) - 1;
    for (int64_t k = 1; k <= leading; ++k) {
        const int64_t inner = std::min(leading + k, last);
        m_resampled[size_t(leading - k)] = reflect(m_resampled[size_t(leading)], m_resampled[size_t(inner)]);
        m_positions[size_t(leading - k)] = 2 * m_positions[size_t(leading)] - m_positions[size_t(inner)];
    }
}

// The trailing margin follows the last sample (it exists once finalising).
void ReparCore::ExtendRight()
{
    const int64_t leading = m_margins.leading;
    const int64_t trailing = m_margins.trailing;
    const int64_t end = leading + int64_t(m_output.size()) - 1;
    for (int64_t k = 1; k <= trailing; ++k) {
        const int64_t inner = std::max(end - k, leading);
        m_resampled[size_t(end + k)] = reflect(m_resampled[size_t(end)], m_resampled[size_t(inner)]);
        m_positions[size_t(end + k)] = 2 * m_positions[size_t(end)] - m_positions[size_t(inner)];
    }
}

void ReparCore::UpdateStartBoundary()
{
    if (m_protectedEnds <= 0)
        return;
    const size_t lastInput = m_input.size() - 1;
    const int64_t limit = m_inputLength[std::min(size_t(m_protectedEnds), lastInput)];
    const int64_t leading = m_margins.leading;
    int64_t sample = m_startBoundary;
    while (sample + 1 < int64_t(m_output.size()) && m_positions[size_t(leading + sample + 1)] <= limit)
        ++sample;
    m_startBoundary = sample;
}

int32_t ReparCore::process()
{
    if (m_state != CoreState::FirstPoint && m_state != CoreState::LeftExtended)
        return 0;
    const int32_t before = sampleCount();
    const int32_t added = GenerateSamples();
    if (added > 0)
        UpdateStartBoundary();
    if (m_passCount <= 0)
        return added;
    for (int32_t s = before; s < before + added; ++s) {
        if (m_state == CoreState::FirstPoint) {
            if (s < m_margins.leading)
                continue;
            ExtendLeft();
            m_state = CoreState::LeftExtended;
        }
        ProcessKernelsAt(s);
    }
    return added;
}

void ReparCore::finalise()
{
    if (m_state == CoreState::Reset) {
        m_state = CoreState::Idle;
        return;
    }
    if (m_state != CoreState::FirstPoint && m_state != CoreState::LeftExtended)
        return;
    const int64_t n0 = sampleCount();
    if (GenerateSamples() > 0)
        UpdateStartBoundary();
    const int64_t total = m_inputLength.back();
    if (m_positions.back() != total)
        AppendSample(total);
    m_positions.resize(m_positions.size() + size_t(m_margins.trailing), 0);
    m_resampled.resize(m_resampled.size() + size_t(m_margins.trailing));
    ExtendRight();
    if (m_state < CoreState::LeftExtended)
        ExtendLeft();
    m_state = CoreState::Finalising;
    // The end is known: a window may reach the protected end points but no
    // further.
    const int64_t lastSample = sampleCount() - 1;
    m_endBoundary = lastSample;
    if (m_protectedEnds > 0) {
        const size_t lastInput = m_input.size() - 1;
        const int64_t limit = m_inputLength[lastInput > size_t(m_protectedEnds) ? lastInput - size_t(m_protectedEnds) : 0];
        const int64_t leading = m_margins.leading;
        int64_t sample = 0;
        while (sample < lastSample && m_positions[size_t(leading + sample)] < limit)
            ++sample;
        m_endBoundary = sample;
    }
    if (m_passCount > 0)
        for (int64_t c = n0 + m_margins.trailing; ProcessKernelsAt(c); ++c) {
        }
    m_state = CoreState::Finalised;
    for (int32_t pass = 1; pass < m_passCount; ++pass)
        sweep();
}

void ReparCore::sweep()
{
    if (m_state == CoreState::Idle || m_kernels.empty())
        return;
    for (int64_t c = 0; ProcessKernelsAt(c); ++c) {
    }
}

bool ReparCore::ProcessKernelsAt(int64_t c)
{
    bool inRange = false;
    for (const Kernel& kernel : m_kernels) {
        const int64_t i = c + kernel.offset - m_margins.lookBehind;
        if (!Convolve(i, kernel))
            continue;
        inRange = true;
        if (kernel.left + kernel.right > 1)
            Reparametrise(i, kernel);
    }
    return inRange;
}

bool ReparCore::Convolve(int64_t i, const Kernel& kernel)
{
    const int64_t m = int64_t(kernel.coefficients.size());
    const int64_t c = kernel.centre;
    const int64_t leading = m_margins.leading;
    if (i + c >= int64_t(m_resampled.size()) - leading)
        return false;
    if (i + c - m + 1 < -leading || i < 0)
        return true;
    if (i >= int64_t(m_output.size()))
        return false;
    Wide x = 0, y = 0, p = 0;
    const int64_t first = leading + i + c - (m - 1);
    for (int64_t j = 0; j < m; ++j) {
        const CorePoint& r = m_resampled[size_t(first + j)];
        const Wide coefficient = kernel.coefficients[size_t(j)];
        x += coefficient * r.x;
        y += coefficient * r.y;
        p += coefficient * r.p;
    }
    const auto divided = [&](Wide sum) {
        return geom::saturate32(int64_t(std::clamp<Wide>(sum / kernel.divisor, INT64_MIN, INT64_MAX)));
    };
    m_output[size_t(i)] = CorePoint{divided(x), divided(y), divided(p)};
    return true;
}

bool ReparCore::Reparametrise(int64_t i, const Kernel& kernel)
{
    const int64_t a = i - kernel.left;
    const int64_t z = i + kernel.right;
    const int64_t latest = m_endBoundary >= 0 ? m_endBoundary : int64_t(m_output.size()) - 1;
    if (z > latest)
        return false;
    if (a < m_startBoundary || a >= z)
        return true;
    int64_t total = 0;
    for (int64_t d = a + 1; d <= z; ++d) {
        m_outputLength[size_t(d)] = coreDistance(m_output[size_t(d - 1)], m_output[size_t(d)]);
        total += m_outputLength[size_t(d)];
    }
    const int64_t leading = m_margins.leading;
    const int64_t start = m_positions[size_t(leading + a)];
    const int64_t span = m_positions[size_t(leading + z)] - start;
    if (span <= 3 || total <= 4)
        return true;
    int64_t along = 0;
    for (int64_t d = a + 1; d < z; ++d) {
        along += m_outputLength[size_t(d)];
        m_positions[size_t(leading + d)] = start + int64_t((__int128(span) * along + total / 2) / total);
    }
    for (int64_t d = a; d <= z; ++d)
        m_resampled[size_t(leading + d)] = Evaluate(m_positions[size_t(leading + d)]);
    if (a < leading && m_state >= CoreState::LeftExtended)
        ExtendLeft();
    if (z > int64_t(m_output.size()) - 1 - m_margins.trailing && m_state >= CoreState::Finalising)
        ExtendRight();
    return true;
}

void ReparCore::RecomputeOutputLengths()
{
    for (size_t d = 1; d < m_output.size(); ++d)
        m_outputLength[d] = coreDistance(m_output[d - 1], m_output[d]);
}

void ReparCore::thin(int32_t c)
{
    if (c <= 1 || m_output.size() < 2)
        return;
    const size_t leading = size_t(m_margins.leading);
    const size_t count = m_output.size();
    std::vector<int64_t> positions(m_positions.begin(), m_positions.begin() + long(leading));
    std::vector<CorePoint> resampled(m_resampled.begin(), m_resampled.begin() + long(leading));
    std::vector<CorePoint> output;
    for (size_t i = 0; i < count; ++i) {
        if (i % size_t(c) != 0 && i + 1 != count)
            continue;
        positions.push_back(m_positions[leading + i]);
        resampled.push_back(m_resampled[leading + i]);
        output.push_back(m_output[i]);
    }
    positions.resize(positions.size() + size_t(m_margins.trailing), 0);
    resampled.resize(resampled.size() + size_t(m_margins.trailing));
    m_positions = std::move(positions);
    m_resampled = std::move(resampled);
    m_output = std::move(output);
    m_outputLength.assign(m_output.size(), 1);
    m_startBoundary = 0;
    m_endBoundary = int64_t(m_output.size()) - 1;
    ExtendLeft();
    ExtendRight();
    RecomputeOutputLengths();
}

}  // namespace kx::ink::repar
