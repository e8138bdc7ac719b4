#pragma once
// The records of one recognised shape: its point array, its vertex list and
// its ranked answers, with the edits that closing and joining apply.
//
// Coordinates are internal units (the caller's units scaled by the shape's
// stroke scale); lengths are 1/1024 point.
//
// Ownership: a Shape is owned by its shaper's lists (or by the stroke being
// recognised); it owns everything below. Threads: the shaper's thread.

#include "qbink/include/VellShape2Api.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vellshape {

class CShaper;

struct BoundingBox {
    int32_t left = 0;
    int32_t right = 0;
    int32_t top = 0;
    int32_t bottom = 0;
    bool empty = true;

    void Add(ShapePoint p);
    int32_t Size() const;  // the larger side
    ShapePoint Centre() const;
};

// The deduplicated points of a shape with their running arc lengths.
struct PointArray {
    std::vector<ShapePoint> points;
    std::vector<uint32_t> lengths;  // from the first point, 1/1024 units
    BoundingBox box;
    uint32_t area = 0;

    // Points taken at the stroke scale's shift (10 keeps them as they are);
    // repeated consecutive points are dropped.
    static PointArray FromStroke(const ShapePoint* points, size_t count, int32_t shift);
    int32_t Count() const { return int32_t(points.size()); }
    int32_t Size() const { return box.Size(); }
    uint32_t TotalLength() const { return lengths.empty() ? 0 : lengths.back(); }
    void Append(ShapePoint p);
    void RecomputeBox();
    void RecomputeLengths();
};

struct Vertex {
    ShapePoint at{};
    ShapePoint fitted{};
    uint32_t arc = 0;        // length along the shape up to the vertex
    uint32_t inLength = 0;   // chord to the previous vertex
    uint32_t outLength = 0;  // chord to the next vertex
    int32_t index = -1;      // in the point array
    int16_t score = 0;       // corner straightness; -1 for a split-only vertex
    uint16_t inDeviation = 0;
    uint16_t outDeviation = 0;
    int32_t angle = 2048;    // cosine at the vertex; 2048 until computed
};

// An answer as kept inside the shaper, in internal units.
struct Answer {
    uint16_t kind = 0;
    int16_t score = -1;
    std::string name;
    std::vector<ShapePoint> points;
    std::vector<ShapePoint> secondPoints;
    std::vector<uint16_t> indexes;
    int32_t size = 0;
    std::vector<int16_t> extra;
    int32_t fresh = 1;
    int32_t show = 1;
    int32_t closed = 0;
    int32_t orientation = 0;
    int16_t align = 0;
    int16_t table = -1;

    // Size from the bounding box of the points.
    void MeasureSize();
};

inline constexpr int kMaxStrokes = 32;

struct Shape {
    CShaper* owner = nullptr;
    uint16_t kind = 0;          // 0 open, 4/5 arrows, 6 polygon, 7 curve
    int16_t errorMark = 0;      // 100 when vertex extraction failed
    int16_t curviness = 0;
    int16_t sharpness = 0;
    int32_t finishedMark = 0;
    std::vector<uint16_t> strokeIds;
    std::vector<uint16_t> strokeNumbers;
    std::vector<Vertex> vertices;
    int32_t closed = 0;
    std::vector<Answer> answers;  // ranked, best first
    int32_t shift = 10;           // the stroke scale's shift
    int32_t orientation = 0;
    int16_t align = 0;
    PointArray array;
    int32_t indexTable[kMaxStrokes] = {};
    std::vector<double> output;   // x, y pairs

    int32_t StrokeCount() const { return int32_t(strokeIds.size()); }
    int32_t Size() const { return array.Size(); }
    // Adds an answer in front of the first answer with a greater score.
    void AddAnswer(Answer answer);
    // Removes the first answer of the kind, if any.
    void RemoveFirstAnswer(uint16_t kind);
    bool HasAnswer(uint16_t kind) const;

    // Vertex links: deviation and chord between vertex i and i + 1.
    void Link(size_t i);
    void RemoveVertex(size_t i);
    // Vertex i moves to point index k.
    void MoveVertex(size_t i, int32_t k);
    Vertex MakeVertex(int32_t index) const;

    // Edits of closing and joining.
    size_t InsertVertexAt(int32_t index);
    void TrimKeepEnd(int32_t index);
    void TrimKeepStart(int32_t index);
    void Reverse();
    void AppendPoint(ShapePoint p);
    // This shape's points and vertices follow `front`'s.
    void JoinBehind(const Shape& front);
    // Takes the other shape's strokes, its last stroke first.
    void TakeStrokes(const Shape& other);
};

}  // namespace vellshape
