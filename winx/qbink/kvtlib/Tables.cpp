#include "Tables.h"

#include "Bands.h"
#include "Engines.h"
#include "Session.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace kvt {

namespace {

int64_t Abs(int64_t value)
{
    return value < 0 ? -value : value;
}

// 0 not line-like, 1 a short axis-aligned segment, 2 a long one, 3 a long
// axis-aligned corner or bracket.
int32_t LineLike(const ShapeAnswer* answer, int64_t wMin, int64_t hMin)
{
    if (!answer || answer->kind != ShapeKindPolyline || answer->pointCount < 2 || answer->pointCount > 4)
        return 0;
    bool aligned = true, longAll = true;
    for (int16_t i = 0; i + 1 < answer->pointCount; ++i) {
        const int64_t dx = Abs(int64_t(answer->points[i + 1].x) - answer->points[i].x);
        const int64_t dy = Abs(int64_t(answer->points[i + 1].y) - answer->points[i].y);
        aligned = aligned && (3 * dx <= dy || dx >= 3 * dy);
        longAll = longAll && (dx >= wMin || dy >= hMin);
    }
    if (answer->pointCount == 2)
        return !aligned ? 0 : longAll ? 2 : 1;
    return aligned && longAll ? 3 : 0;
}

bool IsSeparator(const ShapeAnswer* answer, int64_t vMin)
{
    return answer && answer->kind == ShapeKindPolyline && answer->pointCount == 2 &&
           answer->points[0].x == answer->points[1].x &&
           Abs(int64_t(answer->points[1].y) - answer->points[0].y) > vMin;
}

bool IsFrame(const ShapeAnswer* answer, int64_t wMin, int64_t hMin)
{
    return answer && answer->kind == ShapeKindParallelogram && std::strcmp(answer->name, "PARA") != 0 &&
           answer->pointCount >= 3 && Abs(int64_t(answer->points[0].x) - answer->points[2].x) >= wMin &&
           Abs(int64_t(answer->points[0].y) - answer->points[2].y) >= hMin;
}

// Winding number test of a point against a cell's four corners.
bool InsideCell(const TableCell& cell, int64_t x, int64_t y)
{
    const ShapePoint corners[4] = {cell.topLeft, cell.topRight, cell.bottomRight, cell.bottomLeft};
    int32_t winding = 0;
    for (int32_t i = 0; i < 4; ++i) {
        const ShapePoint& a = corners[i];
        const ShapePoint& b = corners[(i + 1) % 4];
        const int64_t side = (int64_t(b.x) - a.x) * (y - a.y) - (x - a.x) * (int64_t(b.y) - a.y);
        if (a.y <= y) {
            if (b.y > y && side > 0)
                ++winding;
        } else if (b.y <= y && side < 0) {
            --winding;
        }
    }
    return winding != 0;
}

std::unique_ptr<CTextGroup> NewTextGroup(CKVTSession* session)
{
    return std::unique_ptr<CTextGroup>(new (std::nothrow) CTextGroup(session));
}

// A group that holds text keeps its strokes' simple shape answers for the
// text stage; false when it holds no text.
bool PrepareText(CKVTGroup& group)
{
    return group.StrokeCount() > 0 && group.ShapePass(0) && IsTextBand(group);
}

constexpr const char* kNoBorders = "border-top:none;border-bottom:none;border-left:none;border-right:none";
constexpr const char* kLeftBorder = "border-top:none;border-bottom:none;border-left:.5pt solid windowtext;border-right:none";
constexpr const char* kBothBorders =
    "border-top:none;border-bottom:none;border-left:.5pt solid windowtext;border-right:.5pt solid windowtext";

// The HTML of a column table, with the offset after each cell's opening text.
bool ColumnHtml(const FRect& band, const CDataArr<int32_t>& b, bool leftColumn, bool rightColumn, CCharArray& html,
                CDataArr<uint32_t>& offsets)
{
    int32_t at = 0;
    bool ok = true;
    auto add = [&](int32_t length) {
        ok = ok && length >= 0;
        at += std::max(length, 0);
    };
    auto cell = [&](int64_t width, const char* style) {
        add(AppendFormat(html, at, "\t\t<TD WIDTH=\"%%%lld\" style='%s'>\n", static_cast<long long>(width), style));
        ok = ok && offsets.Append(uint32_t(at));
        add(AppendFormat(html, at, "</TD>\n"));
    };
    ok = offsets.Append(0);
    add(AppendFormat(html, at, "<TABLE BORDER=\"0\" cellpadding=\"0\" cellspacing=\"0\">\n"));
    add(AppendFormat(html, at, "\t<TR HEIGHT=\"%%%lld\">\n", static_cast<long long>(band.Height())));
    const int32_t s = b.Count();
    if (leftColumn)
        cell(int64_t(b[0]) - band.left, kNoBorders);
    for (int32_t j = 1; j < s; ++j)
        cell(int64_t(b[j]) - b[j - 1], j == s - 1 && !rightColumn ? kBothBorders : kLeftBorder);
    if (rightColumn)
        cell(int64_t(band.right) - b[s - 1], kLeftBorder);
    add(AppendFormat(html, at, "\t</TR>\n"));
    add(AppendFormat(html, at, "</TABLE>\n"));
    ok = ok && offsets.Append(uint32_t(at));
    return ok && at > 0;
}

std::unique_ptr<CTableGroup> ColumnTable(CKVTGroup& band, const CDataArr<int32_t>& separators)
{
    const int32_t s = separators.Count();
    CDataArr<int32_t> b;
    for (int32_t position : separators) {
        const ShapeAnswer* answer = band.AnswerOf(position, AnswerList::A);
        if (!answer || answer->kind != ShapeKindPolyline || answer->pointCount != 2 ||
            answer->points[0].x != answer->points[1].x || !b.Append(answer->points[0].x))
            return nullptr;
    }
    // The separators are taken from left to right, whatever order they were
    // drawn in.
    std::sort(b.begin(), b.end());
    const int32_t count = band.StrokeCount();
    CDataArr<int32_t> column;
    if (!column.Grow(count))
        return nullptr;
    column.SetCount(count);
    for (int32_t position = 0; position < count; ++position) {
        column[position] = -1;
        if (std::find(separators.begin(), separators.end(), position) != separators.end())
            continue;
        const FRect& box = band.StrokeAt(position)->box;
        int32_t c = -1;
        if (box.right < b[0])
            c = 0;
        for (int32_t j = 1; j < s && c < 0; ++j)
            if (b[j - 1] < box.left && box.right < b[j])
                c = j;
        if (c < 0 && box.left > b[s - 1])
            c = s;
        if (c < 0)
            return nullptr;  // the stroke crosses a separator
        column[position] = c;
    }
    const FRect& area = band.Box();
    if (area.left > b[0] || area.right < b[s - 1])
        return nullptr;
    const bool leftColumn = area.left < b[0], rightColumn = area.right > b[s - 1];
    const int32_t columns = s - 1 + (leftColumn ? 1 : 0) + (rightColumn ? 1 : 0);
    if (columns < 2)
        return nullptr;
    CCharArray html;
    CDataArr<uint32_t> offsets;
    if (!ColumnHtml(area, b, leftColumn, rightColumn, html, offsets))
        return nullptr;
    std::unique_ptr<CTableGroup> table = CTableGroup::CopyOf(band);
    if (!table || !table->SetHtml(html.Data(), int32_t(std::strlen(html.Data())), columns, offsets.Data()))
        return nullptr;
    for (int32_t c = 0; c < columns; ++c) {
        std::unique_ptr<CTextGroup> cell = NewTextGroup(band.Session());
        if (!cell || !table->AddChild(std::move(cell)))
            return nullptr;
    }
    for (int32_t position = 0; position < count; ++position) {
        if (column[position] < 0)
            continue;
        const int32_t c = column[position] - (leftColumn ? 0 : 1);
        if (c < 0 || c >= columns || !table->Children()[c]->AddStroke(band.InkIndexAt(position), true))
            return nullptr;
    }
    for (int32_t c = 0; c < columns; ++c)
        if (!PrepareText(*table->Children()[c]) && !table->EmptyCell(c))
            return nullptr;
    return table;
}

// The table record with the most cells among the valid ones whose offsets
// describe their text; null without one.
const TableRecord* ChooseTable(const TableRecord* records, uint16_t count, int32_t& chosen)
{
    const TableRecord* best = nullptr;
    chosen = -1;
    for (uint16_t k = 0; k < count; ++k) {
        const TableRecord& record = records[k];
        if (!record.valid || !record.text || !record.offsets || !record.cells || record.cellCount < 1 ||
            record.textLength < 1)
            continue;
        bool sound = record.offsets[0] == 0 && record.offsets[record.cellCount + 1] == uint32_t(record.textLength) &&
                     std::strlen(record.text) >= size_t(record.textLength);
        for (int32_t i = 0; sound && i <= record.cellCount; ++i)
            sound = record.offsets[i] <= record.offsets[i + 1];
        if (sound && (!best || record.cellCount > best->cellCount)) {
            best = &record;
            chosen = k;
        }
    }
    return best;
}

// The points of a stroke between the two indexes, inclusive, in the order
// from the first to the second, relative to the origin.
bool SegmentPoints(const CKVTStroke& stroke, int32_t from, int32_t to, int32_t x0, int32_t y0, CDataArr<ShapePoint>& out)
{
    out.Empty();
    const int32_t step = from <= to ? 1 : -1;
    for (int32_t i = from;; i += step) {
        if (!out.Append(ShapePoint{int16_t(int64_t(stroke.Point(i).x) - x0), int16_t(int64_t(stroke.Point(i).y) - y0)}))
            return false;
        if (i == to)
            break;
    }
    return true;
}

int32_t NearestPoint(const CKVTStroke& stroke, const ShapePoint& vertex)
{
    int32_t best = 0;
    int64_t bestDistance = INT64_MAX;
    for (int32_t i = 0; i < stroke.pointCount; ++i) {
        const int64_t dx = int64_t(stroke.Point(i).x) - vertex.x, dy = int64_t(stroke.Point(i).y) - vertex.y;
        if (dx * dx + dy * dy < bestDistance)
            best = i, bestDistance = dx * dx + dy * dy;
    }
    return best;
}

class RuledTableBuilder {
public:
    RuledTableBuilder(CKVTGroup& band, ShapeLibraryBinding& library) : band_(band), library_(library), shaper_(library) {}

