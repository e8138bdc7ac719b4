#pragma once
// The drawing side of pen input: a chain of point consumers. Filters smooth,
// transformers map ink coordinates to device coordinates (3 fraction bits),
// canvases draw. Every consumer takes the ink point of the document; the
// smoothing filters change only its pressure byte besides x and y.
//
// Consumers never own the consumer they feed. One thread.

#include "qbink/geom/Transform.h"
#include "qbink/ink/InkData.h"

#include <cstdint>

namespace kx::ink {

class PointConsumer {
public:
    virtual ~PointConsumer() = default;
    virtual void putFirstPoint(const InkPoint& point) = 0;
    // Calls putNextPoint for each point in order.
    virtual void putPoints(const InkPoint* points, int32_t count);
    virtual void putNextPoint(const InkPoint& point) = 0;
    virtual void finalizeStroke() = 0;
    // The rollback operations answer false when the consumer cannot do them.
    virtual bool setRollbackPoint() = 0;
    virtual bool doRollback() = 0;
    virtual bool doRollbackAll() = 0;
};

class PointFilter : public PointConsumer {
public:
    explicit PointFilter(PointConsumer* next = nullptr) : next(next) {}
    PointConsumer* next;
};

// Smooths by chasing: each accepted point makes 2^K output points that move
// a quarter of the way towards a target stepping from the last accepted
// point to the new one, so the line lags the pen a little and never jitters.
template <int K>
class ChasePointFilter;

template <>
class ChasePointFilter<2> final : public PointFilter {
public:
    using PointFilter::PointFilter;

    void putFirstPoint(const InkPoint& point) override;
    void putNextPoint(const InkPoint& point) override;
    void finalizeStroke() override;
    bool setRollbackPoint() override;
    bool doRollback() override;
    bool doRollbackAll() override;

private:
    int32_t m_state = 0;  // 0 idle, 1 after the first point, 4 after a next point
    InkPoint m_chased{};
    InkPoint m_out[4]{};
    InkPoint m_lastRaw{};
    InkPoint m_savedRaw{};
    InkPoint m_savedChased{};
};

// Maps x and y through the view transform: IN fraction bits in, OUT out.
template <int IN, int OUT>
class PointTransformer final : public PointFilter {
public:
    static_assert((IN == 0 || IN == 8) && OUT == 3, "ink or high precision to device precision");
    using PointFilter::PointFilter;

    void putFirstPoint(const InkPoint& point) override { next->putFirstPoint(map(point)); }
    void putPoints(const InkPoint* points, int32_t count) override;
    void putNextPoint(const InkPoint& point) override { next->putNextPoint(map(point)); }
    void finalizeStroke() override { next->finalizeStroke(); }
    bool setRollbackPoint() override { return next->setRollbackPoint(); }
    bool doRollback() override { return next->doRollback(); }
    bool doRollbackAll() override { return next->doRollbackAll(); }

    InkPoint map(const InkPoint& point) const;

    geom::ScaleShiftTransform transform;
};

// Feeds a stored stroke to a consumer: its first point, the others, and the
// end when `finalize` is set. Nothing for a null consumer; the stroke has at
// least one point.
void replay(PointConsumer* consumer, const InkStroke& stroke, bool finalize);

}  // namespace kx::ink
