#include "qbink/ink/repar/StrokeRestorer.h"
#include "qbink/ink/repar/ReparFilterEngine.h"
#include "qbink/ink/repar/tests/FilteringFolder.h"
#include "qbink/ink/tests/InkRecorders.h"

#include <gtest/gtest.h>

namespace kx::ink::repar {
namespace {

constexpr int64_t kOne = 1 << 14;

TEST(StrokeRestorerTest, TwoPointsGiveSixPointsOnTheChord)
{
    StrokeRestorer restorer;
    const RestorationRow row = FilteringParams{}.restoration.lookup(1.0f, 1.0f);
    EXPECT_EQ(row, (RestorationRow{1.0f, 0.0f, 5, 4, 5}));
    ASSERT_TRUE(restorer.restore({{0, 0, 0}, {1000 * 256, 500 * 256, 0}}, row));
    EXPECT_EQ(restorer.passes(), 4);
    const std::vector<CorePoint>& points = restorer.smoothed();
    ASSERT_EQ(points.size(), 6u);
    for (const CorePoint& p : points)
        EXPECT_NEAR(double(p.x) * 500, double(p.y) * 1000, 1000.0 * 256 * 2);
    EXPECT_EQ(points.front(), (CorePoint{0, 0, 0}));
    EXPECT_EQ(points.back(), (CorePoint{1000 * 256, 500 * 256, 0}));
}

TEST(StrokeRestorerTest, FactorOneSmoothsOnceWithoutFitting)
{
    StrokeRestorer restorer;
    ASSERT_TRUE(restorer.restore({{0, 0, 0}, {2560, 0, 0}, {5120, 2560, 0}}, RestorationRow{0, 0, 1, 4, 3}));
    EXPECT_EQ(restorer.passes(), 0);
    EXPECT_EQ(restorer.smoothed().size(), 3u);
    EXPECT_FALSE(restorer.restore({{0, 0, 0}}, RestorationRow{0, 0, 5, 4, 5}));
}

TEST(StrokeRestorerTest, PlanarTurns)
{
    const std::optional<FitMatrix> quarter = chordTransform({256, 0, 0}, {0, 256, 0});
    ASSERT_TRUE(quarter);
    EXPECT_EQ(*quarter, (FitMatrix{{{0, -kOne, 0}, {kOne, 0, 0}, {0, 0, kOne}}}));
    EXPECT_EQ(applyMatrix(*quarter, {256, 0, 0}), (CorePoint{0, 256, 0}));
    const std::optional<FitMatrix> half = chordTransform({256, 0, 0}, {-256, 0, 0});
    ASSERT_TRUE(half);
    EXPECT_EQ((*half)[0][0], -kOne);
    EXPECT_EQ((*half)[0][1], 0);
    EXPECT_FALSE(chordTransform({256, 0, 0}, {0, -256, 0}));
    EXPECT_FALSE(chordTransform({10, 0, 0}, {0, 256, 0}));
}

TEST(StrokeRestorerTest, SpatialChords)
{
    // Turned 30 degrees with varying pressure: too sharp to bend.
    EXPECT_FALSE(chordTransform({25600, 0, 100}, {22170, 12800, 100}));
    // Only longer, pressure included: the uniform scaling.
    const std::optional<FitMatrix> scale = chordTransform({25600, 0, 2560}, {28160, 0, 2816});
    ASSERT_TRUE(scale);
    EXPECT_EQ((*scale)[0][0], (*scale)[2][2]);
    EXPECT_EQ((*scale)[0][1], 0);
    const CorePoint moved = applyMatrix(*scale, {25600, 0, 2560});
    EXPECT_NEAR(moved.x, 28160, 4);
    EXPECT_NEAR(moved.p, 2816, 4);
    // A slight turn in space takes u onto v.
    const std::optional<FitMatrix> turn = chordTransform({25600, 0, 2560}, {25600, 2560, 2560});
    ASSERT_TRUE(turn);
    const CorePoint turned = applyMatrix(*turn, {25600, 0, 2560});
    EXPECT_NEAR(turned.x, 25600, 64);
    EXPECT_NEAR(turned.y, 2560, 64);
    EXPECT_NEAR(turned.p, 2560, 64);
}

TEST(StrokeRestorerTest, UnusableRowDrawsTheStoredPointsAsTheyAre)
{
    FilteringFolder folder("narrow-window");
    folder.write("<preset selected=\"1\"><rstparams><row fw=\"2\" dparam=\"5\" niter=\"4\"/></rstparams></preset>");
    ReparFilterEngine engine;
    ASSERT_TRUE(engine.isConfigured());
    testing::RecordingConsumer out[4];
    engine.outputs = {&out[0], &out[1], &out[2], &out[3]};
    InkPoint points[] = {{10, 10, 128}, {50, 20, 128}, {90, 60, 128}};
    InkStroke stroke{};
    stroke.points = points;
    stroke.count = 3;
    stroke.f = StrokeKind::Compressed;
    engine.restoreStroke(stroke);
    ASSERT_EQ(out[1].points.size(), 3u);
    EXPECT_EQ(out[1].points[2].x, 90);
    EXPECT_EQ(out[1].finalized, 1);
    EXPECT_TRUE(out[3].points.empty());
}

}  // namespace
}  // namespace kx::ink::repar
