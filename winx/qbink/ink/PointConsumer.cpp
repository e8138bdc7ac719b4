#include "qbink/ink/PointConsumer.h"
#include "qbink/geom/Numeric.h"

#include <algorithm>
#include <limits>

namespace kx::ink {

namespace {

int64_t Distance(int32_t a, int32_t b)
{
    return int64_t(a) - int64_t(b);
}

}  // namespace

void PointConsumer::putPoints(const InkPoint* points, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        putNextPoint(points[i]);
}

void ChasePointFilter<2>::putFirstPoint(const InkPoint& point)
{
    next->putFirstPoint(point);
    m_chased = point;
    m_lastRaw = point;
    m_out[0] = point;
    m_state = 1;
}

void ChasePointFilter<2>::putNextPoint(const InkPoint& point)
{
    // Hand tremor of a unit is not worth a segment.
    if (std::abs(Distance(point.x, m_lastRaw.x)) <= 1 && std::abs(Distance(point.y, m_lastRaw.y)) <= 1)
        return;
    m_lastRaw = point;
    const InkPoint chased = m_chased;
    const int64_t dx = Distance(point.x, chased.x) >> 2;
    const int64_t dy = Distance(point.y, chased.y) >> 2;
    const int32_t dp = (int32_t(point.pressure) - int32_t(chased.pressure)) >> 2;
    int64_t px = m_out[m_state - 1].x;
    int64_t py = m_out[m_state - 1].y;
    for (int i = 1; i <= 4; ++i) {
        const int64_t tx = chased.x + i * dx;
        const int64_t ty = chased.y + i * dy;
        px += (tx - px) >> 2;
        py += (ty - py) >> 2;
        const int32_t pressure = int32_t(chased.pressure) + i * dp;
        m_out[i - 1] = InkPoint{geom::saturate32(px), geom::saturate32(py), uint8_t(pressure < 0 ? 0 : pressure & 0xFF)};
    }
    next->putPoints(m_out, 4);
    m_chased = point;
    m_state = 4;
}

void ChasePointFilter<2>::finalizeStroke()
{
    // The drawn line ends where the pen did.
    if (m_state > 1)
        next->putNextPoint(m_chased);
    next->finalizeStroke();
    m_state = 0;
}

bool ChasePointFilter<2>::setRollbackPoint()
{
    const bool done = next->setRollbackPoint();
    if (done) {
        m_savedChased = m_chased;
        m_savedRaw = m_lastRaw;
    }
    return done;
}

bool ChasePointFilter<2>::doRollback()
{
    const bool done = next->doRollback();
    if (done) {
        m_chased = m_savedChased;
        m_lastRaw = m_savedRaw;
    }
    return done;
}

bool ChasePointFilter<2>::doRollbackAll()
{
    const bool done = next->doRollbackAll();
    if (done)
        m_state = 0;
    return done;
}

template <int IN, int OUT>
void PointTransformer<IN, OUT>::putPoints(const InkPoint* points, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        next->putNextPoint(map(points[i]));
}

template <int IN, int OUT>
InkPoint PointTransformer<IN, OUT>::map(const InkPoint& point) const
{
    const auto axis = [](const geom::FixedScale& scale, int32_t shift, int32_t value) {
        if constexpr (IN == 0) {
            return geom::saturate32(scale.fineProduct(value, OUT) + (int64_t(shift) << OUT));
        } else {
            // The shift is in whole device units: it joins the value at the
            // input's precision before the rounding to device precision.
            const int64_t fine = scale.fineProduct(value, 0) + (int64_t(shift) << IN);
            return geom::saturate32((fine + (int64_t(1) << (IN - OUT - 1))) >> (IN - OUT));
        }
    };
    return InkPoint{axis(transform.fixedScaleX(), transform.shiftX(), point.x),
                    axis(transform.fixedScaleY(), transform.shiftY(), point.y), point.pressure};
}

template class PointTransformer<0, 3>;
template class PointTransformer<8, 3>;

void replay(PointConsumer* consumer, const InkStroke& stroke, bool finalize)
{
    if (!consumer || stroke.count < 1)
        return;
    consumer->putFirstPoint(stroke.points[0]);
    for (int32_t i = 1; i < stroke.count; ++i)
        consumer->putNextPoint(stroke.points[i]);
    if (finalize)
        consumer->finalizeStroke();
}

}  // namespace kx::ink
