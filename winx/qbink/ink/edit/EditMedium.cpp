#include "qbink/ink/edit/EditMedium.h"

#include "qbink/geom/Numeric.h"
#include "qbink/ink/FilterEngine.h"
#include "qbink/ink/edit/Tools.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace kx::ink {

namespace {

std::mutex g_loaderLock;
RecognizerLoader g_loader;

uint32_t SwapRedBlue(uint32_t colour)
{
    return ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
}

geom::Rect Union(const geom::Rect& a, const geom::Rect& b)
{
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;
    return geom::Rect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                      std::max(a.bottom, b.bottom)};
}

}  // namespace

void setRecognizerLoader(RecognizerLoader loader)
{
    std::lock_guard guard(g_loaderLock);
    g_loader = std::move(loader);
}

UndoGroup::~UndoGroup()
{
    if (m_medium.m_commands.cursor() > m_start) {
        m_medium.m_commands.Push(m_medium, std::make_unique<UndoStop>());
        m_medium.FlushChanges();
    }
}

EditMedium::EditMedium() = default;

EditMedium::~EditMedium()
{
    if (isAutoShape())
        ResetShaper();
    Clear();
    m_recognizer.reset();
}

void EditMedium::AttachDocument(InkPage* page)
{
    m_selection.clear();
    m_change = EditChange{};
    m_page = page;
    m_commands.ClearCommands();
}

void EditMedium::SetUnits(float unitsPerInch, float unitsPerPixel)
{
    m_unitsPerInch = unitsPerInch;
    m_unitsPerPixel = unitsPerPixel;
}

void EditMedium::ResetExtent()
{
    if (!m_page)
        return;
    m_page->factor = InkPage::kDefaultFactor;
    m_page->paper = Paper::libraryDefault();
    m_page->height = std::min(4 * 15360, 256);
    m_page->width = std::min(4 * 640, 2560);
}

void EditMedium::Clear()
{
    CloseRecognition();
    if (isAutoShape()) {
        ResetShaper();
        OpenShaper(ShapeSessionFlags::Automatic);
    }
    m_commands.ClearCommands();
    m_selection.clear();
    m_highlights.clear();
    if (m_page)
        m_page->clearInk();
    m_change = EditChange{};
    m_shaperStale = false;
}

void EditMedium::ResetToDefaults()
{
    if (isAutoShape())
        ResetShaper();
    m_flags &= uint8_t(~kAutoShapes);
    Clear();
    m_tool = m_requestedTool = ToolMode::Ink;
    m_pen = InkPen{BrushType::Pencil, 5, 0, 255};
    m_flags &= uint8_t(~kReadOnly);
    ResetExtent();
}

void EditMedium::SetPaper(const Paper& paper)
{
    CommitPendingShapes();
    if (m_page)
        m_page->paper = paper;
    if (m_view)
        m_view->OnRedrawAll();
}

void EditMedium::SetPenSettings(const PenSettings& settings, int32_t multiplier)
{
    m_pen.type = int16_t(settings.brushType == BrushType::Pen || settings.brushType == BrushType::Marker
                             ? settings.brushType
                             : BrushType::Pencil);
    m_pen.colour = int32_t(SwapRedBlue(settings.colour));
    m_pen.width = multiplier * settings.width;
    m_pen.flags &= ~PenFlag::WidthInPixels;
    SetAutoShape(settings.flags & 1);
}

PenSettings EditMedium::GetPenSettings(int32_t divisor) const
{
    PenSettings settings;
    const int16_t type = m_pen.type;
    settings.brushType = type == BrushType::Pencil || type == BrushType::Pen || type == BrushType::Marker ? type
                                                                                                          : BrushType::Pencil;
    settings.colour = SwapRedBlue(uint32_t(m_pen.colour));
    settings.width = divisor != 0 ? m_pen.width / divisor : m_pen.width;
    settings.flags = isAutoShape() ? 1 : 0;
    return settings;
}

uint32_t EditMedium::GetPenColor() const
{
    return SwapRedBlue(uint32_t(m_pen.colour));
}

void EditMedium::StorePenColor(uint32_t colorref)
{
    m_pen.colour = int32_t(SwapRedBlue(colorref));
}

void EditMedium::SetColor(uint32_t colorref)
{
    if (!m_selection.empty() && !isReadOnly()) {
        UndoGroup group(*this);
        for (const int32_t index : std::vector<int32_t>(m_selection.begin(), m_selection.end())) {
            const int32_t old = int32_t(SwapRedBlue(uint32_t(ink()->pen(ink()->stroke(index).pen).colour)));
            if (old != int32_t(colorref))
                Execute(std::make_unique<ChangeStrokeColorCommand>(index, old, int32_t(colorref)));
        }
    }
    m_pen.colour = int32_t(SwapRedBlue(colorref));
    m_change.what |= EditChangeBit::StateChanged;
    FlushChanges();
}

