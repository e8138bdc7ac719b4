#include "qbink/vellshape2/tables/ShapePrep.h"

#include <algorithm>
#include <cstdlib>

namespace vellshape {

namespace {

constexpr int16_t kAgeLimit = 1;    // states at or above this freeze
constexpr int16_t kFrozenAge = 11;  // older shapes freeze for good

bool IsArrow(uint16_t kind)
{
    return kind == ShapeKindArrow1 || kind == ShapeKindArrow2;
}

bool SamePoint(ShapePoint a, ShapePoint b)
{
    return a.x == b.x && a.y == b.y;
}

size_t ParameterCount(const TableEntry& entry)
{
    return entry.parameters ? entry.parameterLength / sizeof(int16_t) : 0;
}

bool HasRoundOutline(const TableEntry& entry)
{
    return entry.pointCount == 32 || entry.pointCount == 33;
}

}  // namespace

std::optional<BoxRecord> CircleBox(const TableEntry& entry)
{
    if (!HasRoundOutline(entry))
        return std::nullopt;
    const int16_t* p = entry.parameters;
    BoxRecord box;
    if (ParameterCount(entry) == 3) {
        box = {p[0] - p[2], p[1] - p[2], p[0] + p[2], p[1] + p[2], {}, 0};
        return box;
    }
    if (ParameterCount(entry) != 6 || (p[4] != 0 && p[5] != 0))
        return std::nullopt;
    const int32_t a = p[5] != 0 ? p[3] : p[2];
    const int32_t b = p[5] != 0 ? p[2] : p[3];
    box = {p[0] - a, p[1] - b, p[0] + a, p[1] + b, {}, 0};
    return box;
}

std::optional<BoxRecord> RectangleBox(const TableEntry& entry)
{
    if (entry.kind != ShapeKindParallelogram || entry.pointCount != 5 || !entry.points)
        return std::nullopt;
    const ShapePoint* v = entry.points;
    if (!SamePoint(v[4], v[0]))
        return std::nullopt;
    const auto span = [](int32_t a, int32_t b) { return std::pair{std::min(a, b), std::max(a, b)}; };
    if (span(v[0].x, v[2].x) != span(v[1].x, v[3].x) || span(v[0].y, v[2].y) != span(v[1].y, v[3].y))
        return std::nullopt;
    BoxRecord box;
    box.left = std::min(v[0].x, v[2].x);
    box.top = std::min(v[0].y, v[2].y);
    box.right = std::max(v[0].x, v[2].x);
    box.bottom = std::max(v[0].y, v[2].y);
    for (size_t k = 0; k < 4; ++k) {
        const bool left = v[k].x == box.left, top = v[k].y == box.top;
        box.corners[k] = left && top ? CornerTopLeft : left ? CornerBottomLeft : top ? CornerTopRight : CornerBottomRight;
    }
    const int32_t width = box.right - box.left, height = box.bottom - box.top;
    if (std::abs(width - height) < 6) {
        const int32_t side = (width + height) / 2;
        box.right = box.left + side;
        box.bottom = box.top + side;
    }
    return box;
}

bool IsRotatedEllipse(const TableEntry& entry)
{
    return HasRoundOutline(entry) && ParameterCount(entry) == 6 && entry.parameters[4] != 0 &&
           entry.parameters[5] != 0;
}

int32_t AlignmentClass(const TableEntry& entry)
{
    if (RectangleBox(entry))
        return -1;
    switch (entry.kind) {
    case ShapeKindPolyline:
        return AlignPolyline;
    case ShapeKindArrow1:
        return AlignArrow1;
    case ShapeKindArrow2:
        return AlignArrow2;
    case ShapeKindTriangle:
        return AlignTriangle;
    case ShapeKindParallelogram:
        return AlignQuadrilateral;
    default:
        return -1;
    }
}

int32_t NormaliseArrowheads(TableEntry& entry)
{
    const size_t n = entry.pointCount > 0 ? size_t(entry.pointCount) : 0;
    if (n < 5 || !entry.points || !IsArrow(entry.kind))
        return 0;
    ShapePoint* v = entry.points;
    int32_t flags = 0;
    if (SamePoint(v[n - 4], v[n - 1])) {
        v[n - 1] = v[n - 2];
        v[n - 2] = v[n - 4];
        flags |= 1;
    }
    if (entry.kind == ShapeKindArrow2 && n >= 8 && SamePoint(v[0], v[3])) {
        const ShapePoint first = v[0];
        v[0] = v[1];
        v[1] = first;
        flags |= 2;
    }
    return flags;
}

void RestoreArrowheads(ShapePoint* v, size_t n, int32_t flags)
{
    if (n < 5 || !v)
        return;
    if (flags & 1) {
        v[n - 2] = v[n - 1];
        v[n - 1] = v[n - 4];
    }
    if ((flags & 2) && n >= 8) {
        v[1] = v[0];
        v[0] = v[3];
    }
}

int32_t BoxSize(const BoxRecord& box)
{
    return ((box.right - box.left) + (box.bottom - box.top)) / 2;
}

int32_t PolylineSize(const AlignPoint* v, size_t n)
{
    if (n < 2)
        return 4;
    const AlignPoint ends[4] = {v[0], v[1], v[n - 2], v[n - 1]};
    const auto [minX, maxX] = std::minmax({ends[0].x, ends[1].x, ends[2].x, ends[3].x});
    const auto [minY, maxY] = std::minmax({ends[0].y, ends[1].y, ends[2].y, ends[3].y});
    return int32_t((int64_t(maxX) - minX + int64_t(maxY) - minY) / 2);
}

uint16_t Attachment::At(size_t box, size_t connector) const
{
    if (connector >= column.size() || column[connector] == SIZE_MAX)
        return 0;
    return counters[box * columns + column[connector]];
}

bool TouchesBox(AlignPoint p, const BoxRecord& box, bool isCircle)
{
    const int64_t hw = (int64_t(box.right) - box.left + 1) / 2, hh = (int64_t(box.bottom) - box.top + 1) / 2;
    const int64_t cx = (int64_t(box.left) + box.right + 1) / 2, cy = (int64_t(box.top) + box.bottom + 1) / 2;
    const int64_t ow = (123 * hw + 50) / 100, oh = (123 * hh + 50) / 100;
    const int64_t iw = (100 * hw + 61) / 123, ih = (100 * hh + 61) / 123;
    const int64_t dx = p.x - cx, dy = p.y - cy;
    if (isCircle) {
        const int64_t d2 = dx * dx + dy * dy;
        return hw == hh && iw * iw <= d2 && d2 <= ow * ow;
    }
    const bool inOuter = std::abs(dx) <= ow && std::abs(dy) <= oh;
    const bool inInner = std::abs(dx) < iw && std::abs(dy) < ih;
    return inOuter && !inInner;
}

Attachment AttachEnds(const AlignModel& model)
{
    Attachment result;
    const size_t boxes = model.BoxCount();
    result.column.assign(model.ConnectorCount(), SIZE_MAX);
    for (size_t c = 0; c < model.ConnectorCount(); ++c) {
        const int32_t cls = model.classes[c];
        if (cls == AlignArrow1 || cls == AlignArrow2 || cls == AlignPolyline)
            result.column[c] = result.columns++;
    }
    result.counters.assign(boxes * result.columns, 0);
    result.adjacency.assign(boxes * boxes, 0);
    for (size_t b = 0; b < boxes; ++b)
        result.adjacency[b * boxes + b] = 1;
    if (boxes == 0 || result.columns == 0)
        return result;
    for (size_t c = 0; c < model.ConnectorCount(); ++c) {
        if (result.column[c] == SIZE_MAX)
            continue;
        const size_t n = model.VertexCount(c);
        const int32_t cls = model.classes[c];
        if (n < 2 || (cls != AlignPolyline && n < 4))
            continue;
        const AlignPoint* v = model.VerticesOf(c);
        const AlignPoint start = cls == AlignArrow2 ? v[1] : v[0];
        const AlignPoint end = cls == AlignPolyline ? v[n - 1] : v[n - 4];
        std::vector<size_t> touched;
        for (size_t b = 0; b < boxes; ++b) {
            const bool circle = b < model.circles;
            uint16_t value = 0;
            if (TouchesBox(start, model.boxes[b], circle))
                value |= 1;
            if (TouchesBox(end, model.boxes[b], circle))
                value |= 2;
            result.counters[b * result.columns + result.column[c]] = value;
            if (value)
                touched.push_back(b);
        }
        for (size_t i : touched)
            for (size_t j : touched)
                result.adjacency[i * boxes + j] = 1;
    }
    return result;
}

namespace {

class Ager {
public:
    Ager(AlignModel& model, const Attachment& attachment)
        : m_model(model), m_attachment(attachment), m_boxAged(model.BoxCount(), false),
          m_connectorAged(model.ConnectorCount(), false)
    {
    }