    std::unique_ptr<CTableGroup> Build(const ShapeAnswer* frame, int64_t wMin, int64_t hMin,
                                       TableSurroundings* surroundings);

private:
    bool Send(const CDataArr<ShapePoint>& points, uint32_t flags);
    bool SendFrame(const ShapeAnswer& frame);
    bool SendRulings(int64_t wMin, int64_t hMin);
    bool Place(CTableGroup& table, const TableRecord& record, TableSurroundings& surroundings);

    CKVTGroup& band_;
    ShapeLibraryBinding& library_;
    ShaperHandle shaper_;
    int32_t x0_ = 0, y0_ = 0;
    int32_t sent_ = 0;
    CDataArr<int32_t> shapeSource_;  // band position of each shape's stroke
    CDataArr<uint8_t> frameStroke_;
    CDataArr<uint8_t> ruling_;
};

bool RuledTableBuilder::Send(const CDataArr<ShapePoint>& points, uint32_t flags)
{
    const ShaperStroke record{0, 0, uint32_t(points.Count()), points.Data(), 0, 0};
    library_.addStroke2ShaperEx(shaper_.get(), &record, flags);
    ++sent_;
    return true;
}

bool RuledTableBuilder::SendFrame(const ShapeAnswer& frame)
{
    if (frame.strokeCount < 1 || frame.strokeCount > 4 || !frame.sequenceNumbers)
        return false;
    CDataArr<ShapePoint> points;
    for (uint16_t i = 0; i < frame.strokeCount; ++i) {
        const int32_t position = frame.sequenceNumbers[i];
        const CKVTStroke* stroke = band_.StrokeAt(position);
        if (!stroke || stroke->pointCount < 1 || !SegmentPoints(*stroke, 0, stroke->pointCount - 1, x0_, y0_, points))
            return false;
        Send(points, 268);
        frameStroke_[position] = 1;
    }
    library_.finalizeShapesEx(shaper_.get(), 0);
    if (library_.getShapeNum(shaper_.get()) != 1)
        return false;
    return shapeSource_.Append(frame.sequenceNumbers[0]);
}

bool RuledTableBuilder::SendRulings(int64_t wMin, int64_t hMin)
{
    CDataArr<ShapePoint> points;
    CDataArr<int32_t> ends;
    for (int32_t position = 0; position < band_.StrokeCount(); ++position) {
        if (frameStroke_[position])
            continue;
        const ShapeAnswer* line = band_.AnswerOf(position, AnswerList::A);
        if (!line || line->kind != ShapeKindPolyline || LineLike(line, wMin, hMin) < 1)
            continue;
        const CKVTStroke& stroke = *band_.StrokeAt(position);
        ends.Empty();
        bool whole = true;
        for (int16_t v = 0; v < line->pointCount; ++v)
            ends.Append(NearestPoint(stroke, line->points[v]));
        for (int32_t v = 0; v + 1 < ends.Count(); ++v)
            whole = whole && Abs(ends[v + 1] - ends[v]) >= 1;
        if (!whole)
            continue;
        const bool over = sent_ >= 64;
        for (int32_t v = 0; v + 1 < ends.Count(); ++v) {
            if (sent_ >= 64 && !(over && v == 0))
                break;
            if (!SegmentPoints(stroke, ends[v], ends[v + 1], x0_, y0_, points) || !shapeSource_.Append(position))
                return false;
            Send(points, 140);
            if (over)
                break;
        }
    }
    return true;
}

bool RuledTableBuilder::Place(CTableGroup& table, const TableRecord& record, TableSurroundings& surroundings)
{
    std::unique_ptr<CTextGroup> outside[4];  // left, right, above, below
    for (std::unique_ptr<CTextGroup>& group : outside)
        if (!(group = NewTextGroup(band_.Session())))
            return true;  // the table stands without its surroundings
    int32_t hint = 0;
    for (int32_t position = 0; position < band_.StrokeCount(); ++position) {
        if (ruling_[position])
            continue;
        const CKVTStroke& stroke = *band_.StrokeAt(position);
        const int32_t place = FindCell(stroke, band_.AnswerOf(position, AnswerList::A) != nullptr, record,
                                       table.bounds, hint, x0_, y0_);
        hint = place;
        CKVTGroup* target = place >= 0 ? table.Children()[place] : place >= -4 ? outside[-place - 1].get() : nullptr;
        if (target && !target->AddStroke(band_.InkIndexAt(position), true))
            return false;
    }
    std::unique_ptr<CKVTGroup>* places[4] = {&surroundings.left, &surroundings.right, &surroundings.above,
                                             &surroundings.below};
    // Writing beside the table is kept only when it reads as text.
    for (int32_t i = 0; i < 4; ++i)
        if (outside[i]->StrokeCount() > 0 && IsTextBand(*outside[i]) && outside[i]->ShapePass(0))
            *places[i] = std::move(outside[i]);
    for (int32_t c = table.CellCount() - 1; c >= 0; --c)
        if (!PrepareText(*table.Children()[c]) && !table.EmptyCell(c))
            return false;
    return true;
}

std::unique_ptr<CTableGroup> RuledTableBuilder::Build(const ShapeAnswer* frame, int64_t wMin, int64_t hMin,
                                                      TableSurroundings* surroundings)
{
    const int32_t n = band_.StrokeCount();
    if (!shaper_.get() || !frameStroke_.Grow(n) || !ruling_.Grow(n))
        return nullptr;
    frameStroke_.SetCount(n);
    ruling_.SetCount(n);
    const uint16_t tableOption = 1;
    library_.setShaperProperty(shaper_.get(), &tableOption, ShaperPropertyTableOption);
    x0_ = band_.Box().left;
    y0_ = band_.Box().top;
    if (frame && !SendFrame(*frame))
        return nullptr;
    if (!SendRulings(wMin, hMin))
        return nullptr;
    CKVTSession& session = *band_.Session();
    session.ReportProgress(n / 10, n / 10);
    library_.finalizeShapesEx(shaper_.get(), 528);
    library_.generateTablesXML(shaper_.get());
    session.ReportProgress(n / 10, n / 10);
    uint16_t count = 0;
    const TableRecord* records = library_.getTable(shaper_.get(), &count);
    int32_t chosen = -1;
    const TableRecord* record = records ? ChooseTable(records, count, chosen) : nullptr;
    if (!record)
        return nullptr;
    std::unique_ptr<CTableGroup> table = CTableGroup::CopyOf(band_);
    if (!table || !table->SetHtml(record->text, record->textLength, record->cellCount, record->offsets))
        return nullptr;
    for (int32_t shape = 0; shape < shapeSource_.Count(); ++shape)
        if (library_.getStrokeTable(shaper_.get(), uint16_t(shape)) == chosen) {
            ruling_[shapeSource_[shape]] = 1;
            if (shape == 0 && frame)
                for (uint16_t i = 0; i < frame->strokeCount; ++i)
                    ruling_[frame->sequenceNumbers[i]] = 1;
        }
    FRect bounds;
    bool first = true;
    for (int32_t c = 0; c < record->cellCount; ++c) {
        const TableCell& cell = record->cells[c];
        for (const ShapePoint& corner : {cell.topLeft, cell.topRight, cell.bottomRight, cell.bottomLeft}) {
            if (first) {
                bounds = FRect{corner.y, corner.y, corner.x, corner.x};
                first = false;
            }
            bounds.top = std::min<int32_t>(bounds.top, corner.y);
            bounds.bottom = std::max<int32_t>(bounds.bottom, corner.y);
            bounds.left = std::min<int32_t>(bounds.left, corner.x);
            bounds.right = std::max<int32_t>(bounds.right, corner.x);
        }
    }
    table->bounds = bounds;
    for (int32_t c = 0; c < record->cellCount; ++c) {
        std::unique_ptr<CTextGroup> cell = NewTextGroup(band_.Session());
        if (!cell || !table->AddChild(std::move(cell)))
            return nullptr;
    }
    if (surroundings && !Place(*table, *record, *surroundings))
        return nullptr;
    return table;
}

}  // namespace

