#include "qbink/ink/edit/Tools.h"

#include "qbink/geom/Numeric.h"
#include "qbink/ink/edit/EditMedium.h"
#include "qbink/ink/FilterEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kx::ink {

namespace {

geom::Rect BoundsOf(const geom::Point* points, int32_t count)
{
    geom::Rect bounds{points[0].x, points[0].y, points[0].x, points[0].y};
    for (int32_t i = 1; i < count; ++i) {
        bounds.left = std::min(bounds.left, points[i].x);
        bounds.top = std::min(bounds.top, points[i].y);
        bounds.right = std::max(bounds.right, points[i].x);
        bounds.bottom = std::max(bounds.bottom, points[i].y);
    }
    return bounds;
}

geom::Point At(const InkPoint& point)
{
    return geom::Point{point.x, point.y};
}


// Whether segments ab and cd touch (crossing or collinear overlap).
bool SegmentsTouch(const geom::Point& a, const geom::Point& b, const geom::Point& c, const geom::Point& d)
{
    const auto side = [](const geom::Point& p, const geom::Point& q, const geom::Point& r) {
        const double value = double(q.x - p.x) * double(r.y - p.y) - double(q.y - p.y) * double(r.x - p.x);
        return value > 0 ? 1 : value < 0 ? -1 : 0;
    };
    const auto within = [](const geom::Point& p, const geom::Point& q, const geom::Point& r) {
        return std::min(p.x, q.x) <= r.x && r.x <= std::max(p.x, q.x) && std::min(p.y, q.y) <= r.y &&
               r.y <= std::max(p.y, q.y);
    };
    const int d1 = side(c, d, a), d2 = side(c, d, b), d3 = side(a, b, c), d4 = side(a, b, d);
    if (d1 * d2 < 0 && d3 * d4 < 0)
        return true;
    return (d1 == 0 && within(c, d, a)) || (d2 == 0 && within(c, d, b)) || (d3 == 0 && within(a, b, c)) ||
           (d4 == 0 && within(a, b, d));
}

}  // namespace

// Behaviours

InkStrokeBehavior& InkStrokeBehavior::shared()
{
    static InkStrokeBehavior behavior;
    return behavior;
}

bool InkStrokeBehavior::Begin(EditMedium& medium, const InputRecord& input)
{
    if (FilterEngine* engine = medium.engine()) {
        engine->store = &medium;
        engine->view = medium.view();
        engine->setUnits(medium.unitsPerInch(), medium.unitsPerPixel());
        return engine->startStroke(medium.currentPen(), input.point);
    }
    if (!medium.BeginStroke(medium.currentPen(), input.point, StrokeKind::Original))
        return false;
    if (medium.view())
        medium.view()->BeginLiveStroke(medium.currentPen(), &input.point);
    return true;
}

int32_t InkStrokeBehavior::Move(EditMedium& medium, const InputRecord&, const InkPoint* points, int32_t count)
{
    if (FilterEngine* engine = medium.engine())
        return engine->continueStroke(points, count) ? 1 : 0;
    const int32_t kept = medium.AddPoints(points, count);
    if (kept > 0 && medium.view())
        medium.view()->AddLivePoints(medium.LastStrokePoints(kept), kept);
    return 1;
}

int32_t InkStrokeBehavior::End(EditMedium& medium, const InputRecord& input)
{
    if (!medium.view())
        return 0;
    if (FilterEngine* engine = medium.engine())
        engine->endStroke(&input.point);  // what the page holds is committed either way
    else if (medium.EndStroke(input.point))
        medium.view()->AddLivePoints(&input.point, 1);
    medium.CommitStroke(false);
    return 0;
}

int32_t InkStrokeBehavior::Complete(EditMedium& medium)
{
    medium.CommitStroke(true);
    return 0;
}

int32_t InkStrokeBehavior::Abandon(EditMedium& medium)
{
    medium.CancelStroke();
    return 0;
}

bool InkStrokeBehavior::GetBounds(EditMedium& medium, geom::Rect& bounds)
{
    InkData* ink = medium.ink();
    if (!ink || ink->strokeCount() == 0)
        return false;
    bounds = medium.StrokeBounds(ink->strokeCount() - 1);
    return true;
}