void EditMedium::SetWidth(int32_t width)
{
    if (!m_selection.empty() && !isReadOnly()) {
        UndoGroup group(*this);
        for (const int32_t index : std::vector<int32_t>(m_selection.begin(), m_selection.end())) {
            const int32_t old = ink()->pen(ink()->stroke(index).pen).width;
            if (old != width)
                Execute(std::make_unique<ChangeStrokeWidthCommand>(index, old, width));
        }
    }
    m_pen.width = width;
    m_pen.flags &= ~PenFlag::WidthInPixels;
    m_change.what |= EditChangeBit::StateChanged;
    FlushChanges();
}

void EditMedium::SetBrushType(int16_t type)
{
    if (!m_selection.empty()) {
        if (!isReadOnly()) {
            UndoGroup group(*this);
            for (const int32_t index : std::vector<int32_t>(m_selection.begin(), m_selection.end())) {
                const int16_t old = ink()->pen(ink()->stroke(index).pen).type;
                // Whiter strokes erase by painting paper: they keep their brush.
                if (old != type && old != BrushType::Whiter)
                    Execute(std::make_unique<ChangeStrokeBrushTypeCommand>(index, old, type));
            }
        }
    } else {
        m_pen.type = type;
        SetToolMode(ToolMode::Ink);
        m_change.what |= EditChangeBit::StateChanged;
    }
    FlushChanges();
}

void EditMedium::ChangeTool(int32_t mode)
{
    if (m_tool == ToolMode::Selector && mode != ToolMode::Selector)
        DeselectAll();
    m_tool = mode;
    m_change.what |= EditChangeBit::StateChanged;
}

void EditMedium::SetToolMode(int32_t mode)
{
    if (mode != m_tool) {
        ChangeTool(mode);
        FlushChanges();
    }
    m_requestedTool = m_previousTool = mode;
}

void EditMedium::SetTemporaryTool(int32_t mode, bool on)
{
    if (m_captured || isReadOnly())
        return;
    if (on && mode != m_tool) {
        ChangeTool(mode);
        FlushChanges();
    } else if (!on && m_tool != m_requestedTool) {
        ChangeTool(m_requestedTool);
        FlushChanges();
    }
}

void EditMedium::ChooseSelector()
{
    if (m_selection.empty())
        SetToolMode(ToolMode::Selector);
    FlushChanges();
}

void EditMedium::ChooseCutter()
{
    if (!m_selection.empty())
        DeleteSelection();
    else
        SetToolMode(ToolMode::Cutter);
    FlushChanges();
}

void EditMedium::SetReadOnly(bool on)
{
    if (on)
        CommitPendingShapes();
    m_flags = on ? uint8_t(m_flags | kReadOnly) : uint8_t(m_flags & ~kReadOnly);
    m_change.what |= EditChangeBit::StateChanged;
    FlushChanges();
}

void EditMedium::SetModified(bool modified)
{
    if (modified)
        m_commands.MarkModified();
    else
        m_commands.MarkSaved();
}

bool EditMedium::IsModified() const
{
    return !m_commands.IsAtSavedState() || GetActiveBehaviorKind() == BehaviorKind::InkStroke;
}

bool EditMedium::Undo()
{
    if (isReadOnly() || !m_commands.Undo(*this))
        return false;
    FlushChanges();
    SyncToolWithSelection();
    return true;
}

bool EditMedium::Redo()
{
    if (isReadOnly() || !m_commands.Redo(*this))
        return false;
    FlushChanges();
    SyncToolWithSelection();
    return true;
}

// Stroke input

bool EditMedium::PointerDown(const InputRecord& input)
{
    if (m_captured || input.point.y < 0 || !m_view || m_behavior || !m_view->CanBeginStroke(input))
        return false;
    StrokeBehavior* behavior = nullptr;
    switch (m_tool) {
    case ToolMode::Ink:
        if (!isReadOnly())
            behavior = &InkStrokeBehavior::shared();
        break;
    case ToolMode::Selector:
        behavior = &ToolStrokeBehavior::shared();
        m_selectionMode = (input.modifiers & 1) ? SelectionMode::Add : int32_t(input.modifiers & 2);
        break;
    case ToolMode::Cutter:
        if (!isReadOnly())
            behavior = &ToolStrokeBehavior::shared();
        break;
    default:
        break;
    }
    if (!behavior)
        return false;
    m_behavior = behavior;
    m_captured = input.source;
    m_view->OnCaptureStroke(input.source);
    if (m_engine)
        m_engine->setInputRate(input.inputRate);
    if (!behavior->Begin(*this, input))
        DropBehavior();
    return true;
}

