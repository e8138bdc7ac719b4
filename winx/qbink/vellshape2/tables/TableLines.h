#pragma once
// Evens out the lines of table candidates: a line lying nearly midway
// between its parallel neighbours (by the ink between them) moves to the
// exact middle, repeatedly, so nearly even spacing becomes even; then line
// ends are pulled onto the perpendicular lines they meet.

#include "qbink/vellshape2/tables/AlignModel.h"

namespace vellshape {

void RegulariseTableLines(AlignModel& model, const TableCandidates& candidates);

}  // namespace vellshape