ToolStrokeBehavior& ToolStrokeBehavior::shared()
{
    static ToolStrokeBehavior behavior;
    return behavior;
}

bool ToolStrokeBehavior::Begin(EditMedium& medium, const InputRecord& input)
{
    medium.toolPath().assign(1, input.point);
    if (EditView* view = medium.view()) {
        // Feedback that stands out on the paper.
        uint32_t colour = 0;
        const uint32_t paper = medium.page() ? medium.page()->paper.paperColour : 0xFFFFFF;
        if (medium.toolMode() == ToolMode::Selector)
            colour = geom::contrastColour(paper, 0x666666, 0x999999);
        else if (medium.toolMode() == ToolMode::Cutter)
            colour = geom::contrastColour(paper, 0x000000, 0xFFFFFF);
        const uint32_t stored = ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
        const InkPen pen{BrushType::Pencil, medium.currentPen().width, 0, int32_t(stored)};
        view->BeginLiveStroke(pen, &input.point);
    }
    return true;
}

int32_t ToolStrokeBehavior::Move(EditMedium& medium, const InputRecord&, const InkPoint* points, int32_t count)
{
    std::vector<InkPoint>& path = medium.toolPath();
    const size_t before = path.size();
    for (int32_t i = 0; i < count; ++i)
        if (path.empty() || points[i].x != path.back().x || points[i].y != path.back().y)
            path.push_back(points[i]);
    if (medium.view() && path.size() > before)
        medium.view()->AddLivePoints(path.data() + before, int32_t(path.size() - before));
    return 1;
}

int32_t ToolStrokeBehavior::End(EditMedium& medium, const InputRecord&)
{
    medium.FinishToolPath(true);
    return 0;
}

int32_t ToolStrokeBehavior::Complete(EditMedium& medium)
{
    medium.FinishToolPath(false);
    return 0;
}

int32_t ToolStrokeBehavior::Abandon(EditMedium& medium)
{
    medium.FinishToolPath(false);
    return 0;
}

bool ToolStrokeBehavior::GetBounds(EditMedium& medium, geom::Rect& bounds)
{
    const std::vector<InkPoint>& path = medium.toolPath();
    if (path.empty())
        return false;
    std::vector<geom::Point> points;
    for (const InkPoint& point : path)
        points.push_back(At(point));
    bounds = BoundsOf(points.data(), int32_t(points.size()));
    const int32_t grow = (medium.currentPen().width + 1) / 2;
    bounds = geom::Rect{bounds.left - grow, bounds.top - grow, bounds.right + grow + 1, bounds.bottom + grow + 1};
    return true;
}

// Tool shapes

bool isLassoPath(const geom::Point* points, int32_t count)
{
    if (count < 10)
        return false;
    int64_t length = 0;
    for (int32_t i = 1; i < count; ++i)
        length += std::llabs(int64_t(points[i].x) - points[i - 1].x) + std::llabs(int64_t(points[i].y) - points[i - 1].y);
    const int64_t mean = length / count;
    const geom::Rect box = BoundsOf(points, count);
    if (int64_t(box.right) - box.left <= mean || int64_t(box.bottom) - box.top <= mean)
        return false;
    const int64_t gap = std::llabs(int64_t(points[count - 1].x) - points[0].x) +
                        std::llabs(int64_t(points[count - 1].y) - points[0].y);
    return gap < (length >> 2);
}

float pointSegmentDistance(float px, float py, const geom::Point& a, const geom::Point& b)
{
    const float dx = float(b.x) - float(a.x);
    const float dy = float(b.y) - float(a.y);
    const float squared = dx * dx + dy * dy;
    float t = 0;
    if (squared > 0)
        t = std::clamp(((px - float(a.x)) * dx + (py - float(a.y)) * dy) / squared, 0.0f, 1.0f);
    const float cx = float(a.x) + t * dx - px;
    const float cy = float(a.y) + t * dy - py;
    return std::sqrt(cx * cx + cy * cy);
}

float segmentDistance(const geom::Point& a, const geom::Point& b, const geom::Point& c, const geom::Point& d)
{
    if (SegmentsTouch(a, b, c, d))
        return 0;
    return std::min({pointSegmentDistance(float(a.x), float(a.y), c, d),
                     pointSegmentDistance(float(b.x), float(b.y), c, d),
                     pointSegmentDistance(float(c.x), float(c.y), a, b),
                     pointSegmentDistance(float(d.x), float(d.y), a, b)});
}