void EditMedium::ReleaseCapture()
{
    const void* source = m_captured;
    m_captured = nullptr;
    if (m_view)
        m_view->OnReleaseStroke(source);
}

bool EditMedium::PointerMove(const InputRecord& input, const InkPoint* points, int32_t count)
{
    if (!m_behavior || input.source != m_captured)
        return false;
    if (m_behavior->Move(*this, input, points, count) == 0)
        DropBehavior();
    return true;
}

bool EditMedium::PointerUp(const InputRecord& input)
{
    if (!m_behavior || input.source != m_captured)
        return false;
    if (m_behavior->End(*this, input) == 0)
        DropBehavior();
    return true;
}

bool EditMedium::CompleteStroke()
{
    if (!m_behavior)
        return false;
    m_behavior->Complete(*this);
    DropBehavior();
    return true;
}

bool EditMedium::AbandonStroke()
{
    if (!m_behavior)
        return false;
    m_behavior->Abandon(*this);
    DropBehavior();
    return true;
}

// The stroke is over: the behaviour goes and the source is free again
// (unless committing released it already).
void EditMedium::DropBehavior()
{
    m_behavior = nullptr;
    if (m_captured)
        ReleaseCapture();
}

int32_t EditMedium::GetActiveBehaviorKind() const
{
    return m_behavior ? m_behavior->Kind() : BehaviorKind::Idle;
}

void EditMedium::CommitStroke(bool abrupt)
{
    InkData* data = ink();
    if (!m_view || !data)
        return;
    // An engine without an open stroke has nothing to end: the page holds it.
    if (m_engine && abrupt)
        m_engine->endStroke(nullptr);
    const int32_t index = data->strokeCount() - 1;
    if (index < 0)
        return;
    m_commands.Push(*this, std::make_unique<NewStrokeCommand>(index));
    ReleaseCapture();
    if (m_engine)
        m_engine->finishStroke();  // false only without a view: nothing on screen to finish
    else
        m_view->EndLiveStroke();
    GrowPageFor(StrokeBounds(index));
    if (isAutoShape() && !abrupt) {
        UndoGroup group(*this);
        AutoShapeStroke(index);
    }
    FlushChanges();
}

void EditMedium::CancelStroke()
{
    InkData* data = ink();
    if (m_engine) {
        m_engine->endStroke(nullptr);
        m_engine->finishStroke();
    } else if (m_view) {
        m_view->EndLiveStroke();
    }
    if (data && data->strokeCount() > 0) {
        const int32_t index = data->strokeCount() - 1;
        MarkDirty(StrokeBounds(index), EditChangeBit::StrokesChanged);
        MarkShaperStale(index);
        data->removeStrokes(index, 1);  // the last stroke's index is always in range
    }
    FlushChanges();
}

// The stroke sink

bool EditMedium::BeginStroke(const InkPen& pen, const InkPoint& first, uint8_t kind)
{
    InkData* data = ink();
    if (!data)
        return false;
    const int32_t penIndex = data->findOrAddPen(pen);
    if (penIndex < 0 || data->beginStroke(penIndex, first.x, first.y, first.pressure) < 0)
        return false;
    InkStroke* stroke = data->lastStroke();
    stroke->ui = m_unitsPerInch;
    stroke->upp = m_unitsPerPixel;
    stroke->f = kind;
    return true;
}

int32_t EditMedium::AddPoints(const InkPoint* points, int32_t count)
{
    InkData* data = ink();
    InkStroke* stroke = data ? data->lastStroke() : nullptr;
    if (!stroke || stroke->count < 1)
        return 0;
    InkPoint last = stroke->points[stroke->count - 1];
    int32_t appended = 0;
    for (int32_t i = 0; i < count; ++i) {
        const InkPoint& point = points[i];
        if (std::abs(int64_t(point.x) - last.x) <= 1 && std::abs(int64_t(point.y) - last.y) <= 1)
            continue;
        if (data->addPoint(point.x, point.y, point.pressure) < 0)
            break;
        last = point;
        ++appended;
    }
    return appended;
}

bool EditMedium::EndStroke(const InkPoint& last)
{
    InkData* data = ink();
    InkStroke* stroke = data ? data->lastStroke() : nullptr;
    bool appended = false;
    if (stroke && stroke->count > 0 && last.pressure != 0) {
        const InkPoint& end = stroke->points[stroke->count - 1];
        if ((end.x != last.x || end.y != last.y) && data->addPoint(last.x, last.y, last.pressure) >= 0)
            appended = true;
    }
    m_change.what |= EditChangeBit::StrokesChanged;
    return appended;
}

