#include "qbclient/core/crypto/Md5.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

TEST(Md5Test, SuiteOfTheAlgorithmsDefinition)
{
    const struct {
        const char* message;
        const char16_t* digest;
    } cases[] = {
        {"", u"d41d8cd98f00b204e9800998ecf8427e"},
        {"a", u"0cc175b9c0f1b6a831c399e269772661"},
        {"abc", u"900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", u"f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", u"c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", u"d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         u"57edf4a22be3c955ac49da2e2107b67a"},
    };
    CMd5 md5;
    for (const auto& c : cases) {
        const std::string message = c.message;
        CString hex;
        EXPECT_EQ(Md5ToHex(md5, message.data(), message.size(), hex), CString(c.digest)) << message;
        EXPECT_EQ(hex, CString(c.digest));
        char16_t buffer[33];
        buffer[32] = u'!';
        Md5ToHexBuffer(md5, message.data(), message.size(), buffer);
        EXPECT_EQ(std::u16string(buffer), c.digest);
    }
}

TEST(Md5Test, UpdatesInPiecesEqualOneUpdate)
{
    const std::string message = "The quick brown fox jumps over the lazy dog";
    CMd5 whole;
    whole.Compute(message.data(), message.size());

    CMd5 pieces;
    pieces.Init();
    pieces.Update(message.data(), 10);
    pieces.Update(message.data() + 10, 0);
    pieces.Update(message.data() + 10, message.size() - 10);
    pieces.Final();
    CString hex;
    Md5DigestToHex(pieces.GetDigest(), hex);
    EXPECT_EQ(hex, CString(u"9e107d9d372bb6826bd81d3542a419d6"));
    EXPECT_EQ(std::memcmp(whole.GetDigest(), pieces.GetDigest(), CMd5::kDigestSize), 0);

    // After Final the next message starts afresh.
    pieces.Update("a", 1);
    pieces.Final();
    Md5DigestToHex(pieces.GetDigest(), hex);
    EXPECT_EQ(hex, CString(u"0cc175b9c0f1b6a831c399e269772661"));
}

}  // namespace

TEST(Md5Test, PiecesCrossingBlockEndsGiveTheDigestOfTheWhole)
{
    // A million "a" fed in uneven pieces, so that pieces start and end
    // anywhere within the 64-byte blocks.
    const std::string message(1000000, 'a');
    CMd5 md5;
    md5.Init();
    std::size_t offset = 0;
    for (std::size_t piece = 1; offset < message.size(); piece = piece % 131 + 7) {
        const std::size_t count = std::min(piece, message.size() - offset);
        md5.Update(message.data() + offset, count);
        offset += count;
    }
    md5.Final();
    CString hex;
    Md5DigestToHex(md5.GetDigest(), hex);
    EXPECT_EQ(hex, CString(u"7707d6ae4e027c70eea2a935c2296f21"));
}

TEST(Md5Test, DigestsDoNotDependOnTheCryptoLibrarysConfiguration)
{
    // A library told to offer only FIPS algorithms refuses MD5; digests of
    // resources must stay right (and distinct) all the same.
    ASSERT_EQ(EVP_set_default_properties(nullptr, "fips=yes"), 1);
    CMd5 md5;
    CString first, second;
    Md5ToHex(md5, "abc", 3, first);
    Md5ToHex(md5, "a", 1, second);
    EVP_set_default_properties(nullptr, "");
    EXPECT_EQ(first, CString(u"900150983cd24fb0d6963f7d28e17f72"));
    EXPECT_EQ(second, CString(u"0cc175b9c0f1b6a831c399e269772661"));
}
