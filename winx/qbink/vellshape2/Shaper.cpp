#include "qbink/vellshape2/Shaper.h"

#include "qbink/vellshape2/Answers.h"
#include "qbink/vellshape2/FixedPoint.h"
#include "qbink/vellshape2/Joiner.h"

#include <algorithm>

namespace vellshape {

namespace {

// Strokes of more than this many points are kept as drawn, as one curve.
constexpr int32_t kMaxRecognisedPoints = 1024;
// Strokes smaller than this are points.
constexpr int32_t kPointSize = 7;
// Pending shapes beyond this many are flushed, oldest first.
constexpr size_t kPendingLimit = 4;

void AppendOutput(Shape& shape, ShapePoint p)
{
    shape.output.push_back(p.x);
    shape.output.push_back(p.y);
}

}  // namespace

bool PrepareFromAnswers(Shape& shape)
{
    if (shape.answers.empty())
        return false;
    shape.output.clear();
    for (const ShapePoint& p : shape.answers.front().points)
        AppendOutput(shape, p);
    return true;
}

bool PrepareFromVertices(Shape& shape)
{
    if (shape.vertices.empty())
        return false;
    shape.output.clear();
    for (const Vertex& v : shape.vertices)
        AppendOutput(shape, v.at);
    if (shape.closed)
        AppendOutput(shape, shape.vertices.front().at);
    return true;
}

CShaper::CShaper() : m_templates(MakeTemplates()) {}

void CShaper::Place(std::unique_ptr<Shape> shape, bool finished)
{
    (finished ? m_finished : m_pending).shapes.push_back(std::move(shape));
}

void CShaper::Finish(std::unique_ptr<Shape> shape)
{
    if (PrepareFromAnswers(*shape))
        Place(std::move(shape), true);
}

void CShaper::FinalizePending()
{
    for (std::unique_ptr<Shape>& shape : m_pending.shapes)
        if (PrepareFromAnswers(*shape))
            m_finished.shapes.push_back(std::move(shape));
    m_pending.Clear();
}

void CShaper::FlushPending()
{
    size_t position = 0;
    while (m_pending.Size() >= kPendingLimit) {
        std::unique_ptr<Shape> oldest = std::move(m_pending.shapes.front());
        m_pending.shapes.erase(m_pending.shapes.begin());
        if (!PrepareFromAnswers(*oldest))
            continue;
        m_finished.shapes.insert(m_finished.shapes.begin() + std::ptrdiff_t(position++), std::move(oldest));
    }
}

void CShaper::Merge(Shape& shape)
{
    if (m_parameters.single)
        return;
    for (size_t i = m_pending.Size(); i-- > 0;) {
        Shape& pending = *m_pending.shapes[i];
        if (pending.kind == ShapeKindCurve || !MergeShapes(shape, pending, m_parameters))
            continue;
        shape.TakeStrokes(pending);
        m_pending.shapes.erase(m_pending.shapes.begin() + std::ptrdiff_t(i));
    }
}

int32_t CShaper::AddStroke(const ShapePoint* points, size_t count, uint16_t id, int16_t align, int32_t scale,
                           uint32_t flags)
{
    auto shape = std::make_unique<Shape>();
    shape->owner = this;
    shape->shift = ScaleShift(scale);
    shape->array = PointArray::FromStroke(points, count, shape->shift);
    if (shape->array.points.empty())
        return -1;
    shape->strokeIds.push_back(id);
    shape->strokeNumbers.push_back(m_strokeCounter++);
    shape->align = align;
    m_parameters.regularise = flags & ShapeFlagRegularise ? 1 : 0;
    m_parameters.alignEach = flags & ShapeFlagAlignEach ? 1 : 0;
    m_parameters.single = flags & ShapeFlagSingle ? 1 : 0;
    const bool keepPending = flags & ShapeFlagKeepPending;

    if (shape->array.Count() > kMaxRecognisedPoints) {
        shape->kind = ShapeKindCurve;
        shape->AddAnswer(CurveAnswer(*shape, m_parameters.splitTolerance));
        Finish(std::move(shape));
        return FinishedTotal();
    }
    if (flags & ShapeFlagOutline) {
        Answer answer;
        if (!OutlineAnswer(shape->array.points, answer))
            return -1;
        answer.align = shape->align;
        shape->AddAnswer(std::move(answer));
        Finish(std::move(shape));
    } else if (flags & ShapeFlagFull) {
        const int32_t before = FinishedTotal();
        if (!FullPath(std::move(shape), keepPending))
            return -1;
        if (FinishedTotal() == before)
            return before;
    } else if (flags & ShapeFlagSimple) {
        if (!SimplePath(std::move(shape), keepPending))
            return -1;
        return FinishedTotal();
    } else {
        return FinishedTotal();
    }
    if (m_parameters.alignEach)
        Align(0);
    return FinishedTotal();
}

bool CShaper::FinishAsPoint(std::unique_ptr<Shape>& shape)
{
    m_parameters.SetStrokeTolerances(shape->Size());
    if (shape->Size() >= kPointSize)
        return false;
    shape->AddAnswer(PointAnswer(*shape));
    Finish(std::move(shape));
    return true;
}

bool CShaper::FullPath(std::unique_ptr<Shape> shape, bool keepPending)
{
    if (FinishAsPoint(shape))
        return true;
    if (!ExtractVertices(*shape, m_parameters))
        return false;
    RemoveEndHooks(*shape);
    bool curveAnswer = false;
    if (shape->curviness > m_parameters.curveLimit) {
        shape->kind = ShapeKindCurve;
        shape->AddAnswer(CurveAnswer(*shape, m_parameters.splitTolerance));
        curveAnswer = true;
        bool matched = false;
        const bool closed = CurveClosure(*shape, m_parameters);
        if (closed) {
            ComputeAreaAndOrientation(*shape);
            matched = MatchTemplates(*shape, m_parameters, m_templates) != 0;
        }
        if (!closed || matched) {
            if (!keepPending)
                FinalizePending();
            Finish(std::move(shape));
            return true;
        }
    } else {
        shape->kind = ShapeKindPolyline;
        if (MakeOneStrokeArrow(*shape))
            shape->kind = ShapeKindArrow1;
    }
    if (shape->kind != ShapeKindCurve && shape->kind != ShapeKindArrow1)
        Merge(*shape);
    if (shape->kind == ShapeKindArrow1 || shape->kind == ShapeKindArrow2) {
        FinalizePending();
        shape->AddAnswer(ArrowAnswer(*shape));
        if (!PrepareFromVertices(*shape))
            return true;
        const bool finished = shape->kind == ShapeKindArrow2 || m_parameters.single;
        Place(std::move(shape), finished);
        return true;
    }
    if (PolygonClosure(*shape, m_parameters)) {
        ComputeAreaAndOrientation(*shape);
        const int32_t matched = MatchTemplates(*shape, m_parameters, m_templates);
        if (matched == 0 && !curveAnswer)
            shape->AddAnswer(PolygonAnswer(*shape, m_parameters));
        if (!keepPending)
            FinalizePending();
        Finish(std::move(shape));
        return true;
    }
    ComputeAreaAndOrientation(*shape);
    if (OneStrokeEllipse(*shape, m_parameters, m_templates) != 0) {
        if (!keepPending)
            FinalizePending();
        Finish(std::move(shape));
        return true;
    }
    if (!keepPending)
        FlushPending();
    if (!curveAnswer)
        shape->AddAnswer(PolygonAnswer(*shape, m_parameters));
    if (!PrepareFromAnswers(*shape))
        return true;
    Place(std::move(shape), m_parameters.single && !keepPending);
    return true;
}

bool CShaper::SimplePath(std::unique_ptr<Shape> shape, bool keepPending)
{
    if (FinishAsPoint(shape))
        return true;
    // A failed extraction leaves its error mark and the path goes on.
    ExtractVertices(*shape, m_parameters);
    RemoveEndHooks(*shape);
    if (shape->curviness <= m_parameters.curveLimit) {
        shape->kind = ShapeKindPolyline;
        Merge(*shape);
        const bool closed = CurveClosure(*shape, m_parameters);
        shape->AddAnswer(PolygonAnswer(*shape, m_parameters));
        if (closed) {
            if (!keepPending)
                FinalizePending();
        } else if (!keepPending) {
            FlushPending();
        }
        if (!PrepareFromVertices(*shape))
            return true;
        Place(std::move(shape), closed || (m_parameters.single && !keepPending));
        return true;
    }
    shape->kind = ShapeKindCurve;
    shape->AddAnswer(CurveAnswer(*shape, m_parameters.splitTolerance));
    if (!keepPending)
        FinalizePending();
    Finish(std::move(shape));
    return true;
}

int32_t CShaper::FinalizeShapes()
{
    FinalizePending();
    return FinishedTotal();
}

int32_t CShaper::Align(uint32_t flags)
{
    m_tables.Begin(m_tableOption != 0, uint32_t(m_exScale));
    // The last shapes with an answer, at most the engine's capacity, in list order.
    std::vector<Shape*> handed;
    for (size_t i = m_finished.Size(); i > 0 && handed.size() < CTableEngine::kCapacity; --i)
        if (!m_finished.shapes[i - 1]->answers.empty())
            handed.push_back(m_finished.shapes[i - 1].get());
    std::reverse(handed.begin(), handed.end());
    for (Shape* shape : handed) {
        Answer& answer = shape->answers.front();
        bool fresh = false;
        if (answer.kind != ShapeKindCurve &&
            (answer.secondPoints.empty() || answer.indexes.empty())) {
            answer.secondPoints = answer.points;
            answer.indexes.resize(answer.points.size());
            for (size_t k = 0; k < answer.indexes.size(); ++k)
                answer.indexes[k] = uint16_t(k);
            fresh = true;
        }
        TableEntry entry;
        entry.pointCount = int16_t(answer.points.size());
        entry.points = answer.points.data();
        entry.parameterLength = uint16_t(answer.extra.size() * sizeof(int16_t));
        entry.parameters = answer.extra.empty() ? nullptr : answer.extra.data();
        entry.align = shape->align;
        entry.table = answer.table;
        entry.kind = answer.kind;
        entry.closed = uint32_t(answer.closed);
        entry.pointIndexes = answer.indexes.size() >= answer.points.size() && !answer.indexes.empty()
                                 ? answer.indexes.data()
                                 : nullptr;
        entry.secondPoints = answer.secondPoints.empty() ? nullptr : answer.secondPoints.data();
        const std::vector<ShapePoint>& ink = fresh ? answer.points : shape->array.points;
        entry.inkCount = uint16_t(ink.size());
        entry.inkPoints = ink.data();
        m_tables.Add(entry);
    }
    m_tables.Run((flags & AlignFlagTables) | 1);
    m_tables.BuildDisposition();
    m_disposition = m_tables.Disposition();
    for (size_t i = 0; i < handed.size(); ++i) {
        Shape& shape = *handed[i];
        const TableEntry& entry = m_tables.Entry(i);
        const size_t count = std::min(shape.output.size() / 2, size_t(std::max<int16_t>(entry.pointCount, 0)));
        for (size_t k = 0; k < count; ++k) {
            shape.output[2 * k] = entry.points[k].x;
            shape.output[2 * k + 1] = entry.points[k].y;
        }
        shape.align = entry.align;
        Answer& best = shape.answers.front();
        best.show = int32_t(entry.show);
        best.align = shape.align;
    }
    m_tables.ReleaseEntries();
    return FinishedTotal();
}

void CShaper::Reset()
{
    m_strokeCounter = 0;
    m_pending.Clear();
    m_finished.Clear();
    m_tables.Reset();
}

void CShaper::ClearOutput()
{
    m_finished.Clear();
}

Shape* CShaper::ShapeAt(size_t index)
{
    Shape* shape = nullptr;
    if (index < m_finished.Size()) {
        shape = m_finished.shapes[index].get();
        shape->finishedMark = 1;
    } else if (index - m_finished.Size() < m_pending.Size()) {
        shape = m_pending.shapes[index - m_finished.Size()].get();
        shape->finishedMark = 0;
    }
    return shape;
}

Shape* CShaper::FinishedAt(size_t index)
{
    if (index >= m_finished.Size())
        return nullptr;
    Shape* shape = m_finished.shapes[index].get();
    shape->finishedMark = 1;
    return shape;
}

}  // namespace vellshape
