#include "qbink/vellshape2/tables/TableGrid.h"

#include "qbink/vellshape2/tables/Disposition.h"
#include "qbink/vellshape2/FixedPoint.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace vellshape {

namespace {

constexpr char kTableOpening[] = "<TABLE BORDER=\"0\" cellpadding=\"0\" cellspacing=\"0\">\n";
constexpr char kTableClosing[] = "</TABLE>\n";
constexpr char kCellClosing[] = "\t\t</TD>\n";
constexpr char kRowClosing[] = "\t\t</TD>\n\t</TR>\n";
constexpr char kOpeningEnd[] = "'>\n";

std::string Format(const char* format, long long a, long long b = 0, long long c = 0, long long d = 0)
{
    char buffer[160];
    std::snprintf(buffer, sizeof buffer, format, a, b, c, d);
    return buffer;
}

enum Side { Top, Bottom, Left, Right };

// The border texts of a cell, in the order they are written.
const char* Border(Side side, bool solid)
{
    static const char* const kTexts[4][2] = {
        {"border-top:none", "border-top:.5pt solid windowtext"},
        {";border-bottom:none", ";border-bottom:.5pt solid windowtext"},
        {";border-left:none", ";border-left:.5pt solid windowtext"},
        {";border-right:none", ";border-right:.5pt solid windowtext"},
    };
    return kTexts[side][solid ? 1 : 0];
}

// The value of an ink at coordinate t: x at a given y for a vertical ink
// (along = y), y at a given x for a horizontal one (along = x).
int64_t InkValueAt(InkView ink, bool alongY, int64_t t, int64_t fallback)
{
    if (!ink.points || ink.count == 0)
        return fallback;
    const auto along = [&](size_t k) -> int64_t { return alongY ? ink.points[k].y : ink.points[k].x; };
    const auto value = [&](size_t k) -> int64_t { return alongY ? ink.points[k].x : ink.points[k].y; };
    std::optional<int64_t> found;
    for (size_t k = 0; k + 1 < ink.count; ++k) {
        const int64_t s = along(k), e = along(k + 1);
        if ((s <= t && e > t) || (e <= t && s > t)) {
            int64_t numerator = t - s, denominator = e - s;
            if (denominator < 0) {
                numerator = -numerator;
                denominator = -denominator;
            }
            const int64_t w = ScaledDiv(numerator, std::max<int64_t>(denominator, 1));
            found = (value(k) * (1024 - w) + value(k + 1) * w) >> 10;
        }
    }
    if (found)
        return *found;
    size_t nearest = 0;
    for (size_t k = 1; k < ink.count; ++k)
        if (std::abs(along(k) - t) < std::abs(along(nearest) - t))
            nearest = k;
    return value(nearest);
}

struct Corner {
    int64_t x;
    int64_t y;
};

Corner FitCorner(Corner corner, InkView vertical, InkView horizontal)
{
    if (vertical.points && vertical.count > 0)
        corner.x = (int64_t(vertical.points[0].x) + vertical.points[vertical.count - 1].x) / 2;
    for (int round = 0; round < 3; ++round) {
        corner.y = InkValueAt(horizontal, false, corner.x, corner.y);
        corner.x = InkValueAt(vertical, true, corner.y, corner.x);
    }
    return corner;
}

ShapePoint ToCaller(Corner c, int32_t shift)
{
    return {Clamp16((c.x * 1024) >> shift), Clamp16((c.y * 1024) >> shift)};
}

}  // namespace

InkView TableGridBuilder::Keep(std::vector<ShapePoint> ink)
{
    m_inks.push_back(std::move(ink));
    return {m_inks.back().data(), m_inks.back().size()};
}

bool TableGridBuilder::EndQualifies(size_t i, size_t end, int16_t t, const BoxRecord& edges, bool linesOnly) const
{
    const ShapePoint* v = m_in.entries[i].points;
    if (linesOnly) {
        const ShapePoint p = v[end], q = v[1 - end];
        if ((p.x == edges.left && q.x != edges.left) || (p.x == edges.right && q.x != edges.right) ||
            (p.y == edges.top && q.y != edges.top) || (p.y == edges.bottom && q.y != edges.bottom))
            return true;
    }
    const size_t n = m_in.entries.size();
    if (m_in.disposition.size() != n * n)
        return false;
    for (size_t m = 0; m < n; ++m) {
        if (m == i || m_in.entries[m].table != t)
            continue;
        const uint32_t word = m < i ? m_in.disposition[m * n + i] : m_in.disposition[i * n + m];
        const uint32_t bit = m < i ? (end == 0 ? DispositionFirstEndOfJ : DispositionSecondEndOfJ)
                                   : (end == 0 ? DispositionFirstEndOfI : DispositionSecondEndOfI);
        if (word & bit)
            return true;
    }
    return false;
}

