#include "qbclient/core/crypto/Rc2.h"

#include "qbclient/core/crypto/tests/CryptoTestBytes.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using crypto_test::FromHex;
using crypto_test::ToHex;

TEST(Rc2Test, Rfc2268Vectors)
{
    struct Case {
        const char* key;
        UINT effectiveBits;
        const char* plaintext;
        const char* ciphertext;
    };
    const Case cases[] = {
        {"0000000000000000", 63, "0000000000000000", "ebb773f993278eff"},
        {"ffffffffffffffff", 64, "ffffffffffffffff", "278b27e42e2f0d49"},
        {"3000000000000000", 64, "1000000000000001", "30649edf9be7d2c2"},
        {"88", 64, "0000000000000000", "61a8a244adacccf0"},
        {"88bca90e90875a", 64, "0000000000000000", "6ccf4308974c267f"},
        {"88bca90e90875a7f0f79c384627bafb2", 64, "0000000000000000", "1a807d272bbe5db1"},
        {"88bca90e90875a7f0f79c384627bafb2", 128, "0000000000000000", "2269552ab0f85ca6"},
        {"88bca90e90875a7f0f79c384627bafb216f80a6f85920584c42fceb0be255daf1e", 129, "0000000000000000",
         "5b78d3a43dfff1f1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const std::vector<BYTE> key = FromHex(c.key);
        Rc2KeyTable table;
        ASSERT_TRUE(Rc2SetKey(table, key.data(), static_cast<UINT>(key.size()), c.effectiveBits));
        std::vector<BYTE> block = FromHex(c.plaintext);
        EXPECT_EQ(Rc2Encrypt(table, block.data(), 8), 8u);
        EXPECT_EQ(ToHex(block), c.ciphertext);
        EXPECT_EQ(Rc2Decrypt(table, block.data(), 8), 8u);
        EXPECT_EQ(ToHex(block), c.plaintext);
    }
}

TEST(Rc2Test, PartialBlockIsProcessedWhole)
{
    const BYTE key[] = {1, 2, 3, 4, 5};
    Rc2KeyTable table;
    ASSERT_TRUE(Rc2SetKey(table, key, sizeof key, 0));
    // 5 bytes are processed as one whole block of the caller's 8.
    std::vector<BYTE> data = {'h', 'e', 'l', 'l', 'o', 0, 0, 0, 0xEE};
    EXPECT_EQ(Rc2Encrypt(table, data.data(), 5), 8u);
    EXPECT_EQ(data[8], 0xEE);
    EXPECT_EQ(Rc2Decrypt(table, data.data(), 5), 8u);
    EXPECT_EQ(data, (std::vector<BYTE>{'h', 'e', 'l', 'l', 'o', 0, 0, 0, 0xEE}));
    EXPECT_EQ(Rc2Encrypt(table, data.data(), 0), 0u);
}

TEST(Rc2Test, EffectiveBitsZeroMeans1024)
{
    const std::vector<BYTE> key = FromHex("88bca90e90875a7f0f79c384627bafb2");
    Rc2KeyTable zero;
    Rc2KeyTable full;
    ASSERT_TRUE(Rc2SetKey(zero, key.data(), 16, 0));
    ASSERT_TRUE(Rc2SetKey(full, key.data(), 16, 1024));
    EXPECT_EQ(ToHex(reinterpret_cast<const BYTE*>(zero.words), sizeof zero.words),
              ToHex(reinterpret_cast<const BYTE*>(full.words), sizeof full.words));
}

TEST(Rc2Test, RejectsKeyLengthsAndBitsOutOfRange)
{
    const std::vector<BYTE> key(129, 7);
    Rc2KeyTable table;
    EXPECT_FALSE(Rc2SetKey(table, key.data(), 0, 64));
    EXPECT_FALSE(Rc2SetKey(table, key.data(), 129, 64));
    EXPECT_FALSE(Rc2SetKey(table, key.data(), 16, 1025));
    EXPECT_TRUE(Rc2SetKey(table, key.data(), 128, 1024));
    EXPECT_TRUE(Rc2SetKey(table, key.data(), 1, 1));
}

}  // namespace