const InkPoint* EditMedium::LastStrokePoints(int32_t n)
{
    InkData* data = ink();
    InkStroke* stroke = data ? data->lastStroke() : nullptr;
    if (!stroke || n > stroke->count || n < 0)
        return nullptr;
    return stroke->points + (stroke->count - n);
}

// Stroke operations

bool EditMedium::ValidStroke(int32_t index) const
{
    return m_page && m_page->ink() && index >= 0 && index < m_page->ink()->strokeCount();
}

geom::Rect EditMedium::StrokeBounds(int32_t index) const
{
    return ValidStroke(index) ? m_page->strokeBounds(m_page->ink()->stroke(index)) : geom::Rect{};
}

void EditMedium::MarkDirty(const geom::Rect& rect, uint32_t what)
{
    m_change.what |= what;
    if (what & EditChangeBit::StrokesChanged)
        m_change.dirty = Union(m_change.dirty, rect);
}

void EditMedium::MarkShaperStale(int32_t index)
{
    if (ValidStroke(index) && (ink()->pen(ink()->stroke(index).pen).flags & PenFlag::Shape))
        m_shaperStale = true;
}

void EditMedium::ShowStroke(int32_t index)
{
    if (!ValidStroke(index))
        return;
    ink()->stroke(index).flags &= ~StrokeFlag::Hidden;
    MarkDirty(StrokeBounds(index), EditChangeBit::StrokesChanged);
    if (m_listener)
        m_listener->OnStrokeShown(index);
    MarkShaperStale(index);
}

void EditMedium::HideStroke(int32_t index)
{
    if (!ValidStroke(index))
        return;
    if (m_highlights.count(index))
        ClearHighlights(false);
    MarkDirty(StrokeBounds(index), EditChangeBit::StrokesChanged);
    ink()->stroke(index).flags |= StrokeFlag::Hidden;
    if (m_listener)
        m_listener->OnStrokeHidden(index);
    MarkShaperStale(index);
}

void EditMedium::SelectStroke(int32_t index)
{
    if (!ValidStroke(index))
        return;
    ink()->stroke(index).flags |= StrokeFlag::Selected;
    m_selection.insert(index);
    MarkDirty(StrokeBounds(index), EditChangeBit::StrokesChanged | EditChangeBit::SelectionChanged);
}

void EditMedium::DeselectStroke(int32_t index)
{
    if (!ValidStroke(index))
        return;
    ink()->stroke(index).flags &= ~StrokeFlag::Selected;
    m_selection.erase(index);
    MarkDirty(StrokeBounds(index), EditChangeBit::StrokesChanged | EditChangeBit::SelectionChanged);
}

void EditMedium::TransformStroke(int32_t index, const geom::S_S_Transform& transform)
{
    if (!ValidStroke(index))
        return;
    InkStroke& stroke = ink()->stroke(index);
    const float k = float(std::sqrt(transform.scaleX() * transform.scaleY()));
    stroke.ui *= k;
    stroke.upp *= k;
    MarkDirty(StrokeBounds(index), EditChangeBit::StrokesChanged | EditChangeBit::SelectionChanged);
    for (int32_t i = 0; i < stroke.count; ++i) {
        geom::Point point{stroke.points[i].x, stroke.points[i].y};
        transform.apply(point);
        stroke.points[i].x = point.x;
        stroke.points[i].y = point.y;
        if (i == 0)
            InkData::startBounds(stroke, point.x, point.y);
        else
            InkData::extendBounds(stroke, point.x, point.y);
    }
    const geom::Rect bounds = StrokeBounds(index);
    MarkDirty(bounds, EditChangeBit::StrokesChanged | EditChangeBit::SelectionChanged);
    GrowPageFor(bounds);
    MarkShaperStale(index);
}

// Points the stroke at an interned copy of its pen changed by `change`; a
// pen table that refuses leaves the stroke as it was.
bool EditMedium::RepenStroke(int32_t index, const std::function<void(InkPen&)>& change, uint32_t what)
{
    if (!ValidStroke(index))
        return false;
    InkStroke& stroke = ink()->stroke(index);
    InkPen pen = ink()->pen(stroke.pen);
    change(pen);
    const int32_t interned = ink()->findOrAddPen(pen);
    if (interned < 0)
        return false;
    if (what & EditChangeBit::SelectionChanged)
        MarkDirty(StrokeBounds(index), what);  // the old bounds of a wider or narrower pen
    stroke.pen = interned;
    MarkDirty(StrokeBounds(index), what);
    return true;
}

