// The table engine run: which entries move, which are shown, which states
// they leave, and which tables a run keeps.

#include "EntryFixture.h"

#include <gtest/gtest.h>

namespace vellshape::testing {
namespace {

std::vector<ShapePoint> PointsOf(const CTableEngine& engine, size_t i)
{
    const TableEntry& entry = engine.Entry(i);
    return std::vector<ShapePoint>(entry.points, entry.points + entry.pointCount);
}

TEST(VellShapeTableEngineTest, NothingNewMeansNothingMovesAndNothingIsShown)
{
    EntryFixture shapes;
    shapes.Line(10, 10, 12, 50, 3);
    shapes.Rect(0, 0, 100, 95, -1);
    CTableEngine engine;
    shapes.Run(engine, 0x201);
    EXPECT_EQ(PointsOf(engine, 0), (std::vector<ShapePoint>{{10, 10}, {12, 50}}));
    EXPECT_EQ(engine.Entry(1).points[2], (ShapePoint{100, 95}));
    for (size_t i = 0; i < 2; ++i)
        EXPECT_EQ(engine.Entry(i).show, 0u);
    EXPECT_EQ(engine.Entry(0).align, 3);
}

TEST(VellShapeTableEngineTest, FrozenLineStillSnapsItsShaftButIsNotShown)
{
    EntryFixture shapes;
    shapes.Line(10, 10, 12, 50, -1);
    shapes.Line(300, 300, 400, 300, 0);
    CTableEngine engine;
    shapes.Run(engine, 1);
    EXPECT_EQ(PointsOf(engine, 0), (std::vector<ShapePoint>{{10, 10}, {10, 50}}));
    EXPECT_EQ(engine.Entry(0).show, 0u);
    EXPECT_EQ(engine.Entry(1).show, 1u);
    EXPECT_EQ(engine.Entry(0).align, -1);
    EXPECT_EQ(engine.Entry(1).align, -1);
}

TEST(VellShapeTableEngineTest, NearSquaresBecomeSquaresAndCirclesOfNoWidthGetOne)
{
    const struct {
        int16_t height;
        ShapePoint corner;
    } cases[] = {{95, {97, 97}}, {94, {100, 94}}};
    for (const auto& c : cases) {
        EntryFixture shapes;
        shapes.Rect(0, 0, 100, c.height);
        CTableEngine engine;
        shapes.Run(engine, 1);
        EXPECT_EQ(PointsOf(engine, 0),
                  (std::vector<ShapePoint>{{0, 0}, {0, c.corner.y}, c.corner, {c.corner.x, 0}, {0, 0}}))
            << c.height;
        EXPECT_EQ(engine.Entry(0).show, 1u);
    }
    EntryFixture shapes;
    shapes.Circle(50, 50, 0);
    CTableEngine engine;
    shapes.Run(engine, 1);
    EXPECT_EQ(engine.Entry(0).parameters[2], 1);
}

TEST(VellShapeTableEngineTest, ClosedArrowheadKeepsItsDrawnOrder)
{
    EntryFixture shapes;
    const std::vector<ShapePoint> arrow = {{0, 0}, {100, 0}, {90, -10}, {90, 10}, {100, 0}};
    shapes.Add(ShapeKindArrow1, arrow);
    CTableEngine engine;
    shapes.Run(engine, 1);
    EXPECT_EQ(PointsOf(engine, 0), arrow);
}

TEST(VellShapeTableEngineTest, EveryShapeThatTookPartIsFrozen)
{
    EntryFixture shapes;
    shapes.Rect(0, 0, 50, 20, 0);
    shapes.Rect(200, 0, 400, 150, -2);
    shapes.Rect(500, 0, 520, 60, 3);
    shapes.Line(0, 300, 100, 300, 0);
    CTableEngine engine;
    shapes.Run(engine, 1);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(engine.Entry(i).align, -1) << i;
}

TEST(VellShapeTableEngineTest, OneRectangleIsACandidateButNoTable)
{
    EntryFixture shapes;
    shapes.Rect(0, 0, 200, 100);
    CTableEngine engine;
    shapes.Run(engine, 0x201);
    uint16_t count = 9;
    EXPECT_EQ(engine.Tables(count), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(engine.StrokeTable(0), -1);
}

TEST(VellShapeTableEngineTest, ARunWithoutCandidatesKeepsThePreviousTables)
{
    EntryFixture table;
    table.Rect(0, 0, 200, 100);
    table.Line(0, 50, 200, 50);
    CTableEngine engine;
    table.Run(engine, 0x201);
    uint16_t count = 0;
    const TableRecord* first = engine.Tables(count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(first->valid, 1);
    EXPECT_EQ(engine.StrokeTable(0), 0);
    EXPECT_EQ(engine.StrokeTable(1), 0);

    EntryFixture circle;
    circle.Circle(50, 50, 30);
    circle.Rect(0, 0, 200, 100);
    circle.Run(engine, 0x201);
    EXPECT_EQ(engine.Tables(count), first);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(engine.StrokeTable(1), -1);
    engine.Reset();
    EXPECT_EQ(engine.StrokeTable(0), -1);
    EXPECT_EQ(engine.Tables(count), first);
}

}  // namespace
}  // namespace vellshape::testing
