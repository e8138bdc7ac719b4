#include "qbink/vellshape2/tables/TableEngine.h"

#include "qbink/vellshape2/tables/AlignModel.h"
#include "qbink/vellshape2/tables/AlignStage.h"
#include "qbink/vellshape2/tables/Disposition.h"
#include "qbink/vellshape2/FixedPoint.h"
#include "qbink/vellshape2/tables/ShapePrep.h"
#include "qbink/vellshape2/tables/TableCandidates.h"
#include "qbink/vellshape2/tables/TableGrid.h"
#include "qbink/vellshape2/tables/TableLines.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace vellshape {

namespace {

enum class Role { None, Circle, Rectangle, Connector };

struct Sorted {
    Role role = Role::None;
    BoxRecord box;        // as drawn, before a zero size is widened
    int32_t alignClass = -1;
    int32_t arrowFlags = 0;
    size_t index = 0;     // its box or connector number
    // The outline as it was handed over: the run rewrites the entry's own
    // points, while inks and corner codes refer to the drawn order.
    std::vector<ShapePoint> drawn;
};

size_t PointCount(const TableEntry& entry)
{
    return entry.points && entry.pointCount > 0 ? size_t(entry.pointCount) : 0;
}

Sorted Classify(TableEntry& entry)
{
    Sorted sorted;
    sorted.arrowFlags = NormaliseArrowheads(entry);
    if (const auto circle = CircleBox(entry)) {
        sorted.role = Role::Circle;
        sorted.box = *circle;
    } else if (const auto rectangle = RectangleBox(entry)) {
        sorted.role = Role::Rectangle;
        sorted.box = *rectangle;
    } else if (const int32_t cls = AlignmentClass(entry); cls >= 0 && PointCount(entry) > 0) {
        sorted.role = Role::Connector;
        sorted.alignClass = cls;
    } else if (IsRotatedEllipse(entry)) {
        sorted.role = Role::Connector;
        sorted.alignClass = AlignRotatedEllipse;
    }
    return sorted;
}

Element MakeElement(const TableEntry& entry, const Sorted& sorted)
{
    Element element;
    const size_t points = PointCount(entry);
    const auto ownOutline = [&](size_t count) {
        element.inkCount = count;
        element.ink = sorted.drawn.data();
        element.indexes.resize(count);
        for (size_t k = 0; k < count; ++k)
            element.indexes[k] = uint16_t(k);
    };
    if (sorted.alignClass == AlignRotatedEllipse)
        return element;
    const bool arrow = sorted.alignClass == AlignArrow1 || sorted.alignClass == AlignArrow2;
    if (arrow || (sorted.role == Role::Connector && entry.align != 0)) {
        ownOutline(std::min<size_t>(points, entry.inkCount));
        return element;
    }
    if (sorted.role == Role::Rectangle && entry.align != 0) {
        ownOutline(points);
        return element;
    }
    const bool drawn = entry.align == 0;
    element.inkCount = drawn ? entry.inkCount : points;
    element.ink = drawn ? entry.inkPoints : sorted.drawn.data();
    if (entry.pointIndexes)
        element.indexes.assign(entry.pointIndexes, entry.pointIndexes + points);
    else
        element.indexes.assign(points, 0);
    return element;
}

// Sorts the entries into the model: circles, then rectangles, then
// connectors, each in entry order.
AlignModel BuildModel(std::vector<TableEntry>& entries, std::vector<Sorted>& sorted)
{
    AlignModel model;
    const auto addBox = [&](size_t e) {
        Sorted& s = sorted[e];
        s.index = model.boxes.size();
        BoxRecord box = s.box;
        if (box.right == box.left)
            box.right += 1;
        if (box.bottom == box.top)
            box.bottom += 1;
        model.boxes.push_back(box);
        model.boxState.push_back(entries[e].align);
        model.boxMember.push_back(entries[e].table == -2 ? -2 : -1);
        model.boxEntry.push_back(e);
        model.elements.push_back(MakeElement(entries[e], s));
    };
    for (size_t e = 0; e < entries.size(); ++e)
        if (sorted[e].role == Role::Circle)
            addBox(e);
    model.circles = model.boxes.size();
    for (size_t e = 0; e < entries.size(); ++e)
        if (sorted[e].role == Role::Rectangle)
            addBox(e);
    for (size_t e = 0; e < entries.size(); ++e) {
        Sorted& s = sorted[e];
        if (s.role != Role::Connector)
            continue;
        const TableEntry& entry = entries[e];
        s.index = model.classes.size();
        model.classes.push_back(s.alignClass);
        if (s.alignClass == AlignRotatedEllipse) {
            const int16_t* p = entry.parameters;
            model.vertices.push_back({p[0], p[1]});
            model.vertices.push_back({p[0] + p[2], p[1] + p[3]});
            model.vertices.push_back({p[4], p[5]});
        } else {
            for (size_t k = 0; k < PointCount(entry); ++k)
                model.vertices.push_back({entry.points[k].x, entry.points[k].y});
        }
        model.offsets.push_back(model.vertices.size());
        model.connectorState.push_back(entry.align);
        model.connectorMember.push_back(entry.table == -2 ? -2 : -1);
        model.connectorEntry.push_back(e);
        model.elements.push_back(MakeElement(entry, s));
    }
    model.second = model.vertices;
    model.scratch.assign(model.vertices.size(), AlignPoint{});
    return model;
}

int32_t RoundedCentre(int32_t low, int32_t high)
{
    return int32_t((int64_t(high) + 1 + low) / 2);
}

void CopyBackCircle(TableEntry& entry, const Sorted& sorted, const BoxRecord& box)
{
    const int64_t cx = RoundedCentre(box.left, box.right), cy = RoundedCentre(box.top, box.bottom);
    const int64_t hx = std::max<int64_t>(1, (int64_t(box.right) - box.left) / 2);
    const int64_t hy = std::max<int64_t>(1, (int64_t(box.bottom) - box.top) / 2);
    const int64_t ox = RoundedCentre(sorted.box.left, sorted.box.right);
    const int64_t oy = RoundedCentre(sorted.box.top, sorted.box.bottom);
    for (size_t k = 0; k < PointCount(entry); ++k) {
        ShapePoint& p = entry.points[k];
        const int64_t dx = p.x - ox, dy = p.y - oy;
        const int64_t ax = std::abs(dx), ay = std::abs(dy);
        const int64_t qx = ScaledDiv(ax, hx), qy = ScaledDiv(ay, hy);
        const int64_t d = (qy * ay / hy + qx * ax / hx) / 2 + 512;
        const int64_t mx = (ax * 1024 + d / 2) / d, my = (ay * 1024 + d / 2) / d;
        p.x = Clamp16(cx + (dx < 0 ? -mx : mx));
        p.y = Clamp16(cy + (dy < 0 ? -my : my));
    }
    int16_t* parameters = entry.parameters;
    const size_t count = parameters ? entry.parameterLength / sizeof(int16_t) : 0;
    if (count >= 3) {
        parameters[0] = Clamp16(cx);
        parameters[1] = Clamp16(cy);
        parameters[2] = Clamp16(hx);
    }
    if (count >= 6) {
        const bool swapped = parameters[5] != 0;
        parameters[2] = Clamp16(swapped ? hy : hx);
        parameters[3] = Clamp16(swapped ? hx : hy);
    }
}

void CopyBackRectangle(TableEntry& entry, const BoxRecord& box)
{
    const int16_t l = Clamp16(box.left), t = Clamp16(box.top), r = Clamp16(box.right), b = Clamp16(box.bottom);
    const ShapePoint outline[5] = {{l, t}, {l, b}, {r, b}, {r, t}, {l, t}};
    std::copy(outline, outline + std::min<size_t>(5, PointCount(entry)), entry.points);
}

void CopyBackConnector(TableEntry& entry, const AlignModel& model, size_t c)
{
    const AlignPoint* v = model.VerticesOf(c);
    const size_t n = model.VertexCount(c);
    const int32_t cls = model.classes[c];
    if (cls == AlignRotatedEllipse) {
        const int32_t dx = v[0].x - entry.parameters[0], dy = v[0].y - entry.parameters[1];
        for (size_t k = 0; k < PointCount(entry); ++k)
            entry.points[k] = {Clamp16(int64_t(entry.points[k].x) + dx), Clamp16(int64_t(entry.points[k].y) + dy)};
        entry.parameters[0] = Clamp16(v[0].x);
        entry.parameters[1] = Clamp16(v[0].y);
        return;
    }
    std::vector<AlignPoint> out(v, v + n);
    const bool snapsShaft = cls == AlignTriangle || cls == AlignQuadrilateral || cls == AlignArrow1 ||
                            cls == AlignArrow2 || (cls == AlignPolyline && n < 5);
    if (snapsShaft) {
        size_t from = 0, to = n;  // [from, to)
        if (cls == AlignArrow1)
            to = n >= 3 ? n - 3 : 0;
        if (cls == AlignArrow2) {
            from = 3;
            to = n >= 3 ? n - 3 : 0;
        }
        for (size_t k = from + 1; k < to; ++k) {
            if (std::abs(int64_t(out[k].x) - out[k - 1].x) < 3)
                out[k].x = out[k - 1].x;
            if (std::abs(int64_t(out[k].y) - out[k - 1].y) < 3)
                out[k].y = out[k - 1].y;
        }
        if ((cls == AlignTriangle || cls == AlignQuadrilateral) && n > 0)
            out[0] = out[n - 1];
        if ((cls == AlignArrow1 || cls == AlignArrow2) && n >= 4)
            out[n - 2] = out[n - 4];
        if (cls == AlignArrow2 && n >= 4)
            out[1] = out[3];
    }
    for (size_t k = 0; k < std::min(n, PointCount(entry)); ++k)
        entry.points[k] = {Clamp16(out[k].x), Clamp16(out[k].y)};
}

}  // namespace