void EditMedium::SetStrokeColor(int32_t index, int32_t colorref)
{
    RepenStroke(index, [&](InkPen& pen) { pen.colour = int32_t(SwapRedBlue(uint32_t(colorref))); },
                EditChangeBit::StrokesChanged);
}

void EditMedium::SetStrokeWidth(int32_t index, int32_t width)
{
    RepenStroke(index, [&](InkPen& pen) { pen.width = width; },
                EditChangeBit::StrokesChanged | EditChangeBit::SelectionChanged);
}

void EditMedium::SetStrokeBrushType(int32_t index, int16_t type)
{
    RepenStroke(index, [&](InkPen& pen) { pen.type = type; },
                EditChangeBit::StrokesChanged | EditChangeBit::SelectionChanged);
}

// Selection

void EditMedium::SelectAll()
{
    InkData* data = ink();
    if (!data)
        return;
    {
        UndoGroup group(*this);
        for (int32_t i = 0; i < data->strokeCount(); ++i) {
            const InkStroke& stroke = data->stroke(i);
            if (!stroke.isHidden() && !(stroke.flags & StrokeFlag::Selected))
                Execute(std::make_unique<SelectStrokeCommand>(i));
        }
    }
    SyncToolWithSelection();
}

void EditMedium::DeselectAll()
{
    const std::vector<int32_t> selected(m_selection.begin(), m_selection.end());
    for (const int32_t index : selected)
        m_commands.Push(*this, std::make_unique<DeselectStrokeCommand>(index));
    for (const int32_t index : selected)
        DeselectStroke(index);
}

void EditMedium::DeleteSelection()
{
    if (isReadOnly())
        return;
    {
        UndoGroup group(*this);
        for (const int32_t index : std::vector<int32_t>(m_selection.begin(), m_selection.end()))
            Execute(std::make_unique<HideStrokeCommand>(index));
        DeselectAll();
    }
    SyncToolWithSelection();
}

void EditMedium::SyncToolWithSelection()
{
    if (!m_selection.empty() && m_tool != ToolMode::Selector) {
        m_previousTool = m_tool;
        m_tool = m_requestedTool = ToolMode::Selector;
        m_change.what |= EditChangeBit::StateChanged;
    } else if (m_selection.empty() && m_tool != m_previousTool) {
        m_tool = m_requestedTool = m_previousTool;
        m_change.what |= EditChangeBit::StateChanged;
    }
    FlushChanges();
}

void EditMedium::TransformSelection(const geom::Rect& from, const geom::Rect& to)
{
    if (isReadOnly() || from.right == from.left || from.bottom == from.top)
        return;
    const double scaleX = double(to.right - to.left) / double(from.right - from.left);
    const double scaleY = double(to.bottom - to.top) / double(from.bottom - from.top);
    const int32_t shiftX = to.left - int32_t(from.left * scaleX);
    const int32_t shiftY = to.top - int32_t(from.top * scaleY);
    UndoGroup group(*this);
    for (const int32_t index : std::vector<int32_t>(m_selection.begin(), m_selection.end()))
        Execute(std::make_unique<TransformStrokeCommand>(index, geom::ScaleShiftTransform(scaleX, scaleY, shiftX, shiftY)));
}

bool EditMedium::CopyStroke(const InkData& from, const InkStroke& stroke, InkData& to, int32_t dx, int32_t dy)
{
    if (stroke.count < 1)
        return false;
    const int32_t pen = to.findOrAddPen(from.pen(stroke.pen));
    if (pen < 0)
        return false;
    const InkPoint& first = stroke.points[0];
    if (to.beginStroke(pen, first.x + dx, first.y + dy, first.pressure) < 0)
        return false;
    for (int32_t i = 1; i < stroke.count; ++i)
        if (to.addPoint(stroke.points[i].x + dx, stroke.points[i].y + dy, stroke.points[i].pressure) < 0)
            return false;
    InkStroke* copy = to.lastStroke();
    copy->f = stroke.f;
    copy->ui = stroke.ui;
    copy->upp = stroke.upp;
    return true;
}

bool EditMedium::CopySelection(InkPage& target)
{
    if (m_selection.empty() || !m_page)
        return false;
    geom::Rect bounds;
    for (const int32_t index : m_selection)
        bounds = Union(bounds, StrokeBounds(index));
    if (!target.ink())
        return false;
    for (const int32_t index : m_selection)
        if (!CopyStroke(*ink(), ink()->stroke(index), *target.ink(), -bounds.left, -bounds.top))
            return false;
    target.width = m_page->width;
    target.height = bounds.bottom - bounds.top;
    target.paper = m_page->paper;
    target.factor = m_page->factor;
    return true;
}

