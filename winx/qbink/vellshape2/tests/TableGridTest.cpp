// Table grids, merged cells, their corners and HTML, and the table text.

#include "EntryFixture.h"
#include "ShaperHandle.h"
#include "qbink/vellshape2/tables/Disposition.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace vellshape::testing {
namespace {

const std::string kSolid = ".5pt solid windowtext";

std::string Borders(bool top, bool bottom, bool left, bool right)
{
    const auto side = [](const char* name, bool solid) {
        return std::string(name) + (solid ? kSolid : std::string("none"));
    };
    return side("border-top:", top) + side(";border-bottom:", bottom) + side(";border-left:", left) +
           side(";border-right:", right);
}

std::string Opening(const TableCell& cell)
{
    return cell.text;
}

std::string Closing(const TableCell& cell)
{
    return cell.text + TableCellClosingAt;
}

const TableRecord& OnlyTable(CTableEngine& engine)
{
    uint16_t count = 0;
    const TableRecord* tables = engine.Tables(count);
    EXPECT_EQ(count, 1);
    EXPECT_NE(tables, nullptr);
    static const TableRecord kNone{};
    return tables && count ? tables[0] : kNone;
}

TEST(VellShapeTableGridTest, RectangleWithOneLineAcrossIsTwoRows)
{
    const struct {
        uint32_t scale;
        ShapePoint bottomRight;
        int16_t rectangleAlign;  // 1: an older rectangle, inked by its own outline
    } scales[] = {{1024, {200, 50}, 0}, {546, {400, 100}, 0}, {1024, {200, 50}, 1}};
    for (const auto& s : scales) {
        EntryFixture shapes;
        shapes.Rect(0, 0, 200, 100, s.rectangleAlign);
        shapes.Line(0, 50, 200, 50);
        CTableEngine engine;
        shapes.Run(engine, 0x201, s.scale);
        const TableRecord& table = OnlyTable(engine);
        ASSERT_EQ(table.valid, 1);
        ASSERT_EQ(table.cellCount, 2);
        EXPECT_EQ(Opening(table.cells[0]), "\t<TR HEIGHT=\"50\">\n\t\t<TD WIDTH=\"200\" HEIGHT=\"50\" COLSPAN=\"1\" "
                                            "ROWSPAN=\"1\" style='" +
                                                Borders(true, false, true, true) + "'>\n");
        EXPECT_EQ(Closing(table.cells[0]), "\t\t</TD>\n\t</TR>\n");
        EXPECT_NE(Opening(table.cells[1]).find(Borders(true, true, true, true)), std::string::npos);
        EXPECT_EQ(table.cells[0].topLeft, (ShapePoint{0, 0}));
        EXPECT_EQ(table.cells[0].topRight, (ShapePoint{s.bottomRight.x, 0}));
        EXPECT_EQ(table.cells[0].bottomRight, s.bottomRight) << s.scale;
    }
}

TEST(VellShapeTableGridTest, MissingRightEdgeOpensTheLastColumn)
{
    EntryFixture shapes;
    shapes.Line(0, 0, 200, 0);
    shapes.Line(0, 100, 200, 100);
    shapes.Line(0, 0, 0, 100);
    shapes.Line(100, 0, 100, 100);
    CTableEngine engine;
    shapes.Run(engine, 0x201);
    const TableRecord& table = OnlyTable(engine);
    ASSERT_EQ(table.cellCount, 2);
    EXPECT_NE(Opening(table.cells[1]).find(Borders(true, true, true, false)), std::string::npos);
    EXPECT_EQ(table.cells[1].topLeft.x, 100);
    EXPECT_EQ(table.cells[1].topRight.x, 400);
    EXPECT_EQ(table.cells[1].bottomRight.x, 400);
}

TEST(VellShapeTableGridTest, SpansFollowTheLinesThatAreMissing)
{
    // The inner vertical line only splits the top row.
    EntryFixture colspan;
    colspan.Rect(0, 0, 200, 200);
    colspan.Line(100, 0, 100, 100);
    colspan.Line(0, 100, 200, 100);
    CTableEngine engine;
    colspan.Run(engine, 0x201);
    const TableRecord& wide = OnlyTable(engine);
    ASSERT_EQ(wide.cellCount, 3);
    EXPECT_NE(Opening(wide.cells[2]).find("WIDTH=\"200\" HEIGHT=\"100\" COLSPAN=\"2\" ROWSPAN=\"1\""),
              std::string::npos);
    EXPECT_EQ(engine.StrokeTable(1), 0);

    // The last column's cell spans rows 0 and 1 of three.
    EntryFixture rowspan;
    rowspan.Rect(0, 0, 300, 300);
    rowspan.Line(150, 0, 150, 300);
    rowspan.Line(0, 100, 150, 100);
    rowspan.Line(0, 200, 300, 200);
    CTableEngine tall;
    rowspan.Run(tall, 0x201);
    const TableRecord& table = OnlyTable(tall);
    ASSERT_EQ(table.cellCount, 5);
    EXPECT_NE(Opening(table.cells[1]).find("COLSPAN=\"1\" ROWSPAN=\"2\""), std::string::npos);
    EXPECT_EQ(Closing(table.cells[1]), "\t\t</TD>\n\t</TR>\n");
    EXPECT_EQ(Opening(table.cells[2]).rfind("\t<TR HEIGHT=\"100\">\n", 0), 0u);
    EXPECT_EQ(Closing(table.cells[2]), "\t\t</TD>\n");
}

TEST(VellShapeTableGridTest, ALineStoppingShortSplitsNothing)
{
    EntryFixture shapes;
    shapes.Rect(0, 0, 200, 100);
    shapes.Line(0, 50, 150, 50);
    CTableEngine engine;
    shapes.Run(engine, 0x201);
    uint16_t count = 9;
    EXPECT_EQ(engine.Tables(count), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(engine.StrokeTable(0), -1);
    EXPECT_EQ(engine.StrokeTable(1), -1);
}

TEST(VellShapeTableGridTest, TableTextJoinsTheCellsAtTheirOffsets)
{
    EntryFixture shapes;
    shapes.Rect(0, 0, 200, 100);
    shapes.Line(0, 50, 200, 50);
    CTableEngine engine;
    shapes.Run(engine, 0x201);
    EXPECT_EQ(OnlyTable(engine).text, nullptr);
    EXPECT_EQ(engine.GenerateText(), 1);
    EXPECT_EQ(engine.GenerateText(), 1);
    const TableRecord& table = OnlyTable(engine);
    const std::string text(table.text);
    EXPECT_EQ(int32_t(text.size()), table.textLength);
    EXPECT_EQ(text.rfind("<TABLE BORDER=\"0\" cellpadding=\"0\" cellspacing=\"0\">\n", 0), 0u);
    EXPECT_EQ(text.substr(text.size() - 9), "</TABLE>\n");
    EXPECT_EQ(table.offsets[0], 0u);
    for (int32_t k = 0; k < table.cellCount; ++k) {
        const std::string opening = Opening(table.cells[k]);
        EXPECT_EQ(text.substr(table.offsets[k + 1] - opening.size(), opening.size()), opening);
        EXPECT_LE(table.offsets[k], table.offsets[k + 1]);
    }
    EXPECT_EQ(table.offsets[table.cellCount + 1], uint32_t(table.textLength));
}

#ifdef VELLSHAPE2_TEST_DATA
// A frame drawn as one closed stroke and four jittered lines across it.
TEST(VellShapeTableGridTest, HandDrawnThreeByThreeGridIsOneTableOfNineCells)
{
    std::ifstream file(std::string(VELLSHAPE2_TEST_DATA) + "/grid3x3.txt");
    std::stringstream text;
    text << file.rdbuf();
    const ShaperPtr shaper = MakeShaper();
    for (const Stroke& stroke : ParseStrokes(text.str()))
        Add(shaper.get(), stroke, 0xC);
    FinalizeShapesEx(shaper.get(), AlignFlagAlign | AlignFlagTables);
    EXPECT_EQ(GenerateTablesXML(shaper.get()), 1);
    uint16_t count = 0;
    const TableRecord* tables = GetTable(shaper.get(), &count);
    ASSERT_EQ(count, 1);
    const TableRecord& table = tables[0];
    ASSERT_EQ(table.valid, 1);
    ASSERT_EQ(table.cellCount, 9);
    const std::string html(table.text, size_t(table.textLength));
    size_t rows = 0;
    for (size_t at = html.find("<TR "); at != std::string::npos; at = html.find("<TR ", at + 1))
        ++rows;
    EXPECT_EQ(rows, 3u);
    for (int32_t k = 0; k < table.cellCount; ++k) {
        const std::string opening = table.cells[k].text;
        EXPECT_NE(opening.find("COLSPAN=\"1\" ROWSPAN=\"1\""), std::string::npos) << k;
        EXPECT_EQ(html.compare(table.offsets[k + 1] - opening.size(), opening.size(), opening), 0) << k;
    }
    for (uint16_t i = 0; i < 5; ++i)
        EXPECT_EQ(GetStrokeTable(shaper.get(), i), 0) << i;
}
#endif

// Disposition words of two shapes, entries 0 and 1.
uint32_t PairWord(EntryFixture& shapes)
{
    const std::vector<uint32_t> words = BuildDisposition(shapes.Entries());
    return words.size() >= 4 ? words[1] : 0xFFFFFFFF;
}

TEST(VellShapeDispositionTest, RelationBitsOfPairs)
{
    const struct {
        const char* name;
        EntryShapeData (*make)(EntryFixture&);
        uint32_t mask;
        uint32_t bits;
    } cases[] = {
        {"same boxes side by side",
         [](EntryFixture& f) { f.Rect(0, 0, 100, 50); return f.Rect(200, 0, 300, 50); }, 0xFFFFFFFF, 0x1 | 0x2 | 0x8},
        {"line spanning a box",
         [](EntryFixture& f) { f.Rect(0, 0, 100, 50); return f.Line(0, 25, 100, 25); }, 0x40 | 0x180, 0x40 | 0x180},
        {"stem 1 from the bar",
         [](EntryFixture& f) { f.Line(0, 0, 100, 0); return f.Line(50, 1, 50, 50); }, 0x80, 0x80},
        {"stem 2 from the bar",
         [](EntryFixture& f) { f.Line(0, 0, 100, 0); return f.Line(50, 2, 50, 50); }, 0x80, 0},
        {"a T touches once",
         [](EntryFixture& f) { f.Line(0, 0, 100, 0); return f.Line(50, 0, 50, 50); }, 0x30, 0x10},
        {"crossing middles do not touch",
         [](EntryFixture& f) { f.Line(0, 50, 100, 50); return f.Line(50, 0, 50, 100); }, 0x30, 0},
        {"a line along a side shares outline",
         [](EntryFixture& f) { f.Rect(0, 0, 100, 50); return f.Line(10, 0, 80, 0); }, 0x30, 0x30},
    };
    for (const auto& c : cases) {
        EntryFixture shapes;
        c.make(shapes);
        EXPECT_EQ(PairWord(shapes) & c.mask, c.bits) << c.name;
    }
    EntryFixture one;
    one.Line(0, 0, 10, 0);
    EXPECT_EQ(BuildDisposition(one.Entries()), (std::vector<uint32_t>{0}));
}

}  // namespace
}  // namespace vellshape::testing
