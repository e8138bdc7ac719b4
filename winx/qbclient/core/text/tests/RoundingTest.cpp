#include "qbclient/core/text/Rounding.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(RoundingTest, RoundHalfDownSendsExactHalvesTowardMinusInfinity)
{
    struct Case {
        double x;
        double expected;
    };
    const Case cases[] = {
        {2.5, 2}, {2.51, 3}, {2.49, 2}, {3.0, 3}, {0.5, 0}, {0.0, 0},
        {-2.4, -2}, {-2.5, -3}, {-2.6, -3}, {-0.5, -1}, {-3.0, -3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RoundHalfDown(c.x), c.expected) << c.x;
}

TEST(RoundingTest, ScalePercentRoundsHalvesDownAndKeepsTheValueAtFullScale)
{
    EXPECT_EQ(ScalePercent(7, 150), 10);   // 10.5
    EXPECT_EQ(ScalePercent(7, 100), 7);
    EXPECT_EQ(ScalePercent(5, 110), 5);    // 5.5, exact although 1.1 is not
    EXPECT_EQ(ScalePercent(16, 125), 20);
    EXPECT_EQ(ScalePercent(-7, 150), -11); // -10.5
    EXPECT_EQ(ScalePercent(std::numeric_limits<INT>::max(), 200), std::numeric_limits<INT>::max());
}

TEST(RoundingTest, LinearMapClampedStaysBetweenTheTargetEnds)
{
    EXPECT_DOUBLE_EQ(LinearMapClamped(5, 0, 10, 0, 100), 50);
    EXPECT_DOUBLE_EQ(LinearMapClamped(-5, 0, 10, 0, 100), 0);
    EXPECT_DOUBLE_EQ(LinearMapClamped(15, 0, 10, 0, 100), 100);
    EXPECT_DOUBLE_EQ(LinearMapClamped(2, 3, 3, 7, 9), 9);  // an empty source range gives y1
    // Descending target: still clamped into [y1, y0].
    EXPECT_DOUBLE_EQ(LinearMapClamped(2.5, 0, 10, 100, 0), 75);
    EXPECT_DOUBLE_EQ(LinearMapClamped(20, 0, 10, 100, 0), 0);
    EXPECT_DOUBLE_EQ(LinearMapClamped(-20, 0, 10, 100, 0), 100);
}

}  // namespace
