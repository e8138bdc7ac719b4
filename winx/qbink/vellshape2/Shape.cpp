#include "qbink/vellshape2/Shape.h"

#include "qbink/vellshape2/FixedPoint.h"
#include "qbink/vellshape2/Measures.h"

#include <algorithm>

namespace vellshape {

void BoundingBox::Add(ShapePoint p)
{
    if (empty) {
        left = right = p.x;
        top = bottom = p.y;
        empty = false;
        return;
    }
    left = std::min<int32_t>(left, p.x);
    right = std::max<int32_t>(right, p.x);
    top = std::min<int32_t>(top, p.y);
    bottom = std::max<int32_t>(bottom, p.y);
}

int32_t BoundingBox::Size() const
{
    return std::max(right - left, bottom - top);
}

ShapePoint BoundingBox::Centre() const
{
    return ShapePoint{int16_t((left + right) >> 1), int16_t((top + bottom) >> 1)};
}

PointArray PointArray::FromStroke(const ShapePoint* points, size_t count, int32_t shift)
{
    PointArray array;
    array.points.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        ShapePoint p = points[i];
        if (shift > 0 && shift != 10) {
            p.x = int16_t((int32_t(p.x) * (1 << shift)) >> 10);
            p.y = int16_t((int32_t(p.y) * (1 << shift)) >> 10);
        }
        if (!array.points.empty() && array.points.back().x == p.x && array.points.back().y == p.y)
            continue;
        array.Append(p);
    }
    return array;
}

void PointArray::Append(ShapePoint p)
{
    lengths.push_back(points.empty() ? 0 : lengths.back() + dist(points.back(), p));
    points.push_back(p);
    box.Add(p);
}

void PointArray::RecomputeBox()
{
    box = BoundingBox{};
    for (const ShapePoint& p : points)
        box.Add(p);
}

void PointArray::RecomputeLengths()
{
    lengths.assign(points.size(), 0);
    for (size_t i = 1; i < points.size(); ++i)
        lengths[i] = lengths[i - 1] + dist(points[i - 1], points[i]);
}

void Answer::MeasureSize()
{
    BoundingBox box;
    for (const ShapePoint& p : points)
        box.Add(p);
    size = box.empty ? 0 : box.Size();
}

void Shape::AddAnswer(Answer answer)
{
    auto at = std::find_if(answers.begin(), answers.end(), [&](const Answer& a) { return a.score > answer.score; });
    answers.insert(at, std::move(answer));
}

void Shape::RemoveFirstAnswer(uint16_t answerKind)
{
    auto at = std::find_if(answers.begin(), answers.end(), [&](const Answer& a) { return a.kind == answerKind; });
    if (at != answers.end())
        answers.erase(at);
}

bool Shape::HasAnswer(uint16_t answerKind) const
{
    return std::any_of(answers.begin(), answers.end(), [&](const Answer& a) { return a.kind == answerKind; });
}

void Shape::Link(size_t i)
{
    if (i + 1 >= vertices.size())
        return;
    Vertex& a = vertices[i];
    Vertex& b = vertices[i + 1];
    uint32_t chord = dist(a.at, b.at);
    uint16_t deviation = 0;
    if (a.index >= 0 && b.index > a.index && b.index < array.Count()) {
        const Deviation d = DeviationOf(array.points, a.index, b.index);
        chord = d.chord;
        deviation = uint16_t(std::min<int64_t>(d.mean >> 10, 65535));
    }
    a.outLength = b.inLength = chord;
    a.outDeviation = b.inDeviation = deviation;
}

void Shape::RemoveVertex(size_t i)
{
    vertices.erase(vertices.begin() + std::ptrdiff_t(i));
    if (vertices.empty())
        return;
    if (i == 0) {
        vertices.front().inLength = 0;
        vertices.front().inDeviation = 0;
    } else if (i >= vertices.size()) {
        vertices.back().outLength = 0;
        vertices.back().outDeviation = 0;
    } else {
        Link(i - 1);
    }
}

Vertex Shape::MakeVertex(int32_t index) const
{
    Vertex v;
    v.index = index;
    v.at = array.points[size_t(index)];
    v.arc = array.lengths[size_t(index)];
    return v;
}

void Shape::MoveVertex(size_t i, int32_t k)
{
    Vertex& v = vertices[i];
    v.index = k;
    v.at = array.points[size_t(k)];
    v.arc = array.lengths[size_t(k)];
}