    void Run()
    {
        for (size_t i = 0; i < m_model.BoxCount(); ++i) {
            if (m_model.boxState[i] != 0)
                continue;
            const int64_t s = BoxSize(m_model.boxes[i]);
            for (size_t j = 0; j < m_model.BoxCount(); ++j) {
                AgeBox(j);
                if (m_model.boxState[j] >= kAgeLimit || BoxSize(m_model.boxes[j]) >= 2 * s)
                    Freeze(m_model.boxState[j]);
            }
            AgeConnectorsAgainst(s);
        }
        for (size_t c = 0; c < m_model.ConnectorCount(); ++c) {
            if (m_model.connectorState[c] != 0)
                continue;
            const int64_t s = ConnectorSize(c);
            const int32_t cls = m_model.classes[c];
            const bool lineLike = cls == AlignArrow1 || cls == AlignArrow2 || cls == AlignPolyline;
            for (size_t j = 0; j < m_model.BoxCount(); ++j) {
                AgeBox(j);
                const int64_t size = BoxSize(m_model.boxes[j]);
                const bool freeze = m_model.boxState[j] >= kAgeLimit || (!lineLike && size >= 2 * s) ||
                                    (lineLike && size >= 3 * s) ||
                                    (lineLike && m_attachment.At(j, c) == 3);
                if (freeze)
                    Freeze(m_model.boxState[j]);
            }
            AgeConnectorsAgainst(s);
        }
    }

private:
    static void Freeze(int16_t& state) { state = state < kFrozenAge ? -1 : -2; }

