#include "qbclient/core/crypto/Pbkdf2.h"

#include "qbclient/core/crypto/tests/CryptoTestBytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using crypto_test::ToHex;

struct Pbkdf2Case {
    std::string password;
    std::string salt;
    UINT iterations;
    const char* expected;
};

TEST(Pbkdf2Test, Rfc6070HmacSha1)
{
    using namespace std::string_literals;
    const Pbkdf2Case cases[] = {
        {"password", "salt", 1, "0c60c80f961f0e71f3a9b524af6012062fe037a6"},
        {"password", "salt", 2, "ea6c014dc72d6f8ccd1ed92ace1d41f0d8de8957"},
        {"password", "salt", 4096, "4b007901b765489abead49d926f721d065a429c1"},
        {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096,
         "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
        {"pass\0word"s, "sa\0lt"s, 4096, "56fa6aa75548099dcc37d7f03425e0c3"},
    };
    for (const Pbkdf2Case& c : cases) {
        std::vector<BYTE> output(std::string(c.expected).size() / 2);
        ASSERT_EQ(Pbkdf2HmacSha1(c.password.data(), c.password.size(), c.salt.data(), c.salt.size(), output.data(),
                                 output.size(), c.iterations),
                  0);
        EXPECT_EQ(ToHex(output), c.expected);

        // The same through the selector by hash number.
        std::vector<BYTE> derived(output.size());
        ASSERT_TRUE(DeriveKeyPbkdf2(c.password, c.salt, derived.data(), derived.size(), c.iterations,
                                    PBKDF2_HASH_SHA1));
        EXPECT_EQ(derived, output);
    }
}

TEST(Pbkdf2Test, HmacSha256Vectors)
{
    const Pbkdf2Case cases[] = {
        {"password", "salt", 1, "120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b"},
        {"password", "salt", 4096, "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a"},
    };
    for (const Pbkdf2Case& c : cases) {
        std::vector<BYTE> output(32);
        ASSERT_EQ(Pbkdf2HmacSha256(c.password.data(), c.password.size(), c.salt.data(), c.salt.size(),
                                   output.data(), output.size(), c.iterations),
                  0);
        EXPECT_EQ(ToHex(output), c.expected);

        std::vector<BYTE> derived(output.size());
        ASSERT_TRUE(DeriveKeyPbkdf2Raw(c.password.data(), c.password.size(), c.salt.data(), c.salt.size(),
                                       derived.data(), derived.size(), c.iterations, PBKDF2_HASH_SHA256));
        EXPECT_EQ(derived, output);
    }
}

TEST(Pbkdf2Test, RejectsEmptySaltAndZeroCountsButTakesEmptyPassword)
{
    BYTE output[16] = {};
    const char salt[] = "salt";
    EXPECT_EQ(Pbkdf2HmacSha256("pw", 2, salt, 0, output, sizeof output, 1), -1);
    EXPECT_EQ(Pbkdf2HmacSha256("pw", 2, salt, 4, output, sizeof output, 0), -1);
    EXPECT_EQ(Pbkdf2HmacSha256("pw", 2, salt, 4, output, 0, 1), -1);
    EXPECT_EQ(Pbkdf2HmacSha1("pw", 2, salt, 0, output, sizeof output, 1), -1);
    EXPECT_EQ(Pbkdf2HmacSha256("", 0, salt, 4, output, sizeof output, 1), 0);
    EXPECT_EQ(Pbkdf2HmacSha256(nullptr, 0, salt, 4, output, sizeof output, 1), 0);
}

TEST(Pbkdf2Test, UnknownHashNumberFails)
{
    BYTE output[16];
    EXPECT_FALSE(DeriveKeyPbkdf2("password", "salt", output, sizeof output, 1, 2));
    EXPECT_FALSE(DeriveKeyPbkdf2("password", "salt", output, sizeof output, 1, -1));
    EXPECT_FALSE(DeriveKeyPbkdf2("password", "", output, sizeof output, 1, PBKDF2_HASH_SHA1));
}

TEST(Pbkdf2Test, LongPasswordsEmptyPasswordAndCutLastBlock)
{
    // A password longer than the hash block is hashed down like any HMAC key;
    // 40 bytes of SHA-256 output need a second block, cut to 8 bytes.
    struct Case {
        std::string password;
        int hash;
        UINT iterations;
        const char* expected;
    };
    const Case cases[] = {
        {std::string(65, 'p'), PBKDF2_HASH_SHA1, 2, "071de0b787c6f0e319d7546faa7e0207eff57ff6"},
        {std::string(200, 'p'), PBKDF2_HASH_SHA256, 3,
         "c3746a40fee94fff56265bb39a06f4217558d915d0dd91256d893330a23ba3f4b99fce26ab357ed3"},
        {"", PBKDF2_HASH_SHA256, 1, "f135c27993baf98773c5cdb40a5706ce"},
    };
    for (const Case& c : cases) {
        std::vector<BYTE> output(std::string(c.expected).size() / 2);
        ASSERT_TRUE(DeriveKeyPbkdf2(c.password, "salt", output.data(), output.size(), c.iterations, c.hash));
        EXPECT_EQ(ToHex(output), c.expected);
    }
}

}  // namespace
