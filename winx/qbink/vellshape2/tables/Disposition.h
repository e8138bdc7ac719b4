#pragma once
// The disposition matrix: for every pair of entries i < j of an alignment,
// how they lie to each other (same size, common lines, touching, shared
// outline, a line spanning a box, which line ends lie on which shape).

#include "qbink/vellshape2/tables/TableEngine.h"

#include <cstdint>
#include <vector>

namespace vellshape {

enum DispositionBit : uint32_t {
    DispositionSameWidth = 0x1,
    DispositionSameHeight = 0x2,
    DispositionOneCommonLine = 0x4,
    DispositionCommonLines = 0x8,
    DispositionTouchOnce = 0x10,
    DispositionTouchTwice = 0x20,
    DispositionSharedOutline = 0x30,
    DispositionSpansBox = 0x40,
    DispositionFirstEndOfJ = 0x80,
    DispositionSecondEndOfJ = 0x100,
    DispositionFirstEndOfI = 0x200,
    DispositionSecondEndOfI = 0x400,
};

// n x n words, row-major; only words above the diagonal are non-zero.
std::vector<uint32_t> BuildDisposition(const std::vector<TableEntry>& entries);

}  // namespace vellshape
