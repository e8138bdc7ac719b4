#pragma once
// LassoRegion: the area a lasso encloses, with an inside test that costs one
// binary search per chain spanning the tested level (nonzero winding).
//
// The lasso's points are split into chains along which y does not decrease
// and chains along which it does not increase. Built once per lasso; plain
// value, one thread.

#include "qbink/geom/Transform.h"

#include <vector>

namespace kx::geom {

class LassoRegion {
public:
    using Chain = std::vector<Point>;

    // Builds from count points; fewer than 2 give an empty region. With
    // `closed` the segment from the last point back to the first counts.
    void build(const Point* points, int count, bool closed);
    bool contains(int32_t x, int32_t y) const;

    const std::vector<Chain>& rising() const { return m_rising; }
    const std::vector<Chain>& falling() const { return m_falling; }

private:
    std::vector<Chain> m_rising;   // y does not decrease along the chain
    std::vector<Chain> m_falling;  // y does not increase
};

}  // namespace kx::geom
