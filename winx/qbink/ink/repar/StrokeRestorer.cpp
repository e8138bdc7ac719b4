#include "qbink/ink/repar/StrokeRestorer.h"
#include "qbink/geom/Numeric.h"

#include "qbink/ink/repar/CurveWindowFilter.h"

#include <algorithm>
#include <limits>

namespace kx::ink::repar {

namespace {

constexpr int64_t kOne = 1 << 14;

// A signed 32 × 32 → 64 product of the factors' low 32 bits.
int64_t Mul32(int64_t a, int64_t b)
{
    return int64_t(int32_t(uint32_t(uint64_t(a)))) * int64_t(int32_t(uint32_t(uint64_t(b))));
}

FitVector Cross(const FitVector& a, const FitVector& b)
{
    return FitVector{Mul32(a.y, b.p) - Mul32(a.p, b.y), Mul32(a.p, b.x) - Mul32(a.x, b.p),
                     Mul32(a.x, b.y) - Mul32(a.y, b.x)};
}

FitVector Shifted(const FitVector& v, int bits)
{
    return FitVector{v.x >> bits, v.y >> bits, v.p >> bits};
}

int64_t SquaredLength(const FitVector& v)
{
    return Mul32(v.x, v.x) + Mul32(v.y, v.y) + Mul32(v.p, v.p);
}

FitVector Difference(const CorePoint& a, const CorePoint& b)
{
    return FitVector{int64_t(a.x) - b.x, int64_t(a.y) - b.y, int64_t(a.p) - b.p};
}

std::optional<FitMatrix> PlanarTransform(const FitVector& u, const FitVector& v)
{
    const int64_t uu = Mul32(u.x, u.x) + Mul32(u.y, u.y);
    const int64_t vv = Mul32(v.x, v.x) + Mul32(v.y, v.y);
    if (uu < 256 || vv < 256)
        return std::nullopt;
    const int64_t c = Mul32(u.x, v.y) - Mul32(u.y, v.x);
    const int64_t d = Mul32(u.x, v.x) + Mul32(u.y, v.y);
    const int64_t a = (d * 64) / (uu >> 8);
    const int64_t b = (-c * 64) / (uu >> 8);
    if (Mul32(b, uu) / vv >= 655)
        return std::nullopt;
    return FitMatrix{{{a, b, 0}, {-b, a, 0}, {0, 0, kOne}}};
}

std::optional<FitMatrix> SpatialTransform(const FitVector& u, const FitVector& v)
{
    const int64_t uu = SquaredLength(u);
    const int64_t vv = SquaredLength(v);
    if (uu <= 256 || vv <= 256 || vv >= int64_t(float(uu) * (23591.0f / 16384.0f)))
        return std::nullopt;
    const int64_t qu = uu >> 2;
    const int64_t qv = vv >> 2;
    const FitVector w = Shifted(Cross(u, v), 2);
    const __int128 ww = __int128(w.x) * w.x + __int128(w.y) * w.y + __int128(w.p) * w.p;
    const int64_t wLength = gfl::algo::isqrt(uint64_t(std::min<__int128>(ww, std::numeric_limits<uint64_t>::max())));
    const int64_t product = Mul32(qu, qv);
    const int64_t l = gfl::algo::isqrt(uint64_t(std::max<int64_t>(product, 0)));
    const int64_t sine = (wLength * kOne) / l;
    if (sine >= 3277)
        return std::nullopt;
    if (sine <= 164) {
        const int64_t sigma = (l * kOne) / qu;
        return FitMatrix{{{sigma, 0, 0}, {0, sigma, 0}, {0, 0, sigma}}};
    }
    const FitVector n{(w.x * kOne) / wLength, (w.y * kOne) / wLength, (w.p * kOne) / wLength};
    const FitVector uScaled{u.x * 64, u.y * 64, u.p * 64};
    const FitVector vScaled{(v.x * 64 * kOne) / qu, (v.y * 64 * kOne) / qu, (v.p * 64 * kOne) / qu};
    const FitVector pu = Shifted(Cross(n, uScaled), 14);
    const FitVector pv = Shifted(Cross(n, vScaled), 14);
    const FitVector a[3] = {uScaled, pu, n};
    const FitVector b[3] = {vScaled, pv, n};
    const auto component = [](const FitVector& vector, int index) {
        return index == 0 ? vector.x : index == 1 ? vector.y : vector.p;
    };
    FitMatrix m{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m[size_t(i)][size_t(j)] = (Mul32(component(b[0], i), component(a[0], j)) +
                                       Mul32(component(b[1], i), component(a[1], j)) +
                                       Mul32(component(b[2], i), component(a[2], j))) >> 14;
    return m;
}

}  // namespace

std::optional<FitMatrix> chordTransform(const FitVector& u, const FitVector& v)
{
    if (u.p == 0 && v.p == 0)
        return PlanarTransform(u, v);
    return SpatialTransform(u, v);
}

CorePoint applyMatrix(const FitMatrix& m, const CorePoint& point)
{
    const int64_t in[3] = {point.x, point.y, point.p};
    int32_t out[3];
    for (size_t i = 0; i < 3; ++i)
        out[i] = geom::saturate32((Mul32(m[i][0], in[0]) + Mul32(m[i][1], in[1]) + Mul32(m[i][2], in[2])) >> 14);
    return CorePoint{out[0], out[1], out[2]};
}

bool StrokeRestorer::restore(const std::vector<CorePoint>& points, const RestorationRow& row)
{
    const int32_t fw = row.fw;
    m_factor = row.dparam;
    m_passes = 0;
    m_smoothed.clear();
    if (points.size() < 2 || m_factor < 1 || fw < 1)
        return false;
    m_window.clear();
    m_divisor = 0;
    for (int32_t k = 0; k < fw; ++k) {
        m_window.push_back(int64_t(std::min(k + 1, fw - k)) * 256);
        m_divisor += m_window.back();
    }
    m_centre = fw / 2;
    m_before = fw - 1 - fw / 2;
    m_after = fw / 2;

    const int64_t d = m_factor;
    m_upsampled.assign(size_t(m_before), CorePoint{});
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        const CorePoint& p0 = points[i];
        const CorePoint& p1 = points[i + 1];
        m_upsampled.push_back(p0);
        for (int64_t j = 1; j < d; ++j)
            m_upsampled.push_back(CorePoint{geom::saturate32(p0.x + j * (int64_t(p1.x) - p0.x) / d),
                                            geom::saturate32(p0.y + j * (int64_t(p1.y) - p0.y) / d),
                                            geom::saturate32(p0.p + j * (int64_t(p1.p) - p0.p) / d)});
    }
    m_upsampled.push_back(points.back());
    m_upsampled.resize(m_upsampled.size() + size_t(m_after));
    ExtendMargins();
    Smooth();
    if (d < 2)
        return true;
    const size_t before = size_t(m_before);
    for (int32_t pass = 0; pass < row.niter; ++pass) {
        ++m_passes;
        for (size_t e = 0; e + size_t(d) < m_smoothed.size(); e += size_t(d)) {
            const FitVector u = Difference(m_smoothed[e + size_t(d)], m_smoothed[e]);
            const FitVector v = Difference(m_upsampled[before + e + size_t(d)], m_upsampled[before + e]);
            const std::optional<FitMatrix> m = chordTransform(u, v);
            if (!m)
                continue;
            const CorePoint& origin = m_upsampled[before + e];
            for (size_t k = e + 1; k < e + size_t(d); ++k) {
                const FitVector offset = Difference(m_smoothed[k], m_smoothed[e]);
                const CorePoint moved = applyMatrix(*m, CorePoint{geom::saturate32(offset.x), geom::saturate32(offset.y), geom::saturate32(offset.p)});
                m_upsampled[before + k] = CorePoint{geom::saturate32(int64_t(origin.x) + moved.x),
                                                    geom::saturate32(int64_t(origin.y) + moved.y),
                                                    geom::saturate32(int64_t(origin.p) + moved.p)};
            }
        }
        ExtendMargins();
        Smooth();
    }
    return true;
}

void StrokeRestorer::ExtendMargins()
{
    const size_t before = size_t(m_before);
    const size_t last = m_upsampled.size() - 1 - size_t(m_after);
    for (size_t k = 1; k <= before; ++k)
        m_upsampled[before - k] = reflect(m_upsampled[before], m_upsampled[std::min(before + k, last)]);
    for (size_t k = 1; k <= size_t(m_after); ++k)
        m_upsampled[last + k] = reflect(m_upsampled[last], m_upsampled[k <= last - before ? last - k : before]);
}

void StrokeRestorer::Smooth()
{
    const size_t count = m_upsampled.size() - size_t(m_before) - size_t(m_after);
    m_smoothed.resize(count);
    for (size_t i = 0; i < count; ++i) {
        int64_t x = 0, y = 0, p = 0;
        for (size_t k = 0; k < m_window.size(); ++k) {
            const CorePoint& q = m_upsampled[i + k];
            x += (m_window[k] * q.x + 127) >> 8;
            y += (m_window[k] * q.y + 127) >> 8;
            p += (m_window[k] * q.p + 127) >> 8;
        }
        m_smoothed[i] = CorePoint{geom::saturate32(x * 256 / m_divisor), geom::saturate32(y * 256 / m_divisor), geom::saturate32(p * 256 / m_divisor)};
    }
}

}  // namespace kx::ink::repar
