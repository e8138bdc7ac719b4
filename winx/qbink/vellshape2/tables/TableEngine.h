#pragma once
// CTableEngine: works on the last finished shapes of a page at once. An
// alignment hands it at most 32 entries; a run sorts them into boxes and
// connectors, aligns them, looks for hand-drawn tables (option
// AlignFlagTables), writes the geometry back into the entries, computes the
// disposition matrix and builds each table's cells and HTML.
//
// Ownership: one per shaper. The entries borrow the answers' buffers and
// edit them in place; they are valid only during one alignment, so the
// shaper calls ReleaseEntries when it has read them back (the table numbers
// stay for GetStrokeTable). The table list and the disposition matrix are
// the engine's own.

#include "qbink/include/VellShape2Api.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace vellshape {

struct TableEntry {
    int16_t pointCount = 0;
    ShapePoint* points = nullptr;
    uint16_t parameterLength = 0;  // bytes: 6 for a circle, 12 for an ellipse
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

struct TableStore;

class CTableEngine {
public:
    static constexpr size_t kCapacity = 32;

    CTableEngine();
    ~CTableEngine();
    CTableEngine(const CTableEngine&) = delete;
    CTableEngine& operator=(const CTableEngine&) = delete;

    void Begin(bool tableOption, uint32_t strokeScale);
    // False once the capacity is reached.
    bool Add(const TableEntry& entry);
    void Run(uint32_t option);
    void BuildDisposition();
    // Forgets the borrowed buffers; the table numbers stay readable.
    void ReleaseEntries();
    // Back to no entries (the tables stay until the engine goes).
    void Reset();

    size_t Count() const { return m_entries.size(); }
    const TableEntry& Entry(size_t i) const { return m_entries[i]; }
    DispositionMatrix* Disposition();
    TableRecord* Tables(uint16_t& count);
    int32_t StrokeTable(size_t i) const;
    int32_t GenerateText();

private:
    void BuildTables(size_t candidateCount, const struct AlignModel& model, const struct TableCandidates& candidates);

    std::vector<TableEntry> m_entries;
    std::vector<int16_t> m_strokeTables;  // the entries' table numbers after the last run
    bool m_tableOption = false;
    uint32_t m_strokeScale = 1024;
    std::vector<uint32_t> m_disposition;
    bool m_hasDisposition = false;
    std::vector<TableStore> m_stores;
    std::vector<TableRecord> m_records;
};

}  // namespace vellshape
