// Page bands and band classification, on the real shape library.

#include "KvtTestSupport.h"
#include "qbink/kvtlib/Bands.h"
#include "qbink/kvtlib/TextGroup.h"
#include "qbink/kvtlib/Engines.h"
#include "qbink/kvtlib/Session.h"

#include <gtest/gtest.h>

namespace kvt::testing {
namespace {

class KvtBandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(shapes_.LoadShapeLibrary(VELLSHAPE2_LIBRARY));
        session_.Bind(nullptr, &text_, &shapes_);
        ASSERT_EQ(session_.Start(0xFFFF4000u), 0);
    }

    void Add(const Points& points, int32_t attribute = 0, int32_t flags = 0)
    {
        KVT_STROKE record = Record(points, session_.Ink().Count(), flags);
        record.attribute = attribute;
        ASSERT_EQ(session_.AddStroke(std::make_unique<CKVTStroke>(record)), 0);
    }

    std::vector<int32_t> Boundaries()
    {
        CDataArr<int32_t> boundaries;
        BandBoundaries(session_.Ink(), session_.Scale(), boundaries);
        return std::vector<int32_t>(boundaries.begin(), boundaries.end());
    }

    // A band group of every stroke, with its simple shapes.
    std::unique_ptr<CKVTGroup> Band()
    {
        auto band = std::make_unique<CKVTGroup>(&session_, CKVTGroup::kPlainGroup);
        for (int32_t i = 0; i < session_.Ink().Count(); ++i)
            band->AddStroke(i, true);
        band->ShapePass(0);
        return band;
    }

    TextEngineBinding text_;
    ShapeLibraryBinding shapes_;
    CKVTSession session_;
};

TEST_F(KvtBandsTest, BoundariesOfGaps)
{
    // Scale 32: a gap of three units cuts, two do not ...
    Add(Line(10, 0, 100, 100));
    Add(Line(0, 196, 100, 296));
    EXPECT_EQ(Boundaries(), (std::vector<int32_t>{-1, 148, 297}));
    Add(Line(0, 360, 100, 460));
    EXPECT_EQ(Boundaries(), (std::vector<int32_t>{-1, 148, 461}));
}

TEST_F(KvtBandsTest, TwoUnitGapCutsFarBelowTheLastBoundary)
{
    // ... unless the gap's middle lies ten units below the last boundary.
    Add(Line(10, 0, 100, 400));
    Add(Line(0, 464, 100, 564));
    EXPECT_EQ(Boundaries(), (std::vector<int32_t>{-1, 432, 565}));
}

TEST_F(KvtBandsTest, SingleStrokesAndTallStrokes)
{
    Add(Line(10, 0, 100, 100));
    EXPECT_EQ(Boundaries(), (std::vector<int32_t>{-1, 101}));
    CKVTSession tall;
    tall.Bind(nullptr, &text_, &shapes_);
    ASSERT_EQ(tall.Start(0), 0);
    const Points points = Line(10, 0, 50, 20000);
    ASSERT_EQ(tall.AddStroke(std::make_unique<CKVTStroke>(Record(points))), 0);
    CDataArr<int32_t> boundaries;
    ASSERT_EQ(BandBoundaries(tall.Ink(), tall.Scale(), boundaries), 3) << "cut through the stroke";
    EXPECT_EQ(boundaries[1], 10000);
}

TEST_F(KvtBandsTest, StrokesOutsideTheLayoutMakeNoBand)
{
    Add(Line(0, 0, 100, 100), 0, KVT_STROKE_FLAG_NO_LAYOUT);
    EXPECT_TRUE(Boundaries().empty());
    Add(Line(0, 500, 100, 600));
    EXPECT_EQ(Boundaries(), (std::vector<int32_t>{499, 601}));
}

Points Rectangle(int left, int top, int right, int bottom)
{
    Points points;
    for (const Points& side : {Line(left, top, right, top), Line(right, top, right, bottom),
                               Line(right, bottom, left, bottom), Line(left, bottom, left, top)})
        points.insert(points.end(), side.begin() + (points.empty() ? 0 : 1), side.end());
    return points;
}

Points Squiggle(int x, int y)
{
    Points points;
    for (int i = 0; i <= 12; ++i)
        points.push_back(KVT_POINT{x + i * 4, y + (i % 2 == 0 ? 0 : 20) + (i % 4 == 1 ? 6 : 0)});
    return points;
}

