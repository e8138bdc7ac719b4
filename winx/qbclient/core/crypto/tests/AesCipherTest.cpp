#include "qbclient/core/crypto/AesCipher.h"

#include "qbclient/core/crypto/tests/CryptoTestBytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using crypto_test::FromHex;
using crypto_test::ToHex;

CBuffer BufferOf(const std::vector<BYTE>& bytes)
{
    CBuffer buffer;
    buffer.Append(bytes.data(), static_cast<UINT>(bytes.size()));
    return buffer;
}

std::vector<BYTE> BytesOf(const CBuffer& buffer)
{
    return std::vector<BYTE>(buffer.GetData(), buffer.GetData() + buffer.GetSize());
}

// Decrypts one published block through the program's interface. CBC XORs the
// block before it (or the IV) into the raw decryption, so flipping bits in the
// last byte of that block sets the plaintext's last byte to 0x01, a valid
// one-byte padding: the result is then the first 15 bytes of the published
// plaintext.
std::string DecryptPublishedBlock(const CAesCipher& cipher, std::vector<BYTE> previous,
                                  const std::vector<BYTE>& ciphertext, const std::vector<BYTE>& plaintext)
{
    previous[15] ^= static_cast<BYTE>(plaintext[15] ^ 0x01);
    std::vector<BYTE> message = previous;
    message.insert(message.end(), ciphertext.begin(), ciphertext.end());
    CBuffer output;
    EXPECT_TRUE(cipher.Decrypt(BufferOf(message), output));
    return ToHex(BytesOf(output));
}

struct CbcVector {
    const char* key;
    const char* ciphertext[4];
};

TEST(AesCipherTest, Sp80038aCbcVectorsDecrypt)
{
    const std::vector<BYTE> iv = FromHex("000102030405060708090a0b0c0d0e0f");
    const char* plaintext[4] = {"6bc1bee22e409f96e93d7e117393172a", "ae2d8a571e03ac9c9eb76fac45af8e51",
                                "30c81c46a35ce411e5fbc1191a0a52ef", "f69f2445df4f9b17ad2b417be66c3710"};
    const CbcVector vectors[] = {
        {"2b7e151628aed2a6abf7158809cf4f3c",
         {"7649abac8119b246cee98e9b12e9197d", "5086cb9b507219ee95db113a917678b2", "73bed6b8e3c1743b7116e69e22229516",
          "3ff1caa1681fac09120eca307586e1a7"}},
        {"8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b",
         {"4f021db243bc633d7178183a9fa071e8", "b4d9ada9ad7dedf4e5e738763f69145a", "571b242012fb7ae07fa9baac3df102e0",
          "08b0e27988598881d920a9e64f5615cd"}},
        {"603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
         {"f58c4c04d6e5f1ba779eabfb5f7bfbd6", "9cfc4e967edb808d679f777bc6702c7d", "39f23369a9d9bacfa530e26304231461",
          "b2eb05e2c39be9fcda6c19078c6a9d1b"}},
    };
    for (const CbcVector& v : vectors) {
        SCOPED_TRACE(v.key);
        const CAesCipher cipher(BufferOf(FromHex(v.key)));
        ASSERT_TRUE(cipher.IsUsable());
        std::vector<BYTE> previous = iv;
        for (int i = 0; i < 4; ++i) {
            const std::vector<BYTE> block = FromHex(v.ciphertext[i]);
            EXPECT_EQ(DecryptPublishedBlock(cipher, previous, block, FromHex(plaintext[i])),
                      std::string(plaintext[i]).substr(0, 30));
            previous = block;
        }
    }
}

TEST(AesCipherTest, Fips197BlocksDecrypt)
{
    struct Case {
        const char* key;
        const char* ciphertext;
        int rounds;
    };
    const Case cases[] = {
        {"000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a", 10},
        {"000102030405060708090a0b0c0d0e0f1011121314151617", "dda97ca4864cdfe06eaf70a0ec0d7191", 12},
        {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "8ea2b7ca516745bfeafc49904b496089", 14},
    };
    const std::vector<BYTE> plaintext = FromHex("00112233445566778899aabbccddeeff");
    for (const Case& c : cases) {
        const CAesCipher cipher(BufferOf(FromHex(c.key)));
        EXPECT_EQ(cipher.GetRounds(), c.rounds);
        // One block under a zero IV is the bare block cipher.
        EXPECT_EQ(DecryptPublishedBlock(cipher, std::vector<BYTE>(16, 0), FromHex(c.ciphertext), plaintext),
                  "00112233445566778899aabbccddee");
    }
}

