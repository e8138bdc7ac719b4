#include "qbclient/core/crypto/Arc4.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <string>

namespace {

std::string KeystreamHex(const std::string& key, size_t count)
{
    CArc4 arc4(reinterpret_cast<const BYTE*>(key.data()), key.size());
    std::string hex;
    for (size_t i = 0; i < count; ++i) {
        char digits[3] = {};
        std::snprintf(digits, sizeof(digits), "%02X", arc4.NextByte());
        hex += digits;
    }
    return hex;
}

TEST(Arc4Test, KnownKeystreams)
{
    EXPECT_EQ(KeystreamHex("Key", 10), "EB9F7781B734CA72A719");
    EXPECT_EQ(KeystreamHex("Wiki", 6), "6044DB6D41B7");
    EXPECT_EQ(KeystreamHex("Secret", 8), "04D46B053CA87B59");

    // A 32-bit value takes four keystream bytes, the first in the highest bits.
    const std::string key = "Key";
    CArc4 arc4(reinterpret_cast<const BYTE*>(key.data()), key.size());
    EXPECT_EQ(arc4.NextDword(), 0xEB9F7781u);
}

}  // namespace