TEST_F(KvtBandsTest, ChartOfFramesWithStrokesInside)
{
    Add(Rectangle(0, 0, 400, 300));
    Add(Rectangle(600, 0, 1000, 300));
    Add(Rectangle(1200, 0, 1600, 300));
    for (int i = 0; i < 3; ++i) {
        Add(Squiggle(100 + i * 80, 120));
        Add(Squiggle(700 + i * 80, 120));
    }
    std::unique_ptr<CKVTGroup> band = Band();
    std::unique_ptr<CChartGroup> chart = DetectChart(*band);
    ASSERT_TRUE(chart);
    EXPECT_EQ(chart->GroupKindOf(), CKVTGroup::kChartGroup);
    ASSERT_EQ(chart->Children().Count(), 3);
    EXPECT_EQ(chart->Children()[0]->StrokeCount(), 3);
    EXPECT_EQ(chart->Children()[1]->StrokeCount(), 3);
    EXPECT_EQ(chart->Children()[2]->StrokeCount(), 0);
    EXPECT_FALSE(static_cast<CTextGroup*>(chart->Children()[0])->lineScoring);

    // Most free strokes outside the frames: no chart.
    for (int i = 0; i < 6; ++i)
        Add(Squiggle(100 + i * 120, 600));
    band = Band();
    EXPECT_FALSE(DetectChart(*band));
}

TEST_F(KvtBandsTest, StraightLinesOnlyAreText)
{
    Add(Line(0, 0, 300, 0));
    Add(Line(0, 40, 300, 40));
    Add(Line(100, 0, 100, 200));
    std::unique_ptr<CKVTGroup> band = Band();
    EXPECT_TRUE(IsTextBand(*band));
    for (int32_t position = 0; position < band->StrokeCount(); ++position)
        EXPECT_FALSE(band->StrokeAt(position)->textCandidate) << position;
}

TEST_F(KvtBandsTest, ThreeAttributeValuesAddOne)
{
    int32_t scores[2] = {0, 0};
    for (int attributes = 2; attributes <= 3; ++attributes) {
        CKVTSession session;
        session.Bind(nullptr, &text_, &shapes_);
        ASSERT_EQ(session.Start(0), 0);
        for (int i = 0; i < 6; ++i) {
            const Points points = Squiggle(i * 70, 0);
            KVT_STROKE record = Record(points, i);
            record.attribute = i % attributes;
            ASSERT_EQ(session.AddStroke(std::make_unique<CKVTStroke>(record)), 0);
        }
        CKVTGroup band(&session, CKVTGroup::kPlainGroup);
        for (int32_t i = 0; i < session.Ink().Count(); ++i)
            band.AddStroke(i, true);
        band.ShapePass(0);
        ASSERT_TRUE(TextScore(band, scores[attributes - 2]));
    }
    EXPECT_EQ(scores[1], scores[0] + 1);
}

TEST_F(KvtBandsTest, SegmentationPlacesEveryBand)
{
    Add(Line(0, 0, 300, 0));
    Add(Squiggle(0, 400));
    Add(Squiggle(60, 400));
    ASSERT_EQ(session_.FillRoot(), 1);
    EXPECT_EQ(SegmentPage(session_), 1);
    ASSERT_EQ(session_.Root()->Children().Count(), 2);
}

TEST(KvtInkTest, StrokeGeometry)
{
    const Points points = {{0, 0}, {10, 10}, {20, 4}};
    KVT_STROKE record = Record(points, 7, KVT_STROKE_FLAG_NO_ALIGN);
    record.reserved = 1234;
    const CKVTStroke stroke(record);
    // A first point at (0, 0) does not count for the box.
    EXPECT_EQ(stroke.box.top, 4);
    EXPECT_EQ(stroke.box.bottom, 10);
    EXPECT_EQ(stroke.box.left, 10);
    EXPECT_EQ(stroke.box.right, 20);
    EXPECT_EQ(stroke.meanX, 10);
    EXPECT_EQ(stroke.meanY, 4);
    EXPECT_EQ(stroke.pathLength, 13 + 10);
    CKVTSession session;
    ASSERT_EQ(session.Start(0), 0);
    ASSERT_EQ(session.AddStroke(std::make_unique<CKVTStroke>(record)), 0);
    EXPECT_EQ(session.Ink().At(0)->reserved, -1);
}

}  // namespace
}  // namespace kvt::testing
