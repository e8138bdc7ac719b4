#include "qbclient/app/base/program/SeededRandom.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<int> FirstBytes(CSeededRandom& random, int count)
{
    std::vector<int> bytes;
    for (int i = 0; i < count; ++i)
        bytes.push_back(random.NextByte());
    return bytes;
}

TEST(SeededRandomTest, SameSecondAndThreadGiveTheSameSequence)
{
    CSeededRandom first(1234, 77);
    CSeededRandom second(1234, 77);
    CSeededRandom otherSecond(1235, 77);
    CSeededRandom otherThread(1234, 78);
    const auto expected = FirstBytes(first, 64);
    EXPECT_EQ(FirstBytes(second, 64), expected);
    EXPECT_NE(FirstBytes(otherSecond, 64), expected);
    EXPECT_NE(FirstBytes(otherThread, 64), expected);
}

TEST(SeededRandomTest, OutputStartsFromTheIndexTheKeyScheduleLeft)
{
    // An all-zero key: RC4 proper, which restarts j at 0, would give
    // 222, 24, 137, 65.
    CSeededRandom zero(0, 0);
    EXPECT_EQ(FirstBytes(zero, 4), (std::vector<int>{129, 145, 146, 229}));
}

}  // namespace
