#include "qbink/ink/repar/CurveWindowFilter.h"

#include <gtest/gtest.h>

namespace gfl::algo {
namespace {

struct KernelCase {
    const char* text;
    bool parses;
    int32_t centre, left, right, divisor, offset;
};

TEST(CurveWindowFilterTest, KernelTable)
{
    const KernelCase cases[] = {
        {"{21 22 21} / 64", true, 1, 1, 1, 64, 0},
        {"{+21 22 21}/64", true, 1, 1, 1, 64, 0},
        {"1 2 ! 1 / 4", true, 1, 0, 0, 4, 0},
        {"1 ! 2 1 / 4", true, 2, 0, 0, 4, 0},
        {"<1 2 1> / 64 / 32 #-2", true, 1, 1, 1, 32, -2},
        {"{21 22 21", false, 0, 0, 0, 0, 0},
        {"{", false, 0, 0, 0, 0, 0},
        {"", false, 0, 0, 0, 0, 0},
        {"- 5", false, 0, 0, 0, 0, 0},
        {"1 2 1 / 0", false, 0, 0, 0, 0, 0},
        {"! 1 2", false, 0, 0, 0, 0, 0},
        {"1 ! 2 ! 1", false, 0, 0, 0, 0, 0},
        {"1 } 2", false, 0, 0, 0, 0, 0},
        {"{1 2} 3 {", false, 0, 0, 0, 0, 0},
        {"*", false, 0, 0, 0, 0, 0},
        {"1 2 1 #-99999999", false, 0, 0, 0, 0, 0},
    };
    for (const KernelCase& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<CurveFilter::Kernel> kernels;
        ASSERT_EQ(CurveFilter::parse(c.text, kernels), c.parses);
        if (!c.parses)
            continue;
        ASSERT_EQ(kernels.size(), 1u);
        EXPECT_EQ(kernels[0].centre, c.centre);
        EXPECT_EQ(kernels[0].left, c.left);
        EXPECT_EQ(kernels[0].right, c.right);
        EXPECT_EQ(kernels[0].divisor, c.divisor);
        EXPECT_EQ(kernels[0].offset, c.offset);
    }
}

TEST(CurveWindowFilterTest, DefaultListMargins)
{
    std::vector<CurveFilter::Kernel> kernels;
    ASSERT_TRUE(CurveFilter::parse("{21 22 21} / 64; {21 22 21} / 64 #-1; {21 22 21} / 64 #-2", kernels));
    ASSERT_EQ(kernels.size(), 3u);
    EXPECT_EQ(kernels[2].offset, -2);
    const CurveFilter::Margins margins = CurveFilter::margins(kernels);
    EXPECT_EQ(margins.leading, 1);
    EXPECT_EQ(margins.trailing, 1);
    EXPECT_EQ(margins.lookBehind, 1);
    EXPECT_EQ(margins.holdBack, 3);
}

TEST(CurveWindowFilterTest, RepeatTakesThePreviousKernelWithItsOwnOffset)
{
    std::vector<CurveFilter::Kernel> kernels;
    ASSERT_TRUE(CurveFilter::parse("{1 2 1}/4; ; * #-1", kernels));
    ASSERT_EQ(kernels.size(), 2u);
    EXPECT_EQ(kernels[1].coefficients, (std::vector<int>{1, 2, 1}));
    EXPECT_EQ(kernels[1].divisor, 4);
    EXPECT_EQ(kernels[1].offset, -1);
    EXPECT_FALSE(CurveFilter::parse("1 2 1; 1 *", kernels));
}

TEST(CurveWindowFilterTest, IntegerSquareRoot)
{
    EXPECT_EQ(isqrt(0), 1);
    EXPECT_EQ(isqrt(1), 1);
    EXPECT_EQ(isqrt(2), 1);
    EXPECT_EQ(isqrt(3), 1);
    EXPECT_EQ(isqrt(8), 2);
    EXPECT_EQ(isqrt(9), 3);
    EXPECT_EQ(isqrt(UINT64_MAX), 4294967295);
}

}  // namespace
}  // namespace gfl::algo