CTableGroup::~CTableGroup() = default;

std::unique_ptr<CTableGroup> CTableGroup::CopyOf(const CKVTGroup& band)
{
    std::unique_ptr<CTableGroup> copy(new (std::nothrow) CTableGroup(band.Session()));
    if (!copy || !copy->CopyGroupPart(band))
        return nullptr;
    return copy;
}

void CTableGroup::Init()
{
    CKVTGroup::Init();
    groupKind_ = kTableGroup;
}

void CTableGroup::DeleteChildren()
{
    CKVTGroup::DeleteChildren();
    html_.Empty();
    offsets_.Empty();
    htmlLength_ = cellCount_ = 0;
}

std::unique_ptr<CKVTGroup> CTableGroup::CloneGroup() const
{
    std::unique_ptr<CTableGroup> copy = CopyOf(*this);
    if (!copy)
        return nullptr;
    copy->bounds = bounds;
    if (cellCount_ > 0) {
        CDataArr<uint32_t> offsets;
        for (int32_t offset : offsets_)
            if (!offsets.Append(uint32_t(offset)))
                return nullptr;
        if (!copy->SetHtml(html_.Data(), htmlLength_, cellCount_, offsets.Data()))
            return nullptr;
    }
    return copy;
}

bool CTableGroup::SetHtml(const char* html, int32_t length, int32_t cells, const uint32_t* offsets)
{
    if (!html || !offsets || length < 0 || cells < 0 || offsets[0] != 0 || offsets[cells + 1] != uint32_t(length))
        return false;
    for (int32_t i = 0; i <= cells; ++i)
        if (offsets[i] > offsets[i + 1])
            return false;
    if (!html_.Grow(length + 1) || !offsets_.Grow(cells + 2))
        return false;
    std::memcpy(html_.Data(), html, size_t(length));
    html_[length] = '\0';
    html_.SetCount(length + 1);
    offsets_.Empty();
    for (int32_t i = 0; i < cells + 2; ++i)
        offsets_.Append(int32_t(offsets[i]));
    htmlLength_ = length;
    cellCount_ = cells;
    return true;
}

