// The "QBC0" block: round trips, its exact layout and size, and refusal of
// a short block, any altered byte and a wrong pass phrase, with the buffer
// left as it was.

#include "qbclient/core/crypto/CryptBlock.h"

#include "qbclient/core/buffers/Buffer.h"
#include "qbclient/core/crypto/Hmac.h"
#include "qbclient/core/crypto/Pbkdf2.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Bytes(const CBuffer& buffer)
{
    return std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize());
}

CBuffer Buffer(const std::string& bytes)
{
    CBuffer buffer;
    EXPECT_TRUE(buffer.SetBytes(bytes.data(), static_cast<UINT>(bytes.size())));
    return buffer;
}

TEST(CryptBlockTest, ABlockDecryptsToItsPlaintextWithThePassPhraseOnly)
{
    const std::string text("Geheimer Text \xC3\xA4\0", 18);
    CBuffer buffer = Buffer(text);
    ASSERT_TRUE(EncryptTextAes(buffer, u"correct horse"));
    const std::string block = Bytes(buffer);
    ASSERT_EQ(block.substr(0, 4), "QBC0");
    EXPECT_EQ(block.size(), 4u + 16 + 16 + 16 + 32 + 32);  // 18 bytes pad to two AES blocks

    CBuffer wrong = Buffer(block);
    EXPECT_FALSE(DecryptTextAes(wrong, u"correct horsE"));
    EXPECT_EQ(Bytes(wrong), block);
    ASSERT_TRUE(DecryptTextAes(buffer, u"correct horse"));
    EXPECT_EQ(Bytes(buffer), text);
}

TEST(CryptBlockTest, TwoEncryptionsOfOneTextDiffer)
{
    CBuffer first = Buffer("same");
    CBuffer second = Buffer("same");
    ASSERT_TRUE(EncryptTextAes(first, u"p"));
    ASSERT_TRUE(EncryptTextAes(second, u"p"));
    EXPECT_NE(Bytes(first), Bytes(second));  // fresh salts and IV
}

TEST(CryptBlockTest, FifteenBytesFitOneCipherBlock)
{
    CBuffer buffer = Buffer(std::string("fourteen bytes", 14) + '\0');
    ASSERT_TRUE(EncryptTextAes(buffer, u"k"));
    EXPECT_EQ(buffer.GetSize(), 4u + 16 + 16 + 16 + 16 + 32);
    ASSERT_TRUE(DecryptTextAes(buffer, u"k"));
    EXPECT_EQ(Bytes(buffer), std::string("fourteen bytes", 14) + '\0');
}

TEST(CryptBlockTest, ABlockWithoutInitialisationVectorIsRefusedEvenWithAValidTag)
{
    std::string block = "QBC0" + std::string(32, '\x11');
    BYTE key[16];
    ASSERT_EQ(Pbkdf2HmacSha256("k", 1, block.data() + 20, 16, key, sizeof key, 50000), 0);
    BYTE tag[32];
    ASSERT_TRUE(HmacSha256(block.data(), block.size(), key, sizeof key, tag));
    block.append(reinterpret_cast<const char*>(tag), sizeof tag);
    ASSERT_EQ(block.size(), kCryptBlockMinSize);
    CBuffer buffer = Buffer(block);
    EXPECT_FALSE(DecryptTextAes(buffer, u"k"));
    EXPECT_EQ(Bytes(buffer), block);
}

TEST(CryptBlockTest, AnyAlteredByteOrShortBlockIsRefused)
{
    CBuffer buffer = Buffer("a passage of text");
    ASSERT_TRUE(EncryptTextAes(buffer, u"k"));
    const std::string block = Bytes(buffer);
    // Magic, each salt, the IV, the ciphertext, the tag.
    for (size_t offset : {size_t{0}, size_t{5}, size_t{21}, size_t{40}, size_t{60}, block.size() - 1}) {
        std::string altered = block;
        altered[offset] = static_cast<char>(altered[offset] ^ 0x01);
        CBuffer copy = Buffer(altered);
        EXPECT_FALSE(DecryptTextAes(copy, u"k")) << "byte " << offset;
        EXPECT_EQ(Bytes(copy), altered) << "byte " << offset;
    }
    CBuffer cut = Buffer(block.substr(0, kCryptBlockMinSize - 1));
    EXPECT_FALSE(DecryptTextAes(cut, u"k"));
}

}  // namespace
