#include "qbink/vellshape2/AnswerRecord.h"

#include "qbink/include/Itp4.h"
#include "qbink/vellshape2/Answers.h"
#include "qbink/vellshape2/FixedPoint.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace vellshape {

namespace {

// A malloc'ed copy of count values; null for none. `ok` turns false when
// memory ran out.
template <class T>
T* Duplicate(const T* values, size_t count, bool& ok)
{
    if (!values || count == 0)
        return nullptr;
    T* copy = static_cast<T*>(std::malloc(count * sizeof(T)));
    if (!copy) {
        ok = false;
        return nullptr;
    }
    std::memcpy(copy, values, count * sizeof(T));
    return copy;
}

template <class T>
T* Duplicate(const std::vector<T>& values, bool& ok)
{
    return Duplicate(values.data(), values.size(), ok);
}

void SetName(ShapeAnswer& record, const std::string& name)
{
    std::memset(record.name, 0, sizeof record.name);
    std::memcpy(record.name, name.data(), std::min(name.size(), sizeof record.name - 1));
}

int16_t HandOut(int32_t v, int32_t shift)
{
    return Clamp16((int64_t(v) * 1024) >> shift);
}

// The points an ellipse answer is handed out with: drawn afresh from its
// parameters, in the caller's units.
bool DrawEllipse(const Answer& answer, int32_t shift, std::vector<ShapePoint>& points)
{
    const size_t n = answer.points.size();
    const bool circle = answer.name.size() > 5 && (answer.name[5] == 'c' || answer.name[5] == 'C');
    if (n < 2 || answer.extra.size() < (circle ? 3u : 6u))
        return false;
    const int64_t cx = answer.extra[0], cy = answer.extra[1];
    points.resize(n);
    for (size_t k = 0; k + 1 < n; ++k) {
        const int32_t t = int32_t(int64_t(k) * kFullTurn / int64_t(n - 1));
        const int64_t cosT = Cosine(t), sinT = Sine(t);
        int64_t x, y;
        if (circle) {
            const int64_t r = answer.extra[2];
            x = r * cosT + 1024 * cx;
            y = r * sinT + 1024 * cy;
        } else {
            const int64_t u = answer.extra[2] * cosT, w = answer.extra[3] * sinT;
            const int64_t c = answer.extra[4], d = answer.extra[5];
            x = ((u * c - w * d) >> 10) + 1024 * cx;
            y = ((u * d + w * c) >> 10) + 1024 * cy;
        }
        points[k] = ShapePoint{Clamp16(x >> shift), Clamp16(y >> shift)};
    }
    points[n - 1] = points[0];
    return true;
}

size_t DecimalLength(int64_t v)
{
    return std::to_string(v).size();
}

}  // namespace

void InitialiseRecord(ShapeAnswer& record)
{
    std::memset(&record, 0, sizeof record);
    record.score = -1;
    record.show = 1;
    record.fresh = 1;
    record.table = -1;
}

void ClearRecord(ShapeAnswer& record)
{
    std::free(record.sequenceNumbers);
    std::free(record.strokeIds);
    std::free(record.extra);
    std::free(record.points);
    std::free(record.secondPoints);
    std::free(record.pointIndexes);
    std::free(record.text);
    InitialiseRecord(record);
}

bool FillRecord(const Shape& shape, Answer& answer, ShapeAnswer& record)
{
    bool ok = true;
    std::memset(record.name, 0, sizeof record.name);
    record.strokeCount = 0;
    record.sequenceNumbers = Duplicate(shape.strokeNumbers, ok);
    record.strokeIds = Duplicate(shape.strokeIds, ok);
    record.strokeCount = uint16_t(shape.strokeIds.size());
    record.kind = answer.kind;
    record.score = answer.score;
    SetName(record, answer.name);
    std::vector<ShapePoint> points;
    if (answer.kind != ShapeKindEllipse || !DrawEllipse(answer, shape.shift, points)) {
        points.reserve(answer.points.size());
        for (const ShapePoint& p : answer.points)
            points.push_back(ShapePoint{HandOut(p.x, shape.shift), HandOut(p.y, shape.shift)});
    }
    record.points = Duplicate(points, ok);
    record.pointCount = int16_t(points.size());
    record.size = int32_t((uint64_t(uint32_t(answer.size)) * 1024) >> shape.shift);
    record.extraLength = uint16_t(answer.extra.size() * sizeof(int16_t));
    record.extra = Duplicate(answer.extra, ok);
    record.pointIndexes = Duplicate(answer.indexes, ok);
    record.fresh = answer.fresh;
    record.show = answer.show;
    record.closed = answer.closed;
    record.align = answer.align;
    record.table = answer.table;
    if (!ok) {
        ClearRecord(record);
        return false;
    }
    answer.fresh = 0;
    return true;
}

