#pragma once
// The alignment of one page of shapes: ten iterations over fixed candidate
// tables that move nearly equal coordinates onto common values, draw line
// and arrow ends onto the shapes they touch, give boxes of nearly equal
// size the same size, and make quadrilaterals parallelograms and nearly
// equilateral triangles equilateral. Shapes with a negative state stay.

#include "qbink/vellshape2/tables/AlignModel.h"
#include "qbink/vellshape2/tables/ShapePrep.h"

#include <cstdint>
#include <vector>

namespace vellshape {

// More anchors than this and the alignment is skipped: its tables grow
// with the square of the count.
inline constexpr size_t kMaxAlignAnchors = 2048;

size_t AnchorCount(const AlignModel& model);

// How circle i (of `circles`, widths and heights in `sizes`, centre
// anchors in X and Y) becomes tangent to its nearest partners.
struct CircleFit {
    bool found = false;
    int64_t score = 0;     // deviation x 1024 / size of the best partner
    int64_t proposal = 0;  // the width the best partner proposes
    int64_t change = 0;    // width change left after the shifts
    int64_t size = 0;
    int64_t shiftX = 0, shiftY = 0;
    int64_t scoreX = 0, scoreY = 0;  // centre scores
};
CircleFit CircleTangency(size_t i, size_t circles, const std::vector<int32_t>& sizes, const std::vector<int32_t>& X,
                         const std::vector<int32_t>& Y, int iteration);
void AlignShapes(AlignModel& model, Attachment& attachment, uint32_t option, bool tableOption);

}  // namespace vellshape