bool EditMedium::PasteStrokes(const InkData& source, int32_t dx, int32_t dy)
{
    if (!m_page || !ink())
        return false;
    bool complete = true;
    {
        UndoGroup group(*this);
        DeselectAll();
        for (int32_t i = 0; i < source.strokeCount(); ++i) {
            if (!CopyStroke(source, source.stroke(i), *ink(), dx, dy)) {
                complete = false;
                break;
            }
            const int32_t index = ink()->strokeCount() - 1;
            const geom::Rect bounds = StrokeBounds(index);
            MarkDirty(bounds, EditChangeBit::StrokesChanged);
            GrowPageFor(bounds);
            MarkShaperStale(index);
            m_commands.Push(*this, std::make_unique<AddStrokeCommand>(index));
            Execute(std::make_unique<SelectStrokeCommand>(index));
        }
    }
    SyncToolWithSelection();
    return complete;
}

void EditMedium::GrowPageFor(const geom::Rect& bounds)
{
    if (!m_page)
        return;
    const int64_t f = m_page->factor;
    if (int64_t(m_page->height) - 120 * f < bounds.bottom) {
        m_page->height = int32_t(std::min<int64_t>(int64_t(bounds.bottom) + 480 * f, 15360 * f));
        m_page->width = int32_t(std::min<int64_t>(m_page->width, 640 * f));
        m_change.what |= EditChangeBit::ExtentChanged;
    }
}

void EditMedium::FitExtentToInk()
{
    if (!m_page || m_page->isEmpty())
        return;
    GrowPageFor(m_page->inkBounds());
    FlushChanges();
}

void EditMedium::HighlightStrokes(const int32_t* indexes, int32_t count, bool notify)
{
    for (int32_t i = 0; i < count; ++i) {
        const int32_t index = indexes[i];
        if (!ValidStroke(index) || ink()->stroke(index).isHidden())
            continue;
        ink()->stroke(index).flags |= StrokeFlag::Highlighted;
        m_highlights.insert(index);
        MarkDirty(StrokeBounds(index), EditChangeBit::StrokesChanged);
    }
    if (notify)
        FlushChanges();
}

int32_t EditMedium::ClearHighlights(bool notify)
{
    const int32_t count = int32_t(m_highlights.size());
    for (const int32_t index : m_highlights) {
        if (!ValidStroke(index))
            continue;
        MarkDirty(StrokeBounds(index), EditChangeBit::StrokesChanged);
        ink()->stroke(index).flags &= ~StrokeFlag::Highlighted;
    }
    m_highlights.clear();
    if (notify)
        FlushChanges();
    return count;
}

void EditMedium::FlushChanges()
{
    if (m_change.what == 0)
        return;
    const EditChange change = m_change;
    m_change = EditChange{};
    if (m_view)
        m_view->OnEditChange(change);
}

// Tool paths

void EditMedium::FinishToolPath(bool apply)
{
    if (!m_view)
        return;
    m_view->EndLiveStroke();
    geom::Rect bounds;
    if (ToolStrokeBehavior::shared().GetBounds(*this, bounds))
        MarkDirty(bounds, EditChangeBit::StrokesChanged);
    std::vector<geom::Point> path;
    for (const InkPoint& point : m_toolPath)
        path.push_back(geom::Point{point.x, point.y});
    if (apply) {
        UndoGroup group(*this);
        if (m_tool == ToolMode::Selector) {
            if (m_selectionMode == SelectionMode::Replace)
                DeselectAll();
            SelectorEffect effect(*this);
            ApplyToolPath(effect, path.data(), int32_t(path.size()));
        } else if (m_tool == ToolMode::Cutter && !isReadOnly()) {
            CutterEffect effect(*this);
            ApplyToolPath(effect, path.data(), int32_t(path.size()));
        }
    }
    FlushChanges();
}

void EditMedium::ApplyToolPath(ToolEffect& effect, const geom::Point* points, int32_t count)
{
    if (count <= 0 || !ink())
        return;
    std::unique_ptr<ToolShape> shape;
    if (isLassoPath(points, count))
        shape = std::make_unique<FillToolShape>(points, count);
    else
        shape = std::make_unique<StrokeToolShape>(points, count, float(m_pen.width) * 0.5f);
    HitTestStrokes(*shape, effect);
}