CTableEngine::CTableEngine() = default;
CTableEngine::~CTableEngine() = default;

void CTableEngine::Begin(bool tableOption, uint32_t strokeScale)
{
    m_entries.clear();
    m_tableOption = tableOption;
    m_strokeScale = strokeScale == 0 ? 1024 : strokeScale;
}

bool CTableEngine::Add(const TableEntry& entry)
{
    if (m_entries.size() >= kCapacity)
        return false;
    m_entries.push_back(entry);
    m_entries.back().show = 0;
    return true;
}

void CTableEngine::Run(uint32_t option)
{
    m_strokeTables.clear();
    for (const TableEntry& entry : m_entries)
        m_strokeTables.push_back(entry.table);
    if (m_entries.empty())
        return;
    bool anyNew = false;
    for (const TableEntry& entry : m_entries) {
        if (!entry.inkPoints)
            return;
        anyNew = anyNew || entry.align == 0;
    }
    if (!anyNew)
        return;

    std::vector<Sorted> sorted;
    sorted.reserve(m_entries.size());
    std::vector<const ShapePoint*> handedInk;
    for (TableEntry& entry : m_entries) {
        sorted.push_back(Classify(entry));
        sorted.back().drawn.assign(entry.points, entry.points + PointCount(entry));
        // An ink that is the outline itself keeps the drawn outline.
        handedInk.push_back(entry.inkPoints);
        if (entry.inkPoints == entry.points)
            entry.inkPoints = sorted.back().drawn.data();
    }
    std::vector<int16_t> oldAlign;
    for (const TableEntry& entry : m_entries)
        oldAlign.push_back(entry.align);
    AlignModel model = BuildModel(m_entries, sorted);
    Attachment attachment = AttachEnds(model);

    // Past the anchor cap the alignment tables would take gigabytes: the
    // shapes then stay as drawn, as if every state were negative.
    const bool alignable = AnchorCount(model) <= kMaxAlignAnchors;
    if (alignable) {
        // A lone box has nothing to align with; it serves only as a candidate.
        const bool loneBox = model.BoxCount() == 1;
        const int16_t boxState = loneBox ? model.boxState[0] : 0;
        if (loneBox)
            model.boxState[0] = -1;
        AlignShapes(model, attachment, option, m_tableOption);
        if (loneBox)
            model.boxState[0] = boxState;
    }

    TableCandidates candidates;
    size_t candidateCount = 0;
    if (alignable && (option & AlignFlagTables)) {
        candidateCount = FindTableCandidates(model, candidates);
        if (candidateCount > 0)
            RegulariseTableLines(model, candidates);
    }
    AgeShapes(model, attachment);

    for (size_t e = 0; e < m_entries.size(); ++e) {
        TableEntry& entry = m_entries[e];
        const Sorted& s = sorted[e];
        switch (s.role) {
        case Role::Circle:
        case Role::Rectangle:
            if (s.role == Role::Circle)
                CopyBackCircle(entry, s, model.boxes[s.index]);
            else
                CopyBackRectangle(entry, model.boxes[s.index]);
            if (oldAlign[e] != -1)
                entry.show = 1;
            entry.align = model.boxState[s.index];
            break;
        case Role::Connector: {
            const int16_t state = model.connectorState[s.index];
            CopyBackConnector(entry, model, s.index);
            if (oldAlign[e] != -1 || (s.alignClass != AlignRotatedEllipse && state != -1))
                entry.show = 1;
            entry.align = state;
            RestoreArrowheads(entry.points, PointCount(entry), s.arrowFlags);
            break;
        }
        case Role::None:
            break;
        }
    }
    BuildDisposition();
    if (candidateCount > 0)
        BuildTables(candidateCount, model, candidates);
    m_strokeTables.clear();
    for (size_t e = 0; e < m_entries.size(); ++e) {
        m_strokeTables.push_back(m_entries[e].table);
        m_entries[e].inkPoints = handedInk[e];
    }
}