    void AgeBox(size_t j)
    {
        if (!m_boxAged[j] && m_model.boxState[j] >= 0)
            ++m_model.boxState[j];
        m_boxAged[j] = true;
    }

    void AgeConnectorsAgainst(int64_t s)
    {
        for (size_t k = 0; k < m_model.ConnectorCount(); ++k) {
            if (!m_connectorAged[k] && m_model.connectorState[k] >= 0)
                ++m_model.connectorState[k];
            m_connectorAged[k] = true;
            if (m_model.connectorState[k] >= kAgeLimit || ConnectorSize(k) >= 2 * s)
                Freeze(m_model.connectorState[k]);
        }
    }

    int64_t ConnectorSize(size_t c) const
    {
        const AlignPoint* v = m_model.VerticesOf(c);
        if (m_model.classes[c] == AlignRotatedEllipse)
            return int64_t(v[1].x) - v[0].x + int64_t(v[1].y) - v[0].y;
        return PolylineSize(v, m_model.VertexCount(c));
    }

    AlignModel& m_model;
    const Attachment& m_attachment;
    std::vector<bool> m_boxAged;
    std::vector<bool> m_connectorAged;
};

}  // namespace

void AgeShapes(AlignModel& model, const Attachment& attachment)
{
    Ager(model, attachment).Run();
}

}  // namespace vellshape
