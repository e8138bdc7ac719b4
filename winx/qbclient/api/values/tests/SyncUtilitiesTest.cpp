// Hexadecimal text to bytes, data errors, and MIME types from first bytes.

#include "qbclient/api/values/SyncUtilities.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(SyncUtilitiesTest, HexPairsBecomeBytesAndOtherCharactersZero)
{
    std::string bytes = "x";
    qbsync::AppendHexBytes(bytes, u"4a5G", 4);
    EXPECT_EQ(bytes, std::string("x\x4A\x50"));
    qbsync::AppendHexBytes(bytes, u"FFa", 3);  // the last, unpaired character is ignored
    EXPECT_EQ(bytes, std::string("x\x4A\x50\xFF"));
}

TEST(SyncUtilitiesTest, DataErrorsAreToldApartByCodeAndName)
{
    EXPECT_TRUE(qbsync::IsNonDataErrorCode(19));  // RATE_LIMIT_REACHED
    EXPECT_FALSE(qbsync::IsNonDataErrorCode(10));
    EXPECT_FALSE(qbsync::IsNonDataErrorCode(18));
    EXPECT_TRUE(qbsync::IsNonDataErrorCode(0));
    EXPECT_FALSE(qbsync::IsNonDataErrorName(u"QBML_VALIDATION"));
    EXPECT_TRUE(qbsync::IsNonDataErrorName(u"qbml_validation"));
    EXPECT_TRUE(qbsync::IsNonDataErrorName(u"AUTH_EXPIRED"));
}

TEST(SyncUtilitiesTest, MimeTypesFromTheFirstBytes)
{
    const struct {
        std::string data;
        const char* mimeType;  // null: not recognised
    } cases[] = {
        {std::string("\xFF\xD8", 2), nullptr},  // no more bytes than the signature
        {std::string("\xFF\xD8\x00", 3), "image/jpeg"},
        {std::string("\x89PNG\r\n\x1A\n", 8), "image/png"},
        {std::string("RIFF\x08\x00\x00\x00WAVEfmt ", 16), "audio/wav"},
        {std::string("RIFF\x09\x00\x00\x00WAVEfmt ", 16), nullptr},  // the size field does not match
        {std::string("RIFF\x24\x08\x00\x00WEBPVP8 ", 16), "image/webp"},
        {std::string("RIFF\x24\x08\x00\x00" "AVI LIST", 16), nullptr},
        {std::string("RIFF\x24\x08\x00\x00WEBP", 12), nullptr},
        {"GIF89a;", "image/gif"},
        {"GIF87a;", "image/gif"},
        {"RMMessage ink", "application/vnd.quillbox.ink"},
        {"%PDF-1.7", nullptr},
    };
    for (const auto& c : cases) {
        std::string mimeType = "unchanged";
        EXPECT_EQ(qbsync::GuessMimeType(c.data, mimeType), c.mimeType != nullptr) << c.data;
        EXPECT_EQ(mimeType, c.mimeType ? c.mimeType : "unchanged") << c.data;
    }
}

}  // namespace
