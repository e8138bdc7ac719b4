#include "qbclient/core/crypto/Crc32.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Crc32Test, ComplementOfTheUsualCrc)
{
    EXPECT_EQ(ComputeCrc32(nullptr, 0), 0xFFFFFFFFu);
    EXPECT_EQ(ComputeCrc32("", 0), 0xFFFFFFFFu);
    EXPECT_EQ(ComputeCrc32(nullptr, 5), 0xFFFFFFFFu);
    EXPECT_EQ(ComputeCrc32("abc", 3), 0xCADBBE3Du);
    // The usual CRC-32 check value of "123456789" is 0xCBF43926.
    EXPECT_EQ(ComputeCrc32("123456789", 9), ~0xCBF43926u);
}

TEST(Crc32Test, LongInputMatchesTheUsualCrc)
{
    // One million 'a': the usual CRC-32 is 0xDC25BFBC.
    const std::string data(1000000, 'a');
    EXPECT_EQ(ComputeCrc32(data.data(), data.size()), ~0xDC25BFBCu);
}

}  // namespace
