#pragma once
// What a pointer stroke does on the ink page, by tool: the stroke
// behaviours (ink, and the selector's and cutter's paths), the tool shapes
// that decide which strokes a path touches, and the effects applied to the
// touched strokes. Also the consumer that gathers stroke points for text
// recognition.
//
// The two behaviours are shared and stateless (their state lives in the
// page); shapes and effects live for one path. One thread.

#include "qbink/geom/LassoRegion.h"
#include "qbink/ink/edit/EditView.h"
#include "qbink/ink/FilterEngine.h"
#include "qbink/ink/PointConsumer.h"
#include "qbink/ink/StrokeRecognition.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace kx::ink {

class EditMedium;

class StrokeBehavior {
public:
    virtual ~StrokeBehavior() = default;
    virtual int32_t Kind() const = 0;
    virtual bool Begin(EditMedium& medium, const InputRecord& input) = 0;
    // An answer 0 ends the stroke.
    virtual int32_t End(EditMedium& medium, const InputRecord& input) = 0;
    virtual int32_t Move(EditMedium& medium, const InputRecord& input, const InkPoint* points, int32_t count) = 0;
    virtual int32_t Complete(EditMedium& medium) = 0;
    virtual int32_t Abandon(EditMedium& medium) = 0;
    virtual bool GetBounds(EditMedium& medium, geom::Rect& bounds) = 0;
};

class InkStrokeBehavior final : public StrokeBehavior {
public:
    static InkStrokeBehavior& shared();
    int32_t Kind() const override { return 2; }
    bool Begin(EditMedium& medium, const InputRecord& input) override;
    int32_t End(EditMedium& medium, const InputRecord& input) override;
    int32_t Move(EditMedium& medium, const InputRecord& input, const InkPoint* points, int32_t count) override;
    int32_t Complete(EditMedium& medium) override;
    int32_t Abandon(EditMedium& medium) override;
    bool GetBounds(EditMedium& medium, geom::Rect& bounds) override;
};

class ToolStrokeBehavior final : public StrokeBehavior {
public:
    static ToolStrokeBehavior& shared();
    int32_t Kind() const override { return 1; }
    bool Begin(EditMedium& medium, const InputRecord& input) override;
    int32_t End(EditMedium& medium, const InputRecord& input) override;
    int32_t Move(EditMedium& medium, const InputRecord& input, const InkPoint* points, int32_t count) override;
    int32_t Complete(EditMedium& medium) override;
    int32_t Abandon(EditMedium& medium) override;
    bool GetBounds(EditMedium& medium, geom::Rect& bounds) override;
};

class ToolShape {
public:
    virtual ~ToolShape() = default;
    virtual bool HitTest(const InkData& ink, int32_t stroke) const = 0;
    const geom::Rect& bounds() const { return m_bounds; }

protected:
    geom::Rect m_bounds;
};

// A drag: touches the strokes that come within both half widths of it.
class StrokeToolShape final : public ToolShape {
public:
    StrokeToolShape(const geom::Point* points, int32_t count, float halfWidth);
    bool HitTest(const InkData& ink, int32_t stroke) const override;

private:
    float m_halfWidth;
    std::vector<geom::Point> m_points;
};

// A lasso: touches the strokes with at least a third of their points inside.
class FillToolShape final : public ToolShape {
public:
    FillToolShape(const geom::Point* points, int32_t count);
    bool HitTest(const InkData& ink, int32_t stroke) const override;

private:
    geom::LassoRegion m_region;
};

// Whether a path is a closed loop rather than a drag.
bool isLassoPath(const geom::Point* points, int32_t count);
// Euclidean distances in float.
float pointSegmentDistance(float px, float py, const geom::Point& a, const geom::Point& b);
float segmentDistance(const geom::Point& a, const geom::Point& b, const geom::Point& c, const geom::Point& d);
// The least distance of a segment to a path; the largest float for no path.
float pathDistance(const std::vector<geom::Point>& path, const geom::Point& a, const geom::Point& b);

class ToolEffect {
public:
    explicit ToolEffect(EditMedium& medium) : m_medium(medium) {}
    virtual ~ToolEffect() = default;
    virtual void Apply(int32_t stroke) = 0;

protected:
    EditMedium& m_medium;
};

class SelectorEffect final : public ToolEffect {
public:
    using ToolEffect::ToolEffect;
    void Apply(int32_t stroke) override;
};

class CutterEffect final : public ToolEffect {
public:
    using ToolEffect::ToolEffect;
    void Apply(int32_t stroke) override;
};

// Gathers the points of strokes replayed through it as coordinate pairs:
// with high resolution shifted right, else as they are. Coordinates stay
// 32-bit: pages reach 61,440 units.
class CollectPointConsumer final : public PointConsumer {
public:
    using Pair = PointPair;

    CollectPointConsumer(std::string name, std::vector<Pair>& target, bool highResolution, int32_t shift,
                         bool endMarker);
    void putFirstPoint(const InkPoint& point) override { Append(point); }
    void putPoints(const InkPoint* points, int32_t count) override;
    void putNextPoint(const InkPoint& point) override { Append(point); }
    void finalizeStroke() override;
    bool setRollbackPoint() override { return true; }
    bool doRollback() override { return true; }
    bool doRollbackAll() override { return true; }
    const std::string& name() const { return m_name; }

private:
    void Append(const InkPoint& point);

    std::string m_name;
    std::vector<Pair>& m_target;
    bool m_highResolution;
    int32_t m_shift;
    bool m_endMarker;
};

// Gathers stroke points for text recognition: a trivial filter engine
// replays each stroke into "AccumNormal" (ink precision) and "AccumHiRes"
// (high precision shifted to ink units), both into one list.
class StrokePointGatherer {
public:
    StrokePointGatherer();
    // The points of the stroke; empty for a stroke without points.
    const std::vector<PointPair>& gather(const InkStroke& stroke);

private:
    std::vector<PointPair> m_points;
    CollectPointConsumer m_normal;
    CollectPointConsumer m_highResolution;
    TrivialFilterEngine m_engine;
};

}  // namespace kx::ink