void EditMedium::HitTestStrokes(const ToolShape& shape, ToolEffect& effect)
{
    InkData* data = ink();
    const geom::Rect& reach = shape.bounds();
    for (int32_t i = 0; data && i < data->strokeCount(); ++i) {
        if (data->stroke(i).isHidden())
            continue;
        if (geom::rectsOverlap(StrokeBounds(i), reach) && shape.HitTest(*data, i))
            effect.Apply(i);
    }
}

void EditMedium::SelectAlongPath(const geom::Point* points, int32_t count)
{
    if (m_selectionMode == SelectionMode::Replace)
        DeselectAll();
    SelectorEffect effect(*this);
    ApplyToolPath(effect, points, count);
}

void EditMedium::CutAlongPath(const geom::Point* points, int32_t count)
{
    CutterEffect effect(*this);
    ApplyToolPath(effect, points, count);
}

// Recognition

bool EditMedium::AttachRecognizerW(const char16_t* folder)
{
    m_recognizer.reset();
    if (!folder)
        return true;
    RecognizerLoader loader;
    {
        std::lock_guard guard(g_loaderLock);
        loader = g_loader;
    }
    if (loader)
        m_recognizer = loader(CString(std::u16string_view(folder)));
    return m_recognizer != nullptr;
}

bool EditMedium::AttachRecognizerA(const char* folder)
{
    if (!folder)
        return AttachRecognizerW(nullptr);
    const CString wide(folder);
    return AttachRecognizerW(wide.GetString());
}

void EditMedium::AttachRecognizer(std::unique_ptr<StrokeRecognizer> recognizer)
{
    m_recognizer = std::move(recognizer);
}

std::optional<std::string> EditMedium::Recognize(const std::vector<int32_t>& strokes)
{
    InkData* data = ink();
    if (!m_recognizer || !data)
        return std::nullopt;
    StrokePointGatherer gatherer;
    std::vector<GatheredStroke> gathered;
    for (const int32_t index : strokes) {
        const InkStroke& stroke = data->stroke(index);
        if (stroke.isHidden())
            continue;
        const std::vector<PointPair>& points = gatherer.gather(stroke);
        if (points.empty())
            return std::nullopt;
        gathered.push_back(GatheredStroke{index, points});
    }
    return m_recognizer->RecognizeText(gathered, m_page->factor);
}

std::optional<std::string> EditMedium::RecognizeSelection()
{
    if (m_selection.empty())
        return std::nullopt;
    return Recognize(std::vector<int32_t>(m_selection.begin(), m_selection.end()));
}

std::optional<std::string> EditMedium::RecognizeAll()
{
    std::vector<int32_t> all;
    for (int32_t i = 0; ink() && i < ink()->strokeCount(); ++i)
        all.push_back(i);
    return Recognize(all);
}

void EditMedium::CloseRecognition()
{
    if (m_recognizer)
        m_recognizer->CloseText();
}

bool EditMedium::OpenShaper(int32_t flags)
{
    return m_recognizer && m_recognizer->OpenShapes(flags, m_page ? m_page->factor : InkPage::kDefaultFactor);
}

void EditMedium::ResetShaper()
{
    if (m_recognizer)
        m_recognizer->CloseShapes();
    m_shaperMap.clear();
}

void EditMedium::SetAutoShape(bool on)
{
    if (on) {
        // Without a recogniser there is no session: feeding fails, nothing is shaped.
        if (!isAutoShape())
            OpenShaper(ShapeSessionFlags::Automatic);
    } else if (isAutoShape()) {
        CommitPendingShapes();
        ResetShaper();
    }
    m_flags = on ? uint8_t(m_flags | kAutoShapes) : uint8_t(m_flags & ~kAutoShapes);
}

bool EditMedium::FeedShaper(int32_t index)
{
    if (!m_recognizer || !ValidStroke(index) || !m_recognizer->AddShapeStroke(index, ink()->stroke(index)))
        return false;
    m_shaperMap[index] = index;
    return true;
}

void EditMedium::RefeedShaper()
{
    ResetShaper();
    OpenShaper(ShapeSessionFlags::Automatic);  // without a session the feeding below fails
    int32_t fed = 0;
    for (int32_t i = ink() ? ink()->strokeCount() - 1 : -1; i >= 0 && fed < 32; --i) {
        const InkStroke& stroke = ink()->stroke(i);
        if (stroke.isHidden() || !(ink()->pen(stroke.pen).flags & PenFlag::Shape))
            continue;
        ++fed;  // counted whether fed or not: the newest 32 shapes are the context
        FeedShaper(i);
    }
    m_shaperStale = false;
}