void CTableEngine::BuildTables(size_t candidateCount, const AlignModel& model, const TableCandidates& candidates)
{
    m_stores.clear();
    m_records.clear();
    const GridInput input{m_entries, model, candidates, m_disposition};
    TableGridBuilder builder(input);
    std::vector<TableStore> stores(candidateCount);
    size_t written = 0;
    for (size_t t = 0; t < candidateCount; ++t) {
        const std::optional<Grid> grid = builder.Build(int16_t(t));
        if (!grid)
            continue;
        stores[t] = builder.MakeCells(*grid, candidates.frame[t], m_strokeScale);
        written = t + 1;
    }
    // One record per candidate up to the last built one, so a shape's table
    // number always names its record; unbuilt candidates stay invalid, and
    // shapes of candidates past the last record keep their own number.
    stores.resize(written);
    for (size_t e = 0; e < m_entries.size(); ++e)
        if (m_entries[e].table >= int16_t(written))
            m_entries[e].table = m_strokeTables[e];
    m_stores = std::move(stores);
    for (TableStore& store : m_stores) {
        store.Attach();
        m_records.push_back(store.record);
    }
}

void CTableEngine::BuildDisposition()
{
    m_disposition = vellshape::BuildDisposition(m_entries);
    m_hasDisposition = true;
}

void CTableEngine::ReleaseEntries()
{
    m_entries.clear();
}

void CTableEngine::Reset()
{
    m_entries.clear();
    m_strokeTables.clear();
}

DispositionMatrix* CTableEngine::Disposition()
{
    if (!m_hasDisposition || m_disposition.empty())
        return nullptr;
    return reinterpret_cast<DispositionMatrix*>(m_disposition.data());
}

TableRecord* CTableEngine::Tables(uint16_t& count)
{
    count = uint16_t(m_records.size());
    return m_records.empty() ? nullptr : m_records.data();
}

int32_t CTableEngine::StrokeTable(size_t i) const
{
    return i < m_strokeTables.size() ? m_strokeTables[i] : -1;
}

int32_t CTableEngine::GenerateText()
{
    int32_t made = 0;
    for (size_t t = 0; t < m_stores.size(); ++t) {
        if (!m_stores[t].record.valid)
            continue;
        m_stores[t].MakeText();
        m_records[t] = m_stores[t].record;
        ++made;
    }
    return made;
}

}  // namespace vellshape
