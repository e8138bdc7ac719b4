#pragma once
// The rows of the ASCII folding table (AsciiFolding.h): one UTF-16 unit and
// the one to four ASCII characters that replace it, sorted by unit.

#include <cstddef>

struct AsciiFoldingRow {
    char16_t unit;
    char text[5];
};

extern const AsciiFoldingRow kAsciiFoldingRows[];
extern const size_t kAsciiFoldingRowCount;
