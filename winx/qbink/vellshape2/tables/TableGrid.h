#pragma once
// Turns a table candidate into rows and columns by splitting it along the
// lines that join it, merges grid cells that no line separates and writes
// one TableCell per merged cell: its corners fitted to the ink of its border
// lines and its opening and closing HTML.
//
// Ownership: a TableStore owns everything its record points to; the record
// stays valid while the store lives and its buffers are not resized.

#include "qbink/vellshape2/tables/AlignModel.h"
#include "qbink/vellshape2/tables/TableEngine.h"

#include <array>
#include <optional>
#include <vector>

namespace vellshape {

struct InkView {
    const ShapePoint* points = nullptr;
    size_t count = 0;
};

struct GridCell {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool hasLeft = false, hasTop = false, hasRight = false, hasBottom = false;
    bool pending = true;
    InkView leftInk, topInk, rightInk, bottomInk;
};

struct Grid {
    std::vector<std::vector<GridCell>> cells;  // rows of columns
    size_t Rows() const { return cells.size(); }
    size_t Columns() const { return cells.empty() ? 0 : cells.front().size(); }
    GridCell& At(size_t r, size_t k) { return cells[r][k]; }
    const GridCell& At(size_t r, size_t k) const { return cells[r][k]; }
};

struct TableStore {
    TableRecord record{};
    std::vector<TableCell> cells;
    std::vector<std::array<char, TableCellTextSize>> texts;
    std::vector<uint32_t> offsets;
    std::vector<char> text;

    // Points the record at the store's buffers.
    void Attach();
    // Joins the cell texts into the table's HTML text and offsets.
    void MakeText();
};

// What the grid of one candidate is built from.
struct GridInput {
    std::vector<TableEntry>& entries;
    const AlignModel& model;
    const TableCandidates& candidates;
    const std::vector<uint32_t>& disposition;  // empty reads as all 0
};

class TableGridBuilder {
public:
    explicit TableGridBuilder(const GridInput& input) : m_in(input) {}

    // The grid of candidate t, or nothing for a single cell. Joined lines get
    // table number t.
    std::optional<Grid> Build(int16_t t);
    // The cells and texts of a built grid; strokeScale 0 reads as 1024.
    TableStore MakeCells(const Grid& grid, int16_t frame, uint32_t strokeScale) const;

private:
    InkView Keep(std::vector<ShapePoint> ink);
    bool EndQualifies(size_t i, size_t end, int16_t t, const BoxRecord& edges, bool linesOnly) const;
    void SplitVertical(Grid& grid, int32_t c, int32_t lo, int32_t hi, InkView ink) const;
    void SplitHorizontal(Grid& grid, int32_t c, int32_t lo, int32_t hi, InkView ink) const;

    const GridInput& m_in;
    std::vector<std::vector<ShapePoint>> m_inks;  // moving the list keeps each ink in place
};

}  // namespace vellshape
