#include "qbink/ink/edit/EditMedium.h"
#include "qbink/ink/FilterEngine.h"
#include "qbink/ink/PointConsumer.h"
#include "qbink/ink/tests/InkRecorders.h"

#include <gtest/gtest.h>

namespace kx::ink {
namespace {

using testing::RecordingConsumer;
using testing::RecordingView;

TEST(ChasePointFilterTest, JitterOfOneUnitPassesNothing)
{
    RecordingConsumer canvas;
    ChasePointFilter<2> chase(&canvas);
    chase.putFirstPoint({0, 0, 128});
    chase.putNextPoint({1, 1, 128});
    EXPECT_EQ(canvas.points.size(), 1u);
}

TEST(ChasePointFilterTest, OutputLagsThePenAndReachesItAtTheEnd)
{
    RecordingConsumer canvas;
    ChasePointFilter<2> chase(&canvas);
    chase.putFirstPoint({0, 0, 128});
    chase.putNextPoint({8, 0, 128});
    EXPECT_EQ(canvas.xs(), (std::vector<int32_t>{0, 0, 1, 2, 3}));
    chase.finalizeStroke();
    EXPECT_EQ(canvas.xs(), (std::vector<int32_t>{0, 0, 1, 2, 3, 8}));
    EXPECT_EQ(canvas.finalized, 1);
}

TEST(ChasePointFilterTest, SinglePointIsFirstAndFinalizeOnly)
{
    RecordingConsumer canvas;
    ChasePointFilter<2> chase(&canvas);
    chase.putFirstPoint({5, 5, 128});
    chase.finalizeStroke();
    EXPECT_EQ(canvas.points.size(), 1u);
    EXPECT_EQ(canvas.finalized, 1);
}

TEST(ChasePointFilterTest, PressureStepsInQuarters)
{
    RecordingConsumer canvas;
    ChasePointFilter<2> chase(&canvas);
    chase.putFirstPoint({0, 0, 200});
    chase.putNextPoint({40, 0, 100});
    std::vector<int> pressures;
    for (size_t i = 1; i < canvas.points.size(); ++i)
        pressures.push_back(canvas.points[i].pressure);
    EXPECT_EQ(pressures, (std::vector<int>{175, 150, 125, 100}));
}

TEST(PointTransformerTest, HighPrecisionRoundsToDevicePrecision)
{
    RecordingConsumer canvas;
    PointTransformer<8, 3> transformer(&canvas);
    transformer.transform = geom::ScaleShiftTransform(1.0, 1.0, 0, 0);
    EXPECT_EQ(transformer.map({256, 272, 0}).x, 8);
    EXPECT_EQ(transformer.map({256, 272, 0}).y, 9);
    PointTransformer<0, 3> ink(&canvas);
    ink.transform = geom::ScaleShiftTransform(2.0, 1.0, 3, 0);
    EXPECT_EQ(ink.map({10, 1, 0}).x, (10 * 2 + 3) * 8);
}

TEST(PointTransformerTest, ShiftAppliesInDeviceUnitsAtBothPrecisions)
{
    RecordingConsumer canvas;
    PointTransformer<0, 3> coarse(&canvas);
    PointTransformer<8, 3> fine(&canvas);
    coarse.transform = fine.transform = geom::ScaleShiftTransform(0.5, 0.5, -100, 40);
    const InkPoint coarseResult = coarse.map({1000, 2000, 0});
    const InkPoint fineResult = fine.map({1000 * 256, 2000 * 256, 0});
    EXPECT_EQ(coarseResult.x, fineResult.x);
    EXPECT_EQ(coarseResult.y, fineResult.y);
}

TEST(TrivialFilterEngineTest, StoresEveryPointAndDrawsThroughOutputZero)
{
    InkPage page;
    ASSERT_TRUE(page.createInk());
    EditMedium medium;
    medium.AttachDocument(&page);
    RecordingView view;
    RecordingConsumer canvas;
    TrivialFilterEngine engine;
    engine.store = &medium;
    engine.view = &view;
    engine.outputs[0] = &canvas;
    ASSERT_TRUE(engine.startStroke(medium.currentPen(), {10, 10, 200}));
    const InkPoint near[] = {{11, 11, 200}, {10, 11, 200}};
    EXPECT_TRUE(engine.continueStroke(near, 2));
    EXPECT_EQ(canvas.points.size(), 1u);
    const InkPoint far[] = {{20, 10, 200}, {30, 12, 200}};
    EXPECT_TRUE(engine.continueStroke(far, 2));
    const InkPoint last{40, 40, 200};
    EXPECT_TRUE(engine.endStroke(&last));
    EXPECT_TRUE(engine.finishStroke());
    EXPECT_EQ(canvas.xs(), (std::vector<int32_t>{10, 20, 30, 40}));
    EXPECT_EQ(canvas.finalized, 1);
    ASSERT_EQ(page.ink()->strokeCount(), 1);
    EXPECT_EQ(page.ink()->stroke(0).count, 4);
    EXPECT_EQ(page.ink()->stroke(0).f, StrokeKind::Original);
}

TEST(TrivialFilterEngineTest, RefusesWithoutStore)
{
    TrivialFilterEngine engine;
    const InkPoint point{1, 1, 1};
    EXPECT_FALSE(engine.startStroke(InkPen{}, point));
    EXPECT_FALSE(engine.continueStroke(&point, 1));
    EXPECT_FALSE(engine.endStroke(&point));
    EXPECT_FALSE(engine.finishStroke());
}

}  // namespace
}  // namespace kx::ink
