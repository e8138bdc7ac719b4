#include "qbclient/core/crypto/Hmac.h"

#include "qbclient/core/crypto/Hash.h"

#include "qbclient/core/crypto/tests/CryptoTestBytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using crypto_test::FromHex;
using crypto_test::ToHex;

std::vector<BYTE> Repeat(BYTE value, size_t count)
{
    return std::vector<BYTE>(count, value);
}

std::vector<BYTE> Text(const std::string& text)
{
    return std::vector<BYTE>(text.begin(), text.end());
}

std::vector<BYTE> CountingKey()
{
    std::vector<BYTE> key;
    for (BYTE b = 1; b <= 25; ++b)
        key.push_back(b);
    return key;
}

struct HmacCase {
    std::vector<BYTE> key;
    std::vector<BYTE> message;
    const char* expected;
};

std::string HmacSha1Hex(const HmacCase& c)
{
    BYTE output[kSha1DigestSize];
    EXPECT_TRUE(HmacSha1(c.message.data(), c.message.size(), c.key.data(), c.key.size(), output));
    return ToHex(output, sizeof output);
}

std::string HmacSha256Hex(const HmacCase& c)
{
    BYTE output[kSha256DigestSize];
    EXPECT_TRUE(HmacSha256(c.message.data(), c.message.size(), c.key.data(), c.key.size(), output));
    return ToHex(output, sizeof output);
}

TEST(HmacTest, Rfc2202HmacSha1)
{
    const HmacCase cases[] = {
        {Repeat(0x0b, 20), Text("Hi There"), "b617318655057264e28bc0b6fb378c8ef146be00"},
        {Text("Jefe"), Text("what do ya want for nothing?"), "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        {Repeat(0xaa, 20), Repeat(0xdd, 50), "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
        {CountingKey(), Repeat(0xcd, 50), "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
        {Repeat(0x0c, 20), Text("Test With Truncation"), "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
        {Repeat(0xaa, 80), Text("Test Using Larger Than Block-Size Key - Hash Key First"),
         "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
        {Repeat(0xaa, 80), Text("Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data"),
         "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
    };
    for (const HmacCase& c : cases)
        EXPECT_EQ(HmacSha1Hex(c), c.expected);
}

TEST(HmacTest, Rfc4231HmacSha256)
{
    const HmacCase cases[] = {
        {Repeat(0x0b, 20), Text("Hi There"), "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {Text("Jefe"), Text("what do ya want for nothing?"),
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {Repeat(0xaa, 20), Repeat(0xdd, 50), "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        {CountingKey(), Repeat(0xcd, 50), "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
        {Repeat(0xaa, 131), Text("Test Using Larger Than Block-Size Key - Hash Key First"),
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {Repeat(0xaa, 131),
         Text("This is a test using a larger than block-size key and a larger than block-size data. The key needs "
              "to be hashed before being used by the HMAC algorithm."),
         "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
    };
    for (const HmacCase& c : cases)
        EXPECT_EQ(HmacSha256Hex(c), c.expected);
}

TEST(HmacTest, KeyLongerThanABlockEqualsItsDigestAsKey)
{
    std::vector<BYTE> longKey(65);
    for (size_t i = 0; i < longKey.size(); ++i)
        longKey[i] = static_cast<BYTE>(i * 7);
    const std::vector<BYTE> message = Text("message");

    Sha1Context sha1;
    BYTE sha1Key[kSha1DigestSize];
    ASSERT_TRUE(Sha1Init(sha1) && Sha1Update(sha1, longKey.data(), longKey.size()) && Sha1Final(sha1, sha1Key));
    EXPECT_EQ(HmacSha1Hex({longKey, message, ""}),
              HmacSha1Hex({std::vector<BYTE>(sha1Key, sha1Key + sizeof sha1Key), message, ""}));

    Sha256Context sha256;
    BYTE sha256Key[kSha256DigestSize];
    ASSERT_TRUE(Sha256Init(sha256) && Sha256Update(sha256, longKey.data(), longKey.size()) &&
                Sha256Final(sha256, sha256Key));
    EXPECT_EQ(HmacSha256Hex({longKey, message, ""}),
              HmacSha256Hex({std::vector<BYTE>(sha256Key, sha256Key + sizeof sha256Key), message, ""}));

    // A 64-byte key is used as it is: its code differs from its digest's.
    const std::vector<BYTE> blockKey(longKey.begin(), longKey.end() - 1);
    ASSERT_TRUE(Sha1Init(sha1) && Sha1Update(sha1, blockKey.data(), blockKey.size()) && Sha1Final(sha1, sha1Key));
    EXPECT_NE(HmacSha1Hex({blockKey, message, ""}),
              HmacSha1Hex({std::vector<BYTE>(sha1Key, sha1Key + sizeof sha1Key), message, ""}));
}

TEST(HmacTest, EmptyKeyAndMessage)
{
    // Published values of HMAC with an empty key over an empty message.
    EXPECT_EQ(HmacSha1Hex({{}, {}, ""}), "fbdb1d1b18aa6c08324b7d64b71fb76370690e1d");
    EXPECT_EQ(HmacSha256Hex({{}, {}, ""}), "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad");
}

}  // namespace