void EditMedium::AutoShapeStroke(int32_t index)
{
    if (m_shaperStale)
        RefeedShaper();
    if (!FeedShaper(index) || !m_recognizer)
        return;
    bool complete = true;
    const std::optional<std::vector<ShapeRecord>> answer = m_recognizer->RecognizeShapes(false, complete);
    if (!answer)
        return;
    ApplyShapeAnswer(*answer);
    if (complete) {
        m_shaperStale = false;
        if (m_view)
            m_view->OnShapesPending();
    }
}

bool EditMedium::CommitPendingShapes()
{
    if (!isAutoShape())
        return false;
    if (m_shaperStale || !m_recognizer)
        return true;
    UndoGroup group(*this);
    bool complete = true;
    const std::optional<std::vector<ShapeRecord>> answer = m_recognizer->RecognizeShapes(true, complete);
    if (!answer)
        return false;
    ApplyShapeAnswer(*answer);
    if (complete)
        m_shaperStale = false;
    return complete;
}

bool EditMedium::ShapeSelection()
{
    if (m_selection.empty() || !m_recognizer)
        return false;
    // The automatic session is set aside: the selection gets one of its own.
    ResetShaper();
    if (!OpenShaper(ShapeSessionFlags::Selection))
        return false;
    for (const int32_t index : m_selection)
        if (!FeedShaper(index))
            return false;
    bool complete = true;
    const std::optional<std::vector<ShapeRecord>> answer = m_recognizer->RecognizeShapes(true, complete);
    {
        UndoGroup group(*this);
        if (!answer)
            return false;
        ApplyShapeAnswer(*answer);
    }
    if (!complete)
        return false;
    if (!isAutoShape())
        ResetShaper();
    m_shaperStale = false;
    return true;
}

bool EditMedium::ShapeOrToggleAutoShape()
{
    if (!m_selection.empty()) {
        ShapeSelection();
        return false;
    }
    SetAutoShape(!isAutoShape());
    m_change.what |= EditChangeBit::StateChanged;
    FlushChanges();
    return true;
}

void EditMedium::ApplyShapeAnswer(const std::vector<ShapeRecord>& shapes)
{
    for (const ShapeRecord& shape : shapes) {
        if (shape.kind == 0 || shape.kind == 7 || shape.kind == -1)
            continue;
        int32_t source = -1;
        for (const int32_t id : shape.sourceIds)
            if (const std::optional<int32_t> retired = RetireShapedStroke(id))
                source = *retired;
        AddShapeStroke(shape, source);
        const int32_t added = ink() ? ink()->strokeCount() - 1 : -1;
        for (const int32_t id : shape.sourceIds)
            RemapShapedStroke(id, added);
    }
}

// Ids the session does not know are skipped: they name no stroke.
std::optional<int32_t> EditMedium::RetireShapedStroke(int32_t id)
{
    const auto mapped = m_shaperMap.find(id);
    if (mapped == m_shaperMap.end() || !ValidStroke(mapped->second))
        return std::nullopt;
    const int32_t index = mapped->second;
    if (m_selection.count(index))
        Execute(std::make_unique<DeselectStrokeCommand>(index));
    if (!ink()->stroke(index).isHidden())
        Execute(std::make_unique<HideStrokeCommand>(index));
    return index;
}

void EditMedium::RemapShapedStroke(int32_t id, int32_t index)
{
    const auto mapped = m_shaperMap.find(id);
    if (mapped != m_shaperMap.end())
        mapped->second = index;
}

void EditMedium::AddShapeStroke(const ShapeRecord& shape, int32_t sourceIndex)
{
    InkData* data = ink();
    if (!data || shape.points.empty())
        return;
    InkPen pen = sourceIndex >= 0 ? data->pen(data->stroke(sourceIndex).pen) : m_pen;
    pen.flags |= PenFlag::Shape;
    const int32_t penIndex = data->findOrAddPen(pen);
    if (penIndex < 0 || data->beginStroke(penIndex, shape.points[0].x, shape.points[0].y, kNoPressure) < 0)
        return;
    for (size_t i = 1; i < shape.points.size(); ++i)
        if (data->addPoint(shape.points[i].x, shape.points[i].y, kNoPressure) < 0)
            break;
    InkStroke* stroke = data->lastStroke();
    stroke->ui = m_unitsPerInch;
    stroke->upp = m_unitsPerPixel;
    stroke->f = StrokeKind::Original;
    if (!(shape.value & 1))
        stroke->flags |= StrokeFlag::ProvisionalShape;
    const int32_t index = data->strokeCount() - 1;
    MarkDirty(StrokeBounds(index), EditChangeBit::StrokesChanged);
    m_shaperStale = true;
    m_commands.Push(*this, std::make_unique<AddStrokeCommand>(index));
}

}  // namespace kx::ink
