#pragma once
// The ShapeAnswer records handed to the caller: their initial values,
// filling one from a shape's answer, copying, clearing, the record of a
// drawn outline, and the Shape element text.
//
// A record owns every buffer it points to; buffers come from malloc, so a
// record can be cleared by either side of the boundary.

#include "qbink/vellshape2/Shape.h"

namespace vellshape {

void InitialiseRecord(ShapeAnswer& record);
void ClearRecord(ShapeAnswer& record);
// False when memory ran out (the record is then cleared).
bool FillRecord(const Shape& shape, Answer& answer, ShapeAnswer& record);
ShapeAnswer* CopyRecord(const ShapeAnswer& record);
// The outline answer of a drawn stroke, in the caller's units.
bool RecordFromStroke(ShapeAnswer& record, const ShaperStroke& stroke);
// Writes the Shape element text; nothing when it would need more than
// 32767 bytes or memory ran out.
void WriteShapeXml(ShapeAnswer& record, int32_t id, int32_t originX, int32_t originY);

}  // namespace vellshape
