#include "qbclient/core/crypto/Hash.h"

#include "qbclient/core/crypto/tests/CryptoTestBytes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using crypto_test::ToHex;

const std::string kTwoBlockMessage = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";

std::string Sha1Hex(const std::string& message, size_t pieceSize)
{
    Sha1Context context;
    EXPECT_TRUE(Sha1Init(context));
    for (size_t done = 0; done < message.size(); done += pieceSize)
        EXPECT_TRUE(Sha1Update(context, message.data() + done, std::min(pieceSize, message.size() - done)));
    BYTE digest[kSha1DigestSize];
    EXPECT_TRUE(Sha1Final(context, digest));
    return ToHex(digest, sizeof digest);
}

std::string Sha256Hex(const std::string& message, size_t pieceSize)
{
    Sha256Context context;
    EXPECT_TRUE(Sha256Init(context));
    for (size_t done = 0; done < message.size(); done += pieceSize)
        EXPECT_TRUE(Sha256Update(context, message.data() + done, std::min(pieceSize, message.size() - done)));
    BYTE digest[kSha256DigestSize];
    EXPECT_TRUE(Sha256Final(context, digest));
    return ToHex(digest, sizeof digest);
}

struct HashCase {
    std::string message;
    const char* sha1;
    const char* sha256;
};

TEST(HashTest, PublishedVectorsWholeAndInPieces)
{
    const HashCase cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709",
         "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d",
         "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {kTwoBlockMessage, "84983e441c3bd26ebaae4aa1f95129e5e54670f1",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f",
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const HashCase& c : cases) {
        SCOPED_TRACE(c.message.substr(0, 20));
        // Pieces of 7 bytes cross every block boundary at a different place.
        for (size_t pieceSize : {c.message.size() + 1, size_t{7}}) {
            EXPECT_EQ(Sha1Hex(c.message, pieceSize), c.sha1);
            EXPECT_EQ(Sha256Hex(c.message, pieceSize), c.sha256);
        }
    }
}

TEST(HashTest, FinalClearsTheContextForTheNextMessage)
{
    Sha256Context context;
    ASSERT_TRUE(Sha256Init(context));
    ASSERT_TRUE(Sha256Update(context, "abc", 3));
    BYTE digest[kSha256DigestSize];
    ASSERT_TRUE(Sha256Final(context, digest));

    // Cleared: it takes nothing more until initialised again.
    EXPECT_FALSE(Sha256Update(context, "abc", 3));
    EXPECT_FALSE(Sha256Final(context, digest));

    // A null output only clears, discarding the message fed so far.
    ASSERT_TRUE(Sha256Init(context));
    ASSERT_TRUE(Sha256Update(context, "xyz", 3));
    EXPECT_TRUE(Sha256Final(context, nullptr));
    EXPECT_FALSE(Sha256Update(context, "abc", 3));
    EXPECT_EQ(Sha256Hex("abc", 3), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
