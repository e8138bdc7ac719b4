#pragma once
// The signature by which the fake text engine's oracle mode knows a stroke:
// its point count and the steps between its points, in engine units (two
// per ink unit), so it does not depend on where the recognition library
// puts the session's origin.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace coralink::testing {

inline uint64_t OracleSignature(const std::vector<int32_t>& xs, const std::vector<int32_t>& ys)
{
    uint64_t hash = 1469598103934665603ull ^ xs.size();
    auto mix = [&hash](int64_t value) {
        hash ^= uint64_t(value);
        hash *= 1099511628211ull;
    };
    for (size_t i = 1; i < xs.size(); ++i) {
        mix(int64_t(xs[i]) - xs[i - 1]);
        mix(int64_t(ys[i]) - ys[i - 1]);
    }
    return hash;
}

}  // namespace coralink::testing