bool CTableGroup::EmptyCell(int32_t k)
{
    std::unique_ptr<CTextGroup> empty = NewTextGroup(session_);
    if (!empty || k < 0 || k >= children_.Count())
        return false;
    empty->SetParent(this);
    delete children_[k];
    children_[k] = empty.release();
    return true;
}

int32_t CTableGroup::WriteXml(CCharArray& answer, int32_t offset)
{
    if (htmlLength_ == 0 || children_.Count() != cellCount_ || offsets_[cellCount_ + 1] != htmlLength_)
        return 0;
    int32_t at = offset;
    for (int32_t k = 0; k <= cellCount_; ++k) {
        const int32_t from = offsets_[k], to = offsets_[k + 1];
        if (to <= from)
            continue;
        at += std::max(AppendFormat(answer, at, "%.*s", int(to - from), html_.Data() + from), 0);
        if (k == cellCount_)
            continue;
        CKVTGroup* cell = children_[k];
        if (!cell)
            return 0;
        if (cell->StrokeCount() > 0)
            at += std::max(cell->WriteXml(answer, at), 0);
        else
            at += std::max(AppendFormat(answer, at, "<p>&nbsp;</p>"), 0);
    }
    return at - offset;
}

int32_t FindCell(const CKVTStroke& stroke, bool hasLineAnswer, const TableRecord& table, const FRect& bounds,
                 int32_t hint, int32_t x0, int32_t y0)
{
    if (!hasLineAnswer)
        return -1;
    const FRect& box = stroke.box;
    const int64_t top = int64_t(bounds.top) + y0, bottom = int64_t(bounds.bottom) + y0;
    const int64_t left = int64_t(bounds.left) + x0, right = int64_t(bounds.right) + x0;
    if (box.bottom <= top)
        return -3;
    if (box.top >= bottom)
        return -4;
    if (box.right <= left)
        return -1;
    if (box.left >= right)
        return -2;
    const int32_t n = stroke.pointCount;
    int32_t samples[3] = {0, (n + 1) / 3, (2 * n + 1) / 3};
    int32_t sampleCount = 3;
    if (n == 1)
        sampleCount = 1;
    else if (n == 2)
        samples[1] = 1, sampleCount = 2;
    auto holds = [&](int32_t c) {
        int32_t inside = 0;
        for (int32_t i = 0; i < sampleCount; ++i) {
            const KVT_POINT& p = stroke.Point(std::min(samples[i], n - 1));
            inside += InsideCell(table.cells[c], int64_t(p.x) - x0, int64_t(p.y) - y0) ? 1 : 0;
        }
        return inside >= 2 || (sampleCount == 1 && inside == 1);
    };
    const int32_t first = hint < 0 || hint >= table.cellCount ? 0 : hint;
    if (holds(first))
        return first;
    for (int32_t c = 0; c < table.cellCount; ++c)
        if (c != first && holds(c))
            return c;
    const int64_t mx = bounds.Width() / 5, my = bounds.Height() / 5;
    const int64_t cx = (int64_t(box.left) + box.right) / 2, cy = (int64_t(box.top) + box.bottom) / 2;
    if (cy <= top + my)
        return -3;
    if (cy >= bottom - my)
        return -4;
    if (cx <= left + mx)
        return -1;
    if (cx < right - mx)
        return -5;
    return -2;
}

