#pragma once
// CTableEngine: what the alignment exchange hands the shapes to and reads
// them back from. It keeps the entries of the last alignment; the alignment
// itself and table recognition are not part of it yet, so a run moves
// nothing, finds no table and shows every entry.
//
// Ownership: one per shaper. The entries borrow the answers' buffers, which
// the engine may edit in place, until the next alignment.

#include "qbink/include/VellShape2Api.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vellshape {

struct TableEntry {
    int16_t pointCount = 0;
    ShapePoint* points = nullptr;
    uint16_t parameterLength = 0;
    int16_t* parameters = nullptr;
    uint16_t kind = 0;
    int16_t align = 0;
    int16_t table = -1;
    uint32_t show = 0;
    uint32_t closed = 0;
    uint16_t inkCount = 0;
    const ShapePoint* inkPoints = nullptr;
    uint16_t* pointIndexes = nullptr;
    ShapePoint* secondPoints = nullptr;
};

class CTableEngine {
public:
    static constexpr size_t kCapacity = 32;

    void Begin(bool tableOption, uint32_t strokeScale);
    // False once the capacity is reached.
    bool Add(const TableEntry& entry);
    void Run(uint32_t option);
    void Reset() { m_entries.clear(); }

    size_t Count() const { return m_entries.size(); }
    const TableEntry& Entry(size_t i) const { return m_entries[i]; }
    DispositionMatrix* Disposition() const { return nullptr; }
    TableRecord* Tables(uint16_t& count) const;
    int32_t StrokeTable(size_t i) const;
    int32_t GenerateText();

private:
    std::vector<TableEntry> m_entries;
    bool m_tableOption = false;
    uint32_t m_strokeScale = 1024;
};

}  // namespace vellshape