TEST(AesCipherTest, RoundTripsEveryLengthAroundTheBlock)
{
    const CAesCipher cipher(BufferOf(FromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4")));
    for (UINT length : {0u, 1u, 15u, 16u, 17u, 31u, 32u, 1000u}) {
        SCOPED_TRACE(length);
        CBuffer plaintext;
        for (UINT i = 0; i < length; ++i) {
            const BYTE b = static_cast<BYTE>(i * 31 + 7);
            plaintext.Append(&b, 1);
        }
        CBuffer encrypted;
        encrypted.Append("head", 4);  // appended after what the buffer holds
        ASSERT_TRUE(cipher.Encrypt(plaintext, encrypted));
        EXPECT_EQ(encrypted.GetSize(), 4 + 16 + (length / 16 + 1) * 16);

        CBuffer message;
        message.Append(encrypted.GetData() + 4, encrypted.GetSize() - 4);
        CBuffer decrypted;
        decrypted.Append("stale", 5);  // replaced, not appended to
        ASSERT_TRUE(cipher.Decrypt(message, decrypted));
        EXPECT_EQ(BytesOf(decrypted), BytesOf(plaintext));
    }
}

TEST(AesCipherTest, EmptyPlaintextIsIvAndOneBlockOfSixteens)
{
    const std::vector<BYTE> key = FromHex("2b7e151628aed2a6abf7158809cf4f3c");
    const CAesCipher cipher(BufferOf(key));
    CBuffer empty;
    CBuffer encrypted;
    ASSERT_TRUE(cipher.Encrypt(empty, encrypted));
    ASSERT_EQ(encrypted.GetSize(), 32u);

    // Decrypting with the padding check moved one byte shows the block: a
    // bit flip of 0x10 ^ 0x01 in the IV's last byte turns the last padding
    // byte into a one-byte padding, leaving fifteen 0x10 bytes.
    CBuffer flipped = encrypted;
    flipped.GetData()[15] ^= 0x10 ^ 0x01;
    CBuffer decrypted;
    ASSERT_TRUE(cipher.Decrypt(flipped, decrypted));
    EXPECT_EQ(BytesOf(decrypted), std::vector<BYTE>(15, 0x10));

    ASSERT_TRUE(cipher.Decrypt(encrypted, decrypted));
    EXPECT_EQ(decrypted.GetSize(), 0u);

    // Every encryption draws a new IV, so equal plaintexts do not repeat.
    CBuffer again;
    ASSERT_TRUE(cipher.Encrypt(empty, again));
    EXPECT_NE(BytesOf(again), BytesOf(encrypted));
}

TEST(AesCipherTest, RejectsBadLengthsAndBadPaddingLeavingOutputAlone)
{
    const CAesCipher cipher(BufferOf(FromHex("2b7e151628aed2a6abf7158809cf4f3c")));
    CBuffer plaintext;
    plaintext.Append("0123456789abcdef0123", 20);
    CBuffer good;
    ASSERT_TRUE(cipher.Encrypt(plaintext, good));  // IV + 2 blocks, 12 bytes of padding

    // The last padding byte lies in the last block; its previous block
    // (the first ciphertext block) steers it bit for bit.
    auto withLastByte = [&](BYTE value) {
        CBuffer forged = good;
        forged.GetData()[16 + 15] ^= static_cast<BYTE>(12 ^ value);
        return forged;
    };
    auto withByte = [&](UINT position, BYTE xorMask) {
        CBuffer forged = good;
        forged.GetData()[16 + position] ^= xorMask;
        return forged;
    };
    struct Case {
        const char* what;
        CBuffer input;
    };
    CBuffer ivOnly;
    ivOnly.Append(good.GetData(), 16);
    CBuffer notWholeBlocks;
    notWholeBlocks.Append(good.GetData(), 40);
    const Case cases[] = {
        {"IV only", ivOnly},
        {"not whole blocks", notWholeBlocks},
        {"padding 0", withLastByte(0)},
        {"padding 17, longer than a block", withLastByte(17)},
        {"padding 32, the whole plaintext", withLastByte(32)},
        {"inconsistent padding", withByte(8, 0x01)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CBuffer output;
        output.Append("kept", 4);
        EXPECT_FALSE(cipher.Decrypt(c.input, output));
        EXPECT_EQ(output.ToStdString(), "kept");
    }
}

TEST(AesCipherTest, KeyLengthsChooseTheVariant)
{
    std::vector<BYTE> bytes(256);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<BYTE>(i);
    auto prefix = [&](size_t n) { return BufferOf(std::vector<BYTE>(bytes.begin(), bytes.begin() + n)); };

    struct Case {
        size_t length;
        int rounds;
    };
    const Case cases[] = {{16, 10}, {24, 12}, {32, 14}, {128, 10}, {192, 12}, {256, 14},
                          {0, 0},   {15, 0},  {20, 0},  {33, 0},   {64, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(CAesCipher(prefix(c.length)).GetRounds(), c.rounds) << c.length;

    // A length in bits uses the first bytes: 256 bytes act as the 32-byte key.
    CBuffer plaintext;
    plaintext.Append("secret", 6);
    CBuffer encrypted;
    ASSERT_TRUE(CAesCipher(prefix(256)).Encrypt(plaintext, encrypted));
    CBuffer decrypted;
    ASSERT_TRUE(CAesCipher(prefix(32)).Decrypt(encrypted, decrypted));
    EXPECT_EQ(BytesOf(decrypted), BytesOf(plaintext));
}

TEST(AesCipherTest, UnusableKeyFailsEverything)
{
    const CAesCipher cipher(BufferOf(std::vector<BYTE>(20, 0x42)));
    EXPECT_FALSE(cipher.IsUsable());
    CBuffer plaintext;
    plaintext.Append("abc", 3);
    CBuffer output;
    EXPECT_FALSE(cipher.Encrypt(plaintext, output));
    EXPECT_EQ(output.GetSize(), 0u);
    CBuffer message;
    message.Append(std::vector<BYTE>(32, 1).data(), 32);
    EXPECT_FALSE(cipher.Decrypt(message, output));
}

TEST(AesCipherTest, RandomIvsDiffer)
{
    BYTE first[16];
    BYTE second[16];
    ASSERT_TRUE(GenerateRandomIv(first));
    ASSERT_TRUE(GenerateRandomIv(second));
    EXPECT_NE(ToHex(first, 16), ToHex(second, 16));
    EXPECT_FALSE(GenerateRandomIv(nullptr));
}

}  // namespace