void TableGridBuilder::SplitVertical(Grid& grid, int32_t c, int32_t lo, int32_t hi, InkView ink) const
{
    const size_t columns = grid.Columns();
    size_t u = 0;
    while (u < columns && grid.At(0, u).right <= c)
        ++u;
    if (u < columns && grid.At(0, u).left < c) {
        for (auto& row : grid.cells) {
            row.insert(row.begin() + std::ptrdiff_t(u) + 1, row[u]);
            row[u].right = c;
            row[u].hasRight = false;
            row[u + 1].left = c;
            row[u + 1].hasLeft = false;
        }
        ++u;
    }
    for (size_t r = 0; r < grid.Rows(); ++r) {
        if (u < grid.Columns()) {
            GridCell& cell = grid.At(r, u);
            if (lo <= cell.top && cell.bottom <= hi) {
                cell.hasLeft = true;
                cell.leftInk = ink;
                if (u > 0) {
                    grid.At(r, u - 1).hasRight = true;
                    grid.At(r, u - 1).rightInk = ink;
                }
            }
        } else if (u > 0) {
            GridCell& cell = grid.At(r, u - 1);
            if (lo <= cell.top && cell.bottom <= hi) {
                cell.hasRight = true;
                cell.rightInk = ink;
            }
        }
    }
}

void TableGridBuilder::SplitHorizontal(Grid& grid, int32_t c, int32_t lo, int32_t hi, InkView ink) const
{
    size_t v = 0;
    while (v < grid.Rows() && grid.At(v, 0).bottom <= c)
        ++v;
    if (v < grid.Rows() && grid.At(v, 0).top < c) {
        grid.cells.insert(grid.cells.begin() + std::ptrdiff_t(v) + 1, grid.cells[v]);
        for (size_t k = 0; k < grid.Columns(); ++k) {
            grid.At(v, k).bottom = c;
            grid.At(v, k).hasBottom = false;
            grid.At(v + 1, k).top = c;
            grid.At(v + 1, k).hasTop = false;
        }
        ++v;
    }
    for (size_t k = 0; k < grid.Columns(); ++k) {
        if (v < grid.Rows()) {
            GridCell& cell = grid.At(v, k);
            if (lo <= cell.left && cell.right <= hi) {
                cell.hasTop = true;
                cell.topInk = ink;
                if (v > 0) {
                    grid.At(v - 1, k).hasBottom = true;
                    grid.At(v - 1, k).bottomInk = ink;
                }
            }
        } else if (v > 0) {
            GridCell& cell = grid.At(v - 1, k);
            if (lo <= cell.left && cell.right <= hi) {
                cell.hasBottom = true;
                cell.bottomInk = ink;
            }
        }
    }
}

