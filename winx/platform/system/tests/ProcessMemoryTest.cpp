#include "platform/System.h"

#include "platform/Error.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

TEST(ProcessMemoryTest, PrivateUsageGrowsWithTouchedHeapMemory)
{
    PROCESS_MEMORY_COUNTERS_EX before{};
    ASSERT_TRUE(GetProcessMemoryInfo(GetCurrentProcess(), &before, sizeof before));
    EXPECT_EQ(before.cb, sizeof before);
    EXPECT_GT(before.WorkingSetSize, 0u);
    EXPECT_GT(before.PrivateUsage, 0u);
    EXPECT_EQ(before.PagefileUsage, before.PrivateUsage);

    constexpr size_t kBlock = 64u * 1024 * 1024;
    const auto block = std::make_unique<char[]>(kBlock);
    std::memset(block.get(), 1, kBlock);  // resident now
    PROCESS_MEMORY_COUNTERS_EX after{};
    ASSERT_TRUE(GetProcessMemoryInfo(GetCurrentProcess(), &after, sizeof after));
    EXPECT_GE(after.PrivateUsage, before.PrivateUsage + kBlock / 2);
    EXPECT_GE(static_cast<unsigned char>(block[kBlock - 1]), 1);
}

TEST(ProcessMemoryTest, OnlyTheRunningProcessAndAWholeStructAreAnswered)
{
    PROCESS_MEMORY_COUNTERS counters{};
    ASSERT_TRUE(GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters));
    EXPECT_EQ(counters.cb, sizeof counters);
    EXPECT_FALSE(GetProcessMemoryInfo(reinterpret_cast<HANDLE>(4), &counters, sizeof counters));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters - 1));
}

}  // namespace
