#include "qbclient/core/Base64.h"

#include <gtest/gtest.h>

#include <string>

TEST(Base64DecodeTest, DecodesOrRefuses)
{
    struct Case {
        const char* text;
        int length;
        UINT capacity;
        std::string expected;  // empty: refused (0)
    };
    const Case cases[] = {
        {"TWFu", -1, 16, "Man"},
        {"TWE=", -1, 16, "Ma"},
        {"TQ==", -1, 16, "M"},
        {"aGVsbG8gd29ybGQ=", -1, 16, "hello world"},
        {"TWFuTWFu", 4, 16, "Man"},           // the length limits the text
        {"+/+/", -1, 16, "\xfb\xff\xbf"},
        {"TWFu", -1, 3, "Man"},               // exactly enough room
        {"TWFu", -1, 2, ""},                  // not enough room
        {"TWF", -1, 16, ""},                  // not a multiple of 4
        {"", -1, 16, ""},
        {"TW!u", -1, 16, ""},                 // outside the alphabet
        {"T=Fu", -1, 16, ""},                 // padding inside
        {"TQ==TWFu", -1, 16, ""},             // padding before the end
        {"T===", -1, 16, ""},
    };
    for (const Case& c : cases) {
        BYTE out[16] = {};
        const UINT written = Base64Decode(c.text, c.length, out, c.capacity);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(out), written), c.expected) << c.text;
    }
}