ShapeAnswer* CopyRecord(const ShapeAnswer& record)
{
    auto* copy = static_cast<ShapeAnswer*>(std::malloc(sizeof(ShapeAnswer)));
    if (!copy)
        return nullptr;
    *copy = record;
    bool ok = true;
    copy->sequenceNumbers = Duplicate(record.sequenceNumbers, record.strokeCount, ok);
    copy->strokeIds = Duplicate(record.strokeIds, record.strokeCount, ok);
    const size_t points = record.pointCount > 0 ? size_t(record.pointCount) : 0;
    copy->points = Duplicate(record.points, points, ok);
    copy->secondPoints = Duplicate(record.secondPoints, points, ok);
    copy->pointIndexes = Duplicate(record.pointIndexes, points, ok);
    copy->extra = Duplicate(record.extra, record.extraLength / sizeof(int16_t), ok);
    // The XML text belongs to the original only.
    copy->textCapacity = 0;
    copy->text = nullptr;
    if (!ok) {
        ClearRecord(*copy);
        std::free(copy);
        return nullptr;
    }
    return copy;
}

bool RecordFromStroke(ShapeAnswer& record, const ShaperStroke& stroke)
{
    InitialiseRecord(record);
    const size_t count = stroke.points ? (stroke.pointCount & 0xFFFFu) : 0;
    const PointArray array = PointArray::FromStroke(stroke.points, count, 10);
    Answer answer;
    if (!OutlineAnswer(array.points, answer))
        return false;
    bool ok = true;
    record.sequenceNumbers = Duplicate(&stroke.id, 1, ok);
    record.strokeIds = Duplicate(&stroke.id, 1, ok);
    record.strokeCount = 1;
    record.kind = answer.kind;
    record.score = answer.score;
    SetName(record, answer.name);
    record.points = Duplicate(answer.points, ok);
    record.pointCount = int16_t(answer.points.size());
    record.extraLength = uint16_t(answer.extra.size() * sizeof(int16_t));
    record.extra = Duplicate(answer.extra, ok);
    record.closed = answer.closed;
    record.fresh = 1;
    if (!ok) {
        ClearRecord(record);
        return false;
    }
    return true;
}

void WriteShapeXml(ShapeAnswer& record, int32_t id, int32_t originX, int32_t originY)
{
    const bool coordinates = record.kind != ShapeKindCurve;
    const size_t points = record.points && record.pointCount > 0 ? size_t(record.pointCount) : 0;
    std::vector<int32_t> xs(points), ys(points);
    for (size_t k = 0; k < points; ++k) {
        // 32-bit arithmetic, as the coordinates were always written.
        xs[k] = int32_t(uint32_t(record.points[k].x) + uint32_t(originX));
        ys[k] = int32_t(uint32_t(record.points[k].y) + uint32_t(originY));
    }
    std::string text = "<Shape id='" + std::to_string(id) + "' align='" + std::to_string(record.align) + "'>";
    text += "<Name>";
    text += record.name;
    text += "</Name><Aliases>";
    size_t needed = DecimalLength(record.align) + DecimalLength(id) + std::strlen(record.name) + 65;
    for (size_t k = 0; record.strokeIds && k < record.strokeCount; ++k) {
        const int16_t strokeId = int16_t(record.strokeIds[k]);
        if (k > 0)
            text += ' ';
        text += std::to_string(strokeId);
        needed += DecimalLength(strokeId) + (k > 0 ? 1 : 0);
    }
    text += "</Aliases>";
    if (coordinates) {
        std::string x, y;
        kx::ink::itp4::appendList(x, xs.data(), xs.size());
        kx::ink::itp4::appendList(y, ys.data(), ys.size());
        text += "<X>" + x + "</X><Y>" + y + "</Y>";
        needed += 14 + x.size() + y.size();
    }
    text += "</Shape>";
    needed = std::max(needed, text.size() + 1);
    if (needed > 32767) {
        // The capacity is 16 bits wide: such a text is not written, and no
        // earlier text is left behind.
        if (record.text)
            std::memset(record.text, 0, record.textCapacity);
        return;
    }
    if (record.textCapacity < needed || !record.text) {
        std::free(record.text);
        record.text = static_cast<char*>(std::malloc(needed));
        record.textCapacity = record.text ? uint16_t(needed) : 0;
        if (!record.text)
            return;
    }
    std::memset(record.text, 0, record.textCapacity);
    std::memcpy(record.text, text.data(), text.size());
}

}  // namespace vellshape
