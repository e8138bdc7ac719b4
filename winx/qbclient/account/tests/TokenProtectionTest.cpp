// The protection of the stored token: key derivation, the stored form and
// every way a stored text can fail to decrypt.

#include "qbclient/api/values/TokenProtection.h"

#include <gtest/gtest.h>

namespace {

using qbsync::DecryptToken;
using qbsync::EncryptToken;
using qbsync::TokenKey;

TEST(TokenProtectionTest, RoundTripsWithAFreshIvEachTime)
{
    const TokenKey key("device-42");
    ASSERT_TRUE(key.IsValid());
    const std::string token = "S=s1:U=1:E=19a:C=18b:P=1cd:A=coralink:H=abcdef";
    const std::string first = EncryptToken(key, token);
    const std::string second = EncryptToken(key, token);
    EXPECT_NE(first, second);
    EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(DecryptToken(key, first), token);
    EXPECT_EQ(DecryptToken(key, second), token);
    EXPECT_EQ(first.find("coralink"), std::string::npos);
}

TEST(TokenProtectionTest, SixteenBytesTakeAWholePaddingBlock)
{
    const TokenKey key("device-42");
    const std::string stored = EncryptToken(key, "0123456789abcdef");
    EXPECT_EQ(stored.size(), 96u);
    EXPECT_EQ(EncryptToken(key, "").size(), 0u);
}

TEST(TokenProtectionTest, DamagedOrForeignTextsGiveNothing)
{
    const TokenKey key("device-42");
    const std::string stored = EncryptToken(key, "secret-token");
    // One bit of the last byte before the last block flips the same bit of
    // the last padding byte (4 becomes 5): a padding that cannot hold. (A
    // change inside the last block scrambles it, which fails all but about
    // one time in 256.)
    std::string paddingChanged = stored;
    char& digit = paddingChanged[stored.size() - 33];
    const char* digits = "0123456789abcdef";
    digit = digits[(std::string(digits).find(digit) ^ 1) & 15];
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"IV alone", std::string(32, 'a')},
        {"40 bytes", std::string(80, 'b')},
        {"not hexadecimal", "zz" + stored.substr(2)},
        {"padding changed", paddingChanged},
    };
    for (const auto& entry : cases)
        EXPECT_EQ(DecryptToken(key, entry.text), "") << entry.name;
    EXPECT_EQ(DecryptToken(TokenKey("another-device"), stored), "");
}

TEST(TokenProtectionTest, KeyMaterialIsASettingWithANonEmptySalt)
{
    const qbsync::TokenKeyMaterial original = qbsync::GetTokenKeyMaterial();
    EXPECT_FALSE(original.salt.empty());
    const std::string stored = EncryptToken(TokenKey("d"), "token");
    EXPECT_FALSE(qbsync::SetTokenKeyMaterial({"other", ""}));
    ASSERT_TRUE(qbsync::SetTokenKeyMaterial({"other pass-phrase", "other salt"}));
    EXPECT_EQ(DecryptToken(TokenKey("d"), stored), "");
    ASSERT_TRUE(qbsync::SetTokenKeyMaterial(original));
    EXPECT_EQ(DecryptToken(TokenKey("d"), stored), "token");
}

}  // namespace