std::optional<Grid> TableGridBuilder::Build(int16_t t)
{
    const AlignModel& model = m_in.model;
    const size_t n = m_in.entries.size();
    for (size_t b = model.circles; b < model.BoxCount(); ++b) {
        TableEntry& entry = m_in.entries[model.boxEntry[b]];
        if (model.boxMember[b] == t && entry.table != -2)
            entry.table = t;
    }
    const BoxRecord& box = m_in.candidates.box[size_t(t)];
    const int16_t frame = m_in.candidates.frame[size_t(t)];
    GridCell first;
    first.left = box.left;
    first.top = box.top;
    first.right = box.right;
    first.bottom = box.bottom;
    const std::vector<ShapePoint> outline = {{Clamp16(box.left), Clamp16(box.top)},
                                             {Clamp16(box.right), Clamp16(box.top)},
                                             {Clamp16(box.right), Clamp16(box.bottom)},
                                             {Clamp16(box.left), Clamp16(box.bottom)},
                                             {Clamp16(box.left), Clamp16(box.top)}};
    const auto outlineSide = [&](size_t a) { return Keep({outline[a], outline[a + 1]}); };
    if (frame >= 0) {
        first.hasLeft = first.hasTop = first.hasRight = first.hasBottom = true;
        const BoxRecord& rect = model.boxes[size_t(frame)];
        const Element& element = model.BoxElement(size_t(frame));
        // The rectangle's side joining the drawn vertices with these corner
        // codes; the closing side runs from vertex 3 to the closing point 4.
        const auto side = [&](uint16_t codeA, uint16_t codeB, size_t fallback) {
            for (size_t a = 0; a < 4; ++a)
                for (size_t b = a + 1; b < 4; ++b) {
                    const bool pair = (rect.corners[a] == codeA && rect.corners[b] == codeB) ||
                                      (rect.corners[a] == codeB && rect.corners[b] == codeA);
                    if (!pair)
                        continue;
                    std::vector<ShapePoint> ink =
                        (a == 0 && b == 3) ? element.InkBetween(3, 4) : element.InkBetween(a, b);
                    if (!ink.empty())
                        return Keep(std::move(ink));
                }
            return outlineSide(fallback);
        };
        first.leftInk = side(CornerTopLeft, CornerBottomLeft, 3);
        first.topInk = side(CornerTopLeft, CornerTopRight, 0);
        first.rightInk = side(CornerTopRight, CornerBottomRight, 1);
        first.bottomInk = side(CornerBottomRight, CornerBottomLeft, 2);
    } else {
        first.topInk = outlineSide(0);
        first.rightInk = outlineSide(1);
        first.bottomInk = outlineSide(2);
        first.leftInk = outlineSide(3);
    }
    Grid grid;
    grid.cells.push_back({first});
    const bool linesOnly = frame < 0;
    for (size_t round = 0; round < n; ++round) {
        size_t joined = n;
        for (size_t i = 0; i < n && joined == n; ++i) {
            const TableEntry& entry = m_in.entries[i];
            if (entry.table != -1 || entry.kind != ShapeKindPolyline || entry.pointCount != 2 || !entry.points)
                continue;
            const ShapePoint* v = entry.points;
            if (v[0].x != v[1].x && v[0].y != v[1].y)
                continue;
            if (EndQualifies(i, 0, t, box, linesOnly) && EndQualifies(i, 1, t, box, linesOnly))
                joined = i;
        }
        if (joined == n)
            break;
        TableEntry& line = m_in.entries[joined];
        line.table = t;
        const ShapePoint* v = line.points;
        const InkView ink{line.inkPoints, line.inkCount};
        if (v[0].x == v[1].x)
            SplitVertical(grid, v[0].x, std::min(v[0].y, v[1].y), std::max(v[0].y, v[1].y), ink);
        else
            SplitHorizontal(grid, v[0].y, std::min(v[0].x, v[1].x), std::max(v[0].x, v[1].x), ink);
    }
    for (auto& row : grid.cells)
        for (GridCell& cell : row)
            cell.pending = true;
    if (grid.Rows() < 2 && grid.Columns() < 2)
        return std::nullopt;
    return grid;
}

