#pragma once
// The alignment of one page of shapes: ten iterations over fixed candidate
// tables that move nearly equal coordinates onto common values, draw line
// and arrow ends onto the shapes they touch, give boxes of nearly equal
// size the same size, and make quadrilaterals parallelograms and nearly
// equilateral triangles equilateral. Shapes with a negative state stay.

#include "qbink/vellshape2/AlignModel.h"
#include "qbink/vellshape2/ShapePrep.h"

#include <cstdint>

namespace vellshape {

// More anchors than this and the alignment is skipped: its tables grow
// with the square of the count.
inline constexpr size_t kMaxAlignAnchors = 2048;

size_t AnchorCount(const AlignModel& model);
void AlignShapes(AlignModel& model, Attachment& attachment, uint32_t option, bool tableOption);

}  // namespace vellshape
