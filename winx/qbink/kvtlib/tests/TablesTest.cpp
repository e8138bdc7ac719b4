// Tables in a band of ink, on the real shape library: column tables, ruled
// tables, the cell finder and the table block.

#include "KvtTestSupport.h"
#include "qbink/kvtlib/Engines.h"
#include "qbink/kvtlib/Session.h"
#include "qbink/kvtlib/Tables.h"

#include <gtest/gtest.h>

#include <string>

namespace kvt::testing {
namespace {

class KvtTablesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(shapes_.LoadShapeLibrary(VELLSHAPE2_LIBRARY));
        session_.Bind(nullptr, &text_, &shapes_);
        ASSERT_EQ(session_.Start(0), 0);
    }

    void Add(const Points& points) { ASSERT_EQ(session_.AddStroke(std::make_unique<CKVTStroke>(Record(points, session_.Ink().Count()))), 0); }

    void Writing(int left, int top)
    {
        for (int i = 0; i < 3; ++i) {
            Points points;
            for (int x = 0; x <= 24; x += 4)
                points.push_back(KVT_POINT{left + i * 36 + x, top + ((x / 4) % 2 == 0 ? 0 : 24)});
            Add(points);
        }
    }

    std::unique_ptr<CKVTGroup> Band()
    {
        auto band = std::make_unique<CKVTGroup>(&session_, CKVTGroup::kPlainGroup);
        for (int32_t i = 0; i < session_.Ink().Count(); ++i)
            band->AddStroke(i, true);
        EXPECT_TRUE(band->ShapePass(0));
        return band;
    }

    static int Count(const std::string& text, const std::string& part)
    {
        int count = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++count;
        return count;
    }

    TextEngineBinding text_;
    ShapeLibraryBinding shapes_;
    CKVTSession session_;
};

TEST_F(KvtTablesTest, ColumnTableOfThreeSeparators)
{
    Writing(0, 100);
    for (int x : {400, 200, 600})  // drawn out of order
        Add(Line(x, 0, x, 300));
    Writing(250, 120);
    Writing(450, 110);
    Writing(650, 130);
    std::unique_ptr<CKVTGroup> band = Band();
    TableSurroundings around;
    std::unique_ptr<CTableGroup> table = DetectTable(*band, &around);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->GroupKindOf(), CKVTGroup::kTableGroup);
    ASSERT_EQ(table->CellCount(), 4);
    const std::string html = table->Html();
    EXPECT_EQ(Count(html, "<TD"), 4);
    EXPECT_EQ(html.rfind("<TABLE BORDER=\"0\" cellpadding=\"0\" cellspacing=\"0\">\n\t<TR HEIGHT=\"%300\">\n"
                         "\t\t<TD WIDTH=\"%200\" style='border-top:none;border-bottom:none;border-left:none;"
                         "border-right:none'>\n</TD>\n",
                         0),
              0u)
        << html;
    EXPECT_EQ(Count(html, "border-left:.5pt solid windowtext;border-right:none"), 3);
    EXPECT_TRUE(html.ends_with("\t</TR>\n</TABLE>\n"));
    EXPECT_FALSE(around.left || around.above || around.right || around.below);

    // A stroke across a separator cancels the table.
    Add(Line(350, 150, 450, 160));
    band = Band();
    EXPECT_FALSE(DetectTable(*band, &around));
}

TEST_F(KvtTablesTest, FramesAloneOrTwiceAreNoTable)
{
    const auto rectangle = [](int left, int top, int right, int bottom) {
        Points points;
        for (const Points& side : {Line(left, top, right, top), Line(right, top, right, bottom),
                                   Line(right, bottom, left, bottom), Line(left, bottom, left, top)})
            points.insert(points.end(), side.begin() + (points.empty() ? 0 : 1), side.end());
        return points;
    };
    Add(rectangle(0, 0, 600, 300));
    Writing(100, 100);
    std::unique_ptr<CKVTGroup> band = Band();
    TableSurroundings around;
    EXPECT_FALSE(DetectTable(*band, &around)) << "one ruling item is too few";
    Add(rectangle(20, 20, 580, 280));
    band = Band();
    EXPECT_FALSE(DetectTable(*band, &around));
}

