#pragma once
// The working model of one table-engine run: the entries sorted into boxes
// (circles and axis-parallel ellipses first, then axis-parallel rectangles)
// and connectors (lines, polylines, arrows, triangles, quadrilaterals and
// rotated ellipses), with their states, table memberships and inks.
//
// Ownership: the model owns every array; the inks borrow the entries'
// buffers, which live until the end of the run.

#include "qbink/include/VellShape2Api.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vellshape {

// Connector classes of the alignment.
enum AlignClass : int32_t {
    AlignTriangle = 1,
    AlignQuadrilateral = 2,
    AlignRotatedEllipse = 3,
    AlignArrow1 = 4,
    AlignArrow2 = 5,
    AlignPolyline = 7,
};

struct AlignPoint {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const AlignPoint&) const = default;
};

// Corner codes of a rectangle's drawn vertices.
enum CornerCode : uint16_t { CornerTopLeft = 0, CornerTopRight = 1, CornerBottomRight = 2, CornerBottomLeft = 3 };

struct BoxRecord {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    std::array<uint16_t, 4> corners{};  // per drawn vertex 0 to 3, rectangles only
    int32_t spare = 0;
};

// The ink an element was drawn with and, per outline point, the index of the
// ink point it stands on.
struct Element {
    size_t inkCount = 0;
    const ShapePoint* ink = nullptr;
    std::vector<uint16_t> indexes;

    // The ink points from outline point a's index to outline point b's
    // (in increasing index order), clamped to the ink.
    std::vector<ShapePoint> InkBetween(size_t a, size_t b) const;
};

struct AlignModel {
    size_t circles = 0;  // boxes 0 .. circles-1 are circles
    std::vector<BoxRecord> boxes;
    std::vector<int16_t> boxState;
    std::vector<int16_t> boxMember;
    std::vector<size_t> boxEntry;

    std::vector<int32_t> classes;
    std::vector<size_t> offsets{0};  // connector c owns vertices offsets[c] .. offsets[c+1]-1
    std::vector<AlignPoint> vertices;    // the working (first) array
    std::vector<AlignPoint> second;
    std::vector<AlignPoint> scratch;
    std::vector<int16_t> connectorState;
    std::vector<int16_t> connectorMember;
    std::vector<size_t> connectorEntry;

    std::vector<Element> elements;  // boxes first, then connectors

    size_t BoxCount() const { return boxes.size(); }
    size_t RectangleCount() const { return boxes.size() - circles; }
    size_t ConnectorCount() const { return classes.size(); }
    size_t VertexCount(size_t c) const { return offsets[c + 1] - offsets[c]; }
    AlignPoint* VerticesOf(size_t c) { return vertices.data() + offsets[c]; }
    const AlignPoint* VerticesOf(size_t c) const { return vertices.data() + offsets[c]; }
    bool IsStraightLine(size_t c) const { return classes[c] == AlignPolyline && VertexCount(c) == 2; }
    const Element& BoxElement(size_t b) const { return elements[b]; }
    const Element& ConnectorElement(size_t c) const { return elements[boxes.size() + c]; }
};

// Table candidates: per candidate the framing rectangle (or -1) and box.
struct TableCandidates {
    std::vector<int16_t> frame;
    std::vector<BoxRecord> box;
    size_t Count() const { return frame.size(); }
};

}  // namespace vellshape
