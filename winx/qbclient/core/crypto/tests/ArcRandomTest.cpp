#include "qbclient/core/crypto/ArcRandom.h"

#include "qbclient/core/crypto/Arc4.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

const BYTE kKey[] = {'K', 'e', 'y'};

// The draw is the keystream's next n bytes scaled onto the range, n chosen by
// the range's width.
TEST(ArcRandomTest, ScalesTheNextKeystreamBytesOntoTheRange)
{
    const struct {
        DWORD low, high;
        int bytes;
    } cases[] = {
        {0, 9, 1}, {5, 259, 1}, {0, 255, 2}, {0, 65534, 2}, {0, 65535, 4}, {1000000, 9999999, 4}, {0, 0xFFFFFFFF, 4},
    };
    for (const auto& c : cases) {
        ArcRandom random(kKey, sizeof(kKey));
        CArc4 stream(kKey, sizeof(kKey));
        for (int draw = 0; draw < 3; ++draw) {
            std::uint64_t k = 0;
            for (int n = 0; n < c.bytes; ++n)
                k = k << 8 | stream.NextByte();
            const std::uint64_t expected = c.low + (k * (std::uint64_t{c.high - c.low} + 1) >> (8 * c.bytes));
            EXPECT_EQ(random.Uniform(c.low, c.high), expected) << c.low << ".." << c.high;
        }
    }
}

TEST(ArcRandomTest, StaysInsideTheRange)
{
    ArcRandom random(kKey, sizeof(kKey));
    for (int draw = 0; draw < 2000; ++draw) {
        const DWORD value = random.Uniform(1000000, 9999999);
        ASSERT_GE(value, 1000000u);
        ASSERT_LE(value, 9999999u);
    }
    EXPECT_EQ(random.Uniform(7, 7), 7u);
}

}  // namespace
