#include "qbink/geom/LassoRegion.h"

#include <algorithm>

namespace kx::geom {

namespace {

int64_t Cross(const Point& p, const Point& q, int32_t x, int32_t y)
{
    return (int64_t(q.x) - p.x) * (int64_t(y) - p.y) - (int64_t(q.y) - p.y) * (int64_t(x) - p.x);
}

}  // namespace

void LassoRegion::build(const Point* points, int count, bool closed)
{
    m_rising.clear();
    m_falling.clear();
    if (!points || count < 2)
        return;

    bool rising = points[1].y >= points[0].y;
    (rising ? m_rising : m_falling).push_back(Chain{points[0], points[1]});
    auto extend = [&](const Point& previous, const Point& next) {
        Chain& chain = rising ? m_rising.back() : m_falling.back();
        if (rising ? next.y >= previous.y : next.y <= previous.y) {
            chain.push_back(next);
            return;
        }
        rising = !rising;
        (rising ? m_rising : m_falling).push_back(Chain{previous, next});
    };
    for (int i = 2; i < count; ++i)
        extend(points[i - 1], points[i]);
    if (!closed)
        return;
    extend(points[count - 1], points[0]);

    // The last rising chain may continue into the first one through the
    // starting point: join them, so the seam is not counted twice.
    if (m_rising.size() >= 2) {
        Chain& first = m_rising.front();
        Chain& last = m_rising.back();
        const Point& end = last.back();
        if (end.x == first.front().x && end.y == first.front().y) {
            first.insert(first.begin(), last.begin(), last.end() - 1);
            m_rising.pop_back();
        }
    }
}

bool LassoRegion::contains(int32_t x, int32_t y) const
{
    int winding = 0;
    for (const Chain& chain : m_rising) {
        if (!(chain.front().y <= y && y < chain.back().y))
            continue;
        const auto q = std::upper_bound(chain.begin(), chain.end(), y,
                                        [](int32_t level, const Point& p) { return p.y > level; });
        const Point& p = *(q - 1);
        if (Cross(p, *q, x, y) > 0)
            ++winding;
    }
    for (const Chain& chain : m_falling) {
        if (!(chain.back().y <= y && y < chain.front().y))
            continue;
        // The first point at or below the level, by binary search over the
        // non-increasing chain.
        const auto q = std::partition_point(chain.begin(), chain.end(), [y](const Point& p) { return p.y > y; });
        const Point& p = *(q - 1);
        if (Cross(p, *q, x, y) < 0)
            --winding;
    }
    return winding != 0;
}

}  // namespace kx::geom