TEST_F(KvtTablesTest, RuledTableOfAFrameAndTwoRulings)
{
    Add(Line(0, 0, 600, 0));
    Add(Line(600, 0, 600, 300));
    Add(Line(600, 300, 0, 300));
    Add(Line(0, 300, 0, 0));
    Add(Line(0, 100, 600, 100));
    Add(Line(0, 200, 600, 200));
    Writing(100, 30);
    Writing(100, 230);
    std::unique_ptr<CKVTGroup> band = Band();
    TableSurroundings around;
    std::unique_ptr<CTableGroup> table = DetectTable(*band, &around);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->CellCount(), 3);
    EXPECT_EQ(table->Children().Count(), 3);
    CCharArray answer;
    ASSERT_GT(table->WriteXml(answer, 0), 0);
    EXPECT_EQ(Count(answer.Data(), "<p>&nbsp;</p>"), 3 - (table->Children()[0]->StrokeCount() > 0) -
                                                         (table->Children()[2]->StrokeCount() > 0));
}

TEST_F(KvtTablesTest, CellFinderAndTableBlock)
{
    // Two cells side by side with a gap between them.
    char cellText[2][TableCellTextSize] = {};
    TableCell cells[2] = {{{0, 0}, {90, 0}, {90, 100}, {0, 100}, cellText[0]},
                          {{110, 0}, {200, 0}, {200, 100}, {110, 100}, cellText[1]}};
    const TableRecord record{1, cells, 2, 0, nullptr, nullptr};
    const FRect bounds{0, 100, 0, 200};
    auto place = [&](int x0, int y0, int x1, int y1) {
        const Points points = Line(x0, y0, x1, y1, 6);
        const CKVTStroke stroke(Record(points));
        return FindCell(stroke, true, record, bounds, -1, 1000, 2000);
    };
    EXPECT_EQ(place(1010, 2040, 1070, 2060), 0);
    EXPECT_EQ(place(1120, 2040, 1190, 2060), 1);
    EXPECT_EQ(place(1092, 2040, 1108, 2060), -5) << "in the gap between the cells";
    EXPECT_EQ(place(1010, 1900, 1070, 1950), -3);
    EXPECT_EQ(place(1010, 2150, 1070, 2190), -4);
    EXPECT_EQ(place(900, 2040, 950, 2060), -1);
    EXPECT_EQ(place(1250, 2040, 1290, 2060), -2);

    const std::string html = "<T><A></A><B></B></T>";
    const uint32_t offsets[] = {0, 6, 13, uint32_t(html.size())};
    const uint32_t disordered[] = {0, 13, 6, uint32_t(html.size())};
    const uint32_t past[] = {0, 6, 13, uint32_t(html.size() + 1)};
    CTableGroup table(&session_);
    EXPECT_FALSE(table.SetHtml(html.c_str(), int32_t(html.size()), 2, disordered));
    EXPECT_FALSE(table.SetHtml(html.c_str(), int32_t(html.size()), 2, past));
    ASSERT_TRUE(table.SetHtml(html.c_str(), int32_t(html.size()), 2, offsets));
    CCharArray answer;
    EXPECT_EQ(table.WriteXml(answer, 0), 0) << "cells missing";
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(table.AddChild(std::make_unique<CTextGroup>(&session_)));
    ASSERT_GT(table.WriteXml(answer, 0), 0);
    EXPECT_STREQ(answer.Data(), "<T><A><p>&nbsp;</p></A><B><p>&nbsp;</p></B></T>");
}

}  // namespace
}  // namespace kvt::testing
