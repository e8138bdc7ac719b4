#pragma once
// Single-shape operations around the alignment: which entries are boxes
// (with their bounding boxes) and which are connectors (with their class),
// the one arrowhead vertex order the alignment works in, shape sizes, the
// end attachment of lines and arrows to boxes, and the aging that freezes
// every shape that took part in an alignment.

#include "qbink/vellshape2/tables/AlignModel.h"
#include "qbink/vellshape2/tables/TableEngine.h"

#include <optional>

namespace vellshape {

std::optional<BoxRecord> CircleBox(const TableEntry& entry);
// A closed axis-parallel rectangle, with its corner codes; nearly square
// ones become squares kept at their top-left corner.
std::optional<BoxRecord> RectangleBox(const TableEntry& entry);
bool IsRotatedEllipse(const TableEntry& entry);
// 1, 2, 4, 5 or 7 for connectors; -1 otherwise (rectangle boxes included).
int32_t AlignmentClass(const TableEntry& entry);

// Brings closed arrowheads into tip, barb, tip, barb order; returns the
// flags that RestoreArrowheads needs to undo it.
int32_t NormaliseArrowheads(TableEntry& entry);
void RestoreArrowheads(ShapePoint* points, size_t count, int32_t flags);

int32_t BoxSize(const BoxRecord& box);
int32_t PolylineSize(const AlignPoint* vertices, size_t count);

// Per box, one counter per line or arrow connector (+1 its start touches the
// box, +2 its end does); columns follow those connectors in order.
struct Attachment {
    size_t columns = 0;
    std::vector<size_t> column;  // per connector, its column or SIZE_MAX
    std::vector<uint16_t> counters;  // boxes x columns
    std::vector<uint16_t> adjacency; // boxes x boxes
    uint16_t At(size_t box, size_t connector) const;
};
Attachment AttachEnds(const AlignModel& model);
bool TouchesBox(AlignPoint p, const BoxRecord& box, bool isCircle);

// Ages the states after an alignment: every shape that took part is frozen.
void AgeShapes(AlignModel& model, const Attachment& attachment);

}  // namespace vellshape