size_t Shape::InsertVertexAt(int32_t index)
{
    for (size_t i = 0; i < vertices.size(); ++i) {
        if (vertices[i].index == index)
            return i;
        if (i + 1 < vertices.size() && vertices[i].index < index && index < vertices[i + 1].index) {
            vertices.insert(vertices.begin() + std::ptrdiff_t(i + 1), MakeVertex(index));
            Link(i);
            Link(i + 1);
            return i + 1;
        }
    }
    // Outside the vertex list: at its nearer end.
    Vertex v = MakeVertex(index);
    if (!vertices.empty() && index < vertices.front().index) {
        vertices.insert(vertices.begin(), v);
        Link(0);
        return 0;
    }
    vertices.push_back(v);
    Link(vertices.size() - 2);
    return vertices.size() - 1;
}

void Shape::TrimKeepEnd(int32_t index)
{
    const size_t at = InsertVertexAt(index);
    const uint32_t base = array.lengths[size_t(index)];
    array.points.erase(array.points.begin(), array.points.begin() + index);
    array.lengths.erase(array.lengths.begin(), array.lengths.begin() + index);
    for (uint32_t& length : array.lengths)
        length -= base;
    vertices.erase(vertices.begin(), vertices.begin() + std::ptrdiff_t(at));
    for (Vertex& v : vertices) {
        v.index -= index;
        v.arc -= base;
    }
    vertices.front().inLength = 0;
    vertices.front().inDeviation = 0;
    array.RecomputeBox();
}

void Shape::TrimKeepStart(int32_t index)
{
    const size_t at = InsertVertexAt(index);
    array.points.resize(size_t(index) + 1);
    array.lengths.resize(size_t(index) + 1);
    vertices.resize(at + 1);
    vertices.back().outLength = 0;
    vertices.back().outDeviation = 0;
    array.RecomputeBox();
}

void Shape::Reverse()
{
    const int32_t count = array.Count();
    const uint32_t total = array.TotalLength();
    std::reverse(array.points.begin(), array.points.end());
    std::reverse(array.lengths.begin(), array.lengths.end());
    for (uint32_t& length : array.lengths)
        length = total - length;
    std::reverse(vertices.begin(), vertices.end());
    for (Vertex& v : vertices) {
        if (v.index >= 0)
            v.index = count - 1 - v.index;
        v.arc = total - v.arc;
        std::swap(v.inLength, v.outLength);
        std::swap(v.inDeviation, v.outDeviation);
    }
    for (Answer& answer : answers) {
        std::reverse(answer.points.begin(), answer.points.end());
        std::reverse(answer.secondPoints.begin(), answer.secondPoints.end());
        std::reverse(answer.indexes.begin(), answer.indexes.end());
        for (uint16_t& index : answer.indexes)
            index = uint16_t(count - 1 - index);
    }
}

void Shape::AppendPoint(ShapePoint p)
{
    const uint32_t step = array.points.empty() ? 0 : dist(array.points.back(), p);
    array.Append(p);
    Vertex v = MakeVertex(array.Count() - 1);
    if (!vertices.empty()) {
        vertices.back().outLength = step;
        vertices.back().outDeviation = 0;
        v.inLength = step;
    }
    vertices.push_back(v);
}

void Shape::JoinBehind(const Shape& front)
{
    if (front.array.points.empty())
        return;
    const int32_t shiftIndex = front.array.Count();
    const uint32_t gap = array.points.empty() ? 0 : dist(front.array.points.back(), array.points.front());
    const uint32_t shiftArc = front.array.TotalLength() + gap;
    PointArray joined = front.array;
    for (size_t i = 0; i < array.points.size(); ++i) {
        joined.points.push_back(array.points[i]);
        joined.lengths.push_back(array.lengths[i] + shiftArc);
        joined.box.Add(array.points[i]);
    }
    array = std::move(joined);
    std::vector<Vertex> vertexList = front.vertices;
    const size_t joint = vertexList.size();
    for (Vertex v : vertices) {
        if (v.index >= 0)
            v.index += shiftIndex;
        v.arc += shiftArc;
        vertexList.push_back(v);
    }
    vertices = std::move(vertexList);
    if (joint > 0 && joint < vertices.size()) {
        vertices[joint - 1].outLength = vertices[joint].inLength = gap;
        vertices[joint - 1].outDeviation = vertices[joint].inDeviation = 0;
    }
}

void Shape::TakeStrokes(const Shape& other)
{
    for (size_t k = other.strokeIds.size(); k-- > 0;) {
        if (strokeIds.size() >= size_t(kMaxStrokes))
            break;
        strokeIds.push_back(other.strokeIds[k]);
        strokeNumbers.push_back(other.strokeNumbers[k]);
    }
}

}  // namespace vellshape