float pathDistance(const std::vector<geom::Point>& path, const geom::Point& a, const geom::Point& b)
{
    if (path.empty())
        return std::numeric_limits<float>::max();
    if (path.size() == 1)
        return segmentDistance(path[0], path[0], a, b);
    float least = std::numeric_limits<float>::max();
    for (size_t i = 1; i < path.size(); ++i)
        least = std::min(least, segmentDistance(path[i - 1], path[i], a, b));
    return least;
}

StrokeToolShape::StrokeToolShape(const geom::Point* points, int32_t count, float halfWidth)
    : m_halfWidth(halfWidth), m_points(points, points + count)
{
    const geom::Rect box = BoundsOf(points, count);
    const int32_t grow = int32_t(std::ceil(halfWidth));
    m_bounds = geom::Rect{box.left - grow, box.top - grow, box.right + grow, box.bottom + grow};
}

bool StrokeToolShape::HitTest(const InkData& ink, int32_t index) const
{
    const InkStroke& stroke = ink.stroke(index);
    if (stroke.count < 1)
        return false;
    const float reach = float(ink.pen(stroke.pen).width) * 0.5f + m_halfWidth;
    const std::span<const InkPoint> points = InkData::points(stroke);
    if (points.size() == 1)
        return pathDistance(m_points, At(points[0]), At(points[0])) <= reach;
    for (size_t i = 1; i < points.size(); ++i)
        if (pathDistance(m_points, At(points[i - 1]), At(points[i])) <= reach)
            return true;
    return false;
}

FillToolShape::FillToolShape(const geom::Point* points, int32_t count)
{
    m_bounds = BoundsOf(points, count);
    m_region.build(points, count, true);
}

bool FillToolShape::HitTest(const InkData& ink, int32_t index) const
{
    const InkStroke& stroke = ink.stroke(index);
    if (stroke.count < 1)
        return false;
    int64_t inside = 0;
    for (const InkPoint& point : InkData::points(stroke))
        if (m_region.contains(point.x, point.y))
            ++inside;
    return inside * 3 >= stroke.count;
}

// Effects

void SelectorEffect::Apply(int32_t stroke)
{
    const bool selected = m_medium.selection().count(stroke) > 0;
    if (m_medium.selectionMode() == SelectionMode::Subtract) {
        if (selected)
            m_medium.Execute(std::make_unique<DeselectStrokeCommand>(stroke));
    } else if (!selected) {
        m_medium.Execute(std::make_unique<SelectStrokeCommand>(stroke));
    }
}

void CutterEffect::Apply(int32_t stroke)
{
    m_medium.Execute(std::make_unique<HideStrokeCommand>(stroke));
}

// Point collection

CollectPointConsumer::CollectPointConsumer(std::string name, std::vector<Pair>& target, bool highResolution,
                                           int32_t shift, bool endMarker)
    : m_name(std::move(name)), m_target(target), m_highResolution(highResolution), m_shift(shift),
      m_endMarker(endMarker)
{
    if (m_name.size() > 255)
        m_name.resize(255);
}

void CollectPointConsumer::putPoints(const InkPoint* points, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        Append(points[i]);
}

void CollectPointConsumer::finalizeStroke()
{
    if (m_endMarker)
        m_target.push_back(Pair{-1, -1});
}

StrokePointGatherer::StrokePointGatherer()
    : m_normal("AccumNormal", m_points, false, 0, false), m_highResolution("AccumHiRes", m_points, true, 8, false)
{
    m_engine.outputs = {&m_normal, nullptr, &m_highResolution, nullptr};
}

const std::vector<PointPair>& StrokePointGatherer::gather(const InkStroke& stroke)
{
    m_points.clear();
    m_engine.restoreStroke(stroke);
    return m_points;
}

void CollectPointConsumer::Append(const InkPoint& point)
{
    if (m_highResolution)
        m_target.push_back(Pair{point.x >> m_shift, point.y >> m_shift});
    else
        m_target.push_back(Pair{point.x, point.y});
}

}  // namespace kx::ink
