#pragma once
// Table candidates: a page of rectangles and straight lines only is searched
// for tables drawn as a rectangle with lines inside it or as a set of
// horizontal and vertical lines that meet one another.

#include "qbink/vellshape2/tables/AlignModel.h"

namespace vellshape {

// Fills `candidates` and the member values of the model's rectangles and
// lines (a candidate number, -1 or -2); returns the candidate count.
size_t FindTableCandidates(AlignModel& model, TableCandidates& candidates);

}  // namespace vellshape