TableStore TableGridBuilder::MakeCells(const Grid& grid, int16_t frame, uint32_t strokeScale) const
{
    const size_t rows = grid.Rows(), columns = grid.Columns();
    const int32_t shift = ScaleShift(int32_t(strokeScale == 0 ? 1024 : std::min<uint32_t>(strokeScale, INT32_MAX)));
    TableStore store;
    store.cells.reserve(rows * columns);
    store.texts.reserve(rows * columns);
    store.offsets.assign(rows * columns + 2, 0);
    std::vector<std::vector<bool>> pending(rows, std::vector<bool>(columns, true));
    const bool linesOnly = frame == -1;
    std::string opening, closing;
    for (size_t r = 0; r < rows; ++r) {
        opening = Format("\t<TR HEIGHT=\"%lld\">\n", static_cast<long long>(grid.At(r, 0).bottom) - grid.At(r, 0).top);
        for (size_t k = 0; k < columns; ++k) {
            if (!pending[r][k])
                continue;
            size_t r2 = r, k2 = k;
            while (!grid.At(r2, k).hasBottom && r2 + 1 < rows)
                ++r2;
            while (!grid.At(r, k2).hasRight && k2 + 1 < columns)
                ++k2;
            const GridCell& topLeft = grid.At(r, k);
            const GridCell& topRight = grid.At(r, k2);
            const GridCell& bottomRight = grid.At(r2, k2);
            const GridCell& bottomLeft = grid.At(r2, k);
            opening += Format("\t\t<TD WIDTH=\"%lld\" HEIGHT=\"%lld\" COLSPAN=\"%lld\" ROWSPAN=\"%lld\" style='",
                              static_cast<long long>(bottomRight.right) - topLeft.left,
                              static_cast<long long>(bottomRight.bottom) - topLeft.top, static_cast<long long>(k2 - k + 1),
                              static_cast<long long>(r2 - r + 1));
            const bool top = r == 0 ? !(linesOnly && !grid.At(0, k).hasTop) : true;
            const bool bottom = r2 + 1 == rows ? !(linesOnly && !bottomLeft.hasBottom) : false;
            const bool left = k == 0 ? !(linesOnly && !grid.At(r, 0).hasLeft) : true;
            const bool right = k2 + 1 == columns ? !(linesOnly && !topRight.hasRight) : false;
            opening += std::string(Border(Top, top)) + Border(Bottom, bottom) + Border(Left, left) +
                       Border(Right, right) + kOpeningEnd;
            closing = k2 + 1 == columns ? kRowClosing : kCellClosing;

            Corner tl = FitCorner({topLeft.left, topLeft.top}, topLeft.leftInk, topLeft.topInk);
            Corner tr = FitCorner({topRight.right, topRight.top}, topRight.rightInk, topRight.topInk);
            Corner br = FitCorner({bottomRight.right, bottomRight.bottom}, bottomRight.rightInk, bottomRight.bottomInk);
            Corner bl = FitCorner({bottomLeft.left, bottomLeft.bottom}, bottomLeft.leftInk, bottomLeft.bottomInk);
            if (!bottomLeft.hasLeft) {
                tl.x -= (tr.x - tl.x) / 6;
                bl.x -= (br.x - bl.x) / 6;
            }
            if (!bottomRight.hasRight) {
                tr.x = 3 * tr.x - 2 * tl.x;
                br.x = 3 * br.x - 2 * bl.x;
            }
            if (!topLeft.hasTop) {
                tl.y -= (bl.y - tl.y) / 9;
                tr.y -= (br.y - tr.y) / 9;
            }
            if (!bottomLeft.hasBottom) {
                bl.y += (bl.y - tl.y) / 6;
                br.y += (br.y - tr.y) / 6;
            }
            std::array<char, TableCellTextSize>& text = store.texts.emplace_back();
            text.fill('\0');
            std::memcpy(text.data(), opening.data(), std::min<size_t>(opening.size(), TableCellClosingAt - 1));
            std::memcpy(text.data() + TableCellClosingAt, closing.data(),
                        std::min<size_t>(closing.size(), TableCellTextSize - TableCellClosingAt - 1));
            store.cells.push_back(
                {ToCaller(tl, shift), ToCaller(tr, shift), ToCaller(br, shift), ToCaller(bl, shift), nullptr});
            opening.clear();
            closing.clear();
            for (size_t rr = r; rr <= r2; ++rr)
                for (size_t kk = k; kk <= k2; ++kk)
                    pending[rr][kk] = false;
        }
    }
    store.Attach();
    store.record.valid = 1;
    return store;
}

void TableStore::Attach()
{
    for (size_t k = 0; k < cells.size(); ++k)
        cells[k].text = texts[k].data();
    record.cells = cells.empty() ? nullptr : cells.data();
    record.cellCount = int32_t(cells.size());
    record.offsets = offsets.empty() ? nullptr : offsets.data();
    record.text = text.empty() ? nullptr : text.data();
}

void TableStore::MakeText()
{
    if (!record.valid)
        return;
    size_t capacity = 100;
    for (const TableCell& cell : cells)
        capacity += std::strlen(cell.text) + std::strlen(cell.text + TableCellClosingAt) + 1;
    capacity += 10;
    std::string html;
    html.reserve(capacity);
    offsets.assign(cells.size() + 2, 0);
    html += kTableOpening;
    for (size_t k = 0; k < cells.size(); ++k) {
        html += cells[k].text;
        offsets[k + 1] = uint32_t(html.size());
        html += cells[k].text + TableCellClosingAt;
    }
    html += kTableClosing;
    offsets[cells.size() + 1] = uint32_t(html.size());
    text.assign(html.begin(), html.end());
    text.push_back('\0');
    Attach();
    record.textLength = int32_t(html.size());
}

}  // namespace vellshape