std::unique_ptr<CTableGroup> DetectTable(CKVTGroup& band, TableSurroundings* surroundings)
{
    CKVTSession* session = band.Session();
    ShapeLibraryBinding* library = session ? session->ShapeLibrary() : nullptr;
    const int32_t n = band.StrokeCount();
    if (!library || n == 0)
        return nullptr;
    const int64_t w = band.Box().Width(), h = band.Box().Height(), t = std::max(TypicalStrokeHeight(band), 0);
    const int64_t wMin = 2 * w / 3, hMin = 3 * h / 5, vMin = 2 * h / 3;
    if (!band.ShapePass(1) || !band.ShapePass(2))
        return nullptr;
    const ShapeAnswer* frame = nullptr;
    int32_t rulings = 0;
    CDataArr<int32_t> separators;
    for (int32_t position = 0; position < n; ++position) {
        const ShapeAnswer* line = band.AnswerOf(position, AnswerList::A);
        const ShapeAnswer* shape = band.AnswerOf(position, AnswerList::B);
        if (!line || !shape)
            return nullptr;
        if (IsFrame(shape, wMin, hMin)) {
            if (frame && frame != shape)
                return nullptr;
            frame = shape;
        } else if (LineLike(line, wMin, hMin) >= 2) {
            ++rulings;
            if (2 * t <= vMin && IsSeparator(line, vMin) && !separators.Append(position))
                return nullptr;
        }
    }
    if (separators.Count() > 0 && separators.Count() == rulings && !frame) {
        if (h < 2 * t)
            return nullptr;
        std::unique_ptr<CTableGroup> table = ColumnTable(band, separators);
        session->ReportProgress(n / 7, n / 7);
        return table;
    }
    if (rulings + (frame ? 1 : 0) < 2)
        return nullptr;
    RuledTableBuilder builder(band, *library);
    return builder.Build(frame, wMin, hMin, surroundings);
}

}  // namespace kvt
