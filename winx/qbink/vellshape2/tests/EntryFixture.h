#pragma once
// Table-engine entries built by hand: each shape's outline, parameters,
// point indexes and ink are owned here and stay in place while the engine
// borrows them.

#include "qbink/vellshape2/tables/TableEngine.h"

#include <cmath>
#include <deque>
#include <vector>

// Outline points compare by value in the tests.
inline bool operator==(ShapePoint a, ShapePoint b)
{
    return a.x == b.x && a.y == b.y;
}

namespace vellshape::testing {

struct EntryShapeData {
    std::vector<ShapePoint> points;
    std::vector<int16_t> parameters;
    std::vector<uint16_t> indexes;
    std::vector<ShapePoint> ink;
    uint16_t kind = 0;
    int16_t align = 0;
    int16_t table = -1;
};

class EntryFixture {
public:
    EntryShapeData& Add(uint16_t kind, std::vector<ShapePoint> points, int16_t align = 0)
    {
        EntryShapeData& shape = m_shapes.emplace_back();
        shape.kind = kind;
        shape.points = std::move(points);
        shape.ink = shape.points;
        for (size_t k = 0; k < shape.points.size(); ++k)
            shape.indexes.push_back(uint16_t(k));
        shape.align = align;
        return shape;
    }
    EntryShapeData& Line(int16_t x0, int16_t y0, int16_t x1, int16_t y1, int16_t align = 0)
    {
        return Add(ShapeKindPolyline, {{x0, y0}, {x1, y1}}, align);
    }
    // Drawn clockwise from the top-left corner.
    EntryShapeData& Rect(int16_t l, int16_t t, int16_t r, int16_t b, int16_t align = 0)
    {
        return Add(ShapeKindParallelogram, {{l, t}, {r, t}, {r, b}, {l, b}, {l, t}}, align);
    }
    EntryShapeData& Circle(int16_t cx, int16_t cy, int16_t radius, int16_t align = 0)
    {
        std::vector<ShapePoint> outline;
        for (int k = 0; k < 33; ++k) {
            const double angle = 2 * 3.14159265358979 * (k % 32) / 32;
            outline.push_back({int16_t(std::lround(cx + radius * std::cos(angle))),
                               int16_t(std::lround(cy + radius * std::sin(angle)))});
        }
        EntryShapeData& shape = Add(ShapeKindEllipse, outline, align);
        shape.parameters = {cx, cy, radius};
        return shape;
    }

    std::vector<TableEntry> Entries()
    {
        std::vector<TableEntry> entries;
        for (EntryShapeData& shape : m_shapes) {
            TableEntry entry;
            entry.pointCount = int16_t(shape.points.size());
            entry.points = shape.points.data();
            entry.parameterLength = uint16_t(shape.parameters.size() * sizeof(int16_t));
            entry.parameters = shape.parameters.empty() ? nullptr : shape.parameters.data();
            entry.kind = shape.kind;
            entry.align = shape.align;
            entry.table = shape.table;
            entry.closed = shape.points.size() > 2 && shape.points.front().x == shape.points.back().x &&
                           shape.points.front().y == shape.points.back().y;
            entry.inkCount = uint16_t(shape.ink.size());
            entry.inkPoints = shape.ink.data();
            entry.pointIndexes = shape.indexes.data();
            entry.secondPoints = shape.points.data();
            entries.push_back(entry);
        }
        return entries;
    }

    // Hands every shape to the engine and runs it with the option word.
    void Run(CTableEngine& engine, uint32_t option, uint32_t strokeScale = 1024, bool tableOption = false)
    {
        engine.Begin(tableOption, strokeScale);
        for (const TableEntry& entry : Entries())
            engine.Add(entry);
        engine.Run(option);
        engine.BuildDisposition();
    }

    EntryShapeData& operator[](size_t i) { return m_shapes[i]; }

private:
    std::deque<EntryShapeData> m_shapes;
};

}  // namespace vellshape::testing
