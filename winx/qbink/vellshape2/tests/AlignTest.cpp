// The shape alignment: its geometry operations, the circle tangency, end
// attachment rings, and whole runs through the table engine.

#include "EntryFixture.h"
#include "qbink/vellshape2/tables/AlignMath.h"
#include "qbink/vellshape2/tables/AlignStage.h"
#include "qbink/vellshape2/tables/ShapePrep.h"

#include <gtest/gtest.h>

namespace vellshape::testing {
namespace {

TEST(VellShapeAlignMathTest, FixedPointDivisionKeepsADivisorOfAtLeastOne)
{
    EXPECT_EQ(FixDiv(3, 4), 768);
    EXPECT_EQ(FixDiv(-3, 4), -768);
    EXPECT_EQ(FixDiv(0x400000, 10), int64_t(0x400000) << 5);  // 10 >> 5 is 0: divided by 1
    EXPECT_EQ(FixDiv(0x8000000, 1000), 0x8000000);          // 1000 >> 10 is 0: divided by 1
    EXPECT_EQ(FixDiv(5, 0), 5120);
}

TEST(VellShapeAlignMathTest, OverlapMeasures)
{
    const BoxRecord box{0, 0, 100, 60, {}, 0};
    EXPECT_EQ(Overlap(box, box, OverlapMode::ForSize), 1024);
    int64_t side = 0;
    EXPECT_EQ(Overlap(box, box, OverlapMode::ForX, &side), 1911);
    EXPECT_EQ(side, 512);
    // Level boxes side by side: no x overlap, full y overlap.
    const BoxRecord beside{110, 0, 210, 60, {}, 0};
    EXPECT_EQ(Overlap(box, beside, OverlapMode::ForX, &side), 512);
    const BoxRecord far{200, 0, 300, 60, {}, 0};
    EXPECT_EQ(Overlap(box, far, OverlapMode::ForX), 0);
}

TEST(VellShapeAlignMathTest, ParallelogramDefectOfSevenIsMendedInTheLastIterationSixIsNot)
{
    const struct {
        int32_t skew;
        bool last;
        int64_t after;  // each side moves by (|defect| + 2) / 4
    } cases[] = {{7, true, -1}, {6, false, -2}};
    for (const auto& c : cases) {
        AlignPoint quad[5] = {{0, 0}, {100, 0}, {100 + c.skew, 100}, {0, 100}, {0, 0}};
        EXPECT_EQ(ParallelogramDefect(quad, false), c.skew);
        EXPECT_TRUE(NeedsParallelogram(quad, 8));
        EXPECT_EQ(NeedsParallelogram(quad, 9), c.last) << c.skew;
        RegulariseParallelogram(quad, false);
        EXPECT_EQ(ParallelogramDefect(quad, false), c.after);
        EXPECT_EQ(quad[4], quad[0]);
    }
}

TEST(VellShapeAlignMathTest, NearlyEquilateralTrianglesBecomeEquilateral)
{
    // 26 / 15 stands for the root of 3: apex at 15 / 26 of the base up.
    AlignPoint triangle[4] = {{0, 0}, {150, 0}, {76, 129}, {0, 0}};
    const int32_t result = TriangleTest(triangle);
    ASSERT_NE(result, 0);
    RegulariseTriangle(triangle, result, false);
    EXPECT_EQ(TriangleTest(triangle), result);
    EXPECT_EQ(triangle[3], triangle[0]);
    AlignPoint flat[4] = {{0, 0}, {150, 0}, {75, 60}, {0, 0}};
    EXPECT_EQ(TriangleTest(flat), 0);
}

TEST(VellShapeAlignMathTest, ArrowheadFollowsItsShaft)
{
    const AlignPoint in[5] = {{0, 0}, {100, 0}, {90, -10}, {100, 0}, {90, 10}};
    AlignPoint out[5] = {{0, 0}, {0, 100}, {90, -10}, {100, 0}, {90, 10}};
    CarryHeads(in, out, 5, false);
    EXPECT_EQ(out[2], (AlignPoint{10, 90}));
    EXPECT_EQ(out[3], out[1]);
    EXPECT_EQ(out[4], (AlignPoint{-10, 90}));
}

TEST(VellShapeAlignTest, TwoCirclesAlmostTouchingBecomeTangent)
{
    // Width 100, centres 104 apart on one line, in iteration 3.
    const std::vector<int32_t> sizes = {100, 100, 100, 100};
    const std::vector<int32_t> x = {50, 100, 150, 154, 204, 254};
    const std::vector<int32_t> y = {50, 100, 150, 50, 100, 150};
    const CircleFit fit = CircleTangency(0, 2, sizes, x, y, 3);
    ASSERT_TRUE(fit.found);
    EXPECT_EQ(fit.score, 81);
    EXPECT_EQ(fit.proposal, 104);
    EXPECT_EQ(fit.shiftX, 2);
    EXPECT_EQ(fit.shiftY, 0);
    EXPECT_EQ(fit.size, 102);
    EXPECT_EQ(fit.scoreX, 100);
    EXPECT_EQ(fit.scoreY, 5);
    EXPECT_EQ(CircleTangency(1, 2, sizes, x, y, 3).shiftX, -2);
}

TEST(VellShapeAlignTest, EndsTouchTheRimOfACircleOrTheFrameOfARectangle)
{
    const BoxRecord circle{-100, -100, 100, 100, {}, 0};  // half size 100: rings at 81 and 123
    const struct {
        AlignPoint p;
        bool circleTouched;
        bool rectangleTouched;
    } cases[] = {{{81, 0}, true, true},  {{80, 0}, false, false},  {{123, 0}, true, true},
                 {{124, 0}, false, false}, {{50, 50}, false, false}, {{100, 100}, false, true}};
    for (const auto& c : cases) {
        EXPECT_EQ(TouchesBox(c.p, circle, true), c.circleTouched) << c.p.x << "," << c.p.y;
        EXPECT_EQ(TouchesBox(c.p, circle, false), c.rectangleTouched) << c.p.x << "," << c.p.y;
    }
}

TEST(VellShapeAlignTest, OnlyUprightEllipsesAreBoxes)
{
    EntryFixture shapes;
    EntryShapeData& upright = shapes.Circle(100, 100, 40);
    upright.parameters = {100, 100, 40, 20, 0, 1024};  // first axis vertical
    EntryShapeData& rotated = shapes.Circle(300, 100, 40);
    rotated.parameters = {300, 100, 40, 20, 724, 724};
    const std::vector<TableEntry> entries = shapes.Entries();
    const std::optional<BoxRecord> box = CircleBox(entries[0]);
    ASSERT_TRUE(box.has_value());
    EXPECT_EQ(box->left, 80);
    EXPECT_EQ(box->top, 60);
    EXPECT_FALSE(IsRotatedEllipse(entries[0]));
    EXPECT_FALSE(CircleBox(entries[1]).has_value());
    EXPECT_TRUE(IsRotatedEllipse(entries[1]));
}

TEST(VellShapeAlignTest, FrozenShapesAreReturnedBitForBit)
{
    EntryFixture shapes;
    const std::vector<ShapePoint> zigzag = {{0, 0}, {40, 30}, {80, 0}, {120, 30}, {160, 0}, {200, 30}};
    shapes.Add(ShapeKindPolyline, zigzag, -1);
    shapes.Line(2, 40, 118, 43);
    CTableEngine engine;
    shapes.Run(engine, 1);
    EXPECT_EQ(std::vector<ShapePoint>(engine.Entry(0).points, engine.Entry(0).points + 6), zigzag);
    EXPECT_EQ(engine.Entry(0).show, 0u);
    EXPECT_EQ(engine.Entry(1).show, 1u);
}

TEST(VellShapeAlignTest, ConnectorsAlignWithEachOtherWithoutBoxes)
{
    EntryFixture shapes;
    shapes.Line(0, 0, 100, 0, -1);
    shapes.Line(101, 4, 200, 80);
    CTableEngine engine;
    shapes.Run(engine, 1);
    EXPECT_EQ(engine.Entry(1).points[0], engine.Entry(0).points[1]);
}

TEST(VellShapeAlignTest, NearlyEqualRectanglesShareTheirEdges)
{
    EntryFixture shapes;
    shapes.Rect(0, 0, 100, 60);
    shapes.Rect(103, 1, 200, 61);
    CTableEngine engine;
    shapes.Run(engine, 1);
    const TableEntry& a = engine.Entry(0);
    const TableEntry& b = engine.Entry(1);
    EXPECT_EQ(a.points[2].x, b.points[0].x);  // a's right edge is b's left edge
    EXPECT_EQ(a.points[0].y, b.points[0].y);
    EXPECT_EQ(a.points[1].y, b.points[1].y);
}

TEST(VellShapeAlignTest, TooManyAnchorsSkipTheAlignment)
{
    std::vector<ShapePoint> zigzag;
    for (int16_t k = 0; k < 2100; ++k)
        zigzag.push_back({int16_t(k * 3), int16_t(k % 2 ? 7 : 0)});
    EntryFixture shapes;
    shapes.Add(ShapeKindPolyline, zigzag);
    shapes.Line(0, 20, 6000, 22);
    CTableEngine engine;
    shapes.Run(engine, 0x201);
    EXPECT_EQ(engine.Entry(0).points[1], (ShapePoint{3, 7}));
    EXPECT_EQ(engine.Entry(1).points[1], (ShapePoint{6000, 20}));  // the copy back still levels it
    EXPECT_EQ(engine.Entry(0).align, -1);
}

}  // namespace
}  // namespace vellshape::testing
