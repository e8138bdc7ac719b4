#include "qbclient/core/encoding/Base64.h"

#include "qbclient/core/buffers/Buffer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Contents(const CBuffer& buffer)
{
    return std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize());
}

TEST(Base64Test, StandardVectors)
{
    struct Case {
        const char* input;
        const char* expected;
    };
    const Case cases[] = {
        {"", ""},         {"f", "Zg=="},        {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"abc", "YWJj"},
        {"ab", "YWI="},
    };
    for (const Case& c : cases) {
        CBuffer buffer;
        const UINT length = static_cast<UINT>(std::char_traits<char>::length(c.input));
        EXPECT_EQ(Base64Encode(c.input, length, buffer), std::char_traits<char>::length(c.expected));
        EXPECT_EQ(Contents(buffer), c.expected);
    }
}

TEST(Base64Test, AppendsAfterExistingBytesWithoutTerminator)
{
    CBuffer buffer;
    buffer.Append("data:", 5);
    const unsigned char binary[] = {0x00, 0xFF, 0xFE, 0x3E, 0x3F};
    EXPECT_EQ(Base64Encode(binary, sizeof binary, buffer), 8u);
    EXPECT_EQ(Contents(buffer), "data:AP/+Pj8=");
    // The length "all ones" counts a NUL-terminated input.
    EXPECT_EQ(Base64Encode("foobar", kBase64NulTerminated, buffer), 8u);
    EXPECT_EQ(Contents(buffer), "data:AP/+Pj8=Zm9vYmFy");
}

}  // namespace
