#include "qbclient/core/encoding/Base64.h"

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

TEST(Base64DecodeTest, RefusesUtf16UnitsOutsideAscii)
{
    struct Case {
        const char16_t* text;
        std::string expected;  // empty: refused (0)
    };
    const Case cases[] = {
        {u"YWJj", "abc"},
        {u"YWI=", "ab"},
        {u"YW\u0141j", ""},  // U+0141 has the low byte 0x41 ('A'): refused, not read as "YWAj"
        {u"YW\uFF2Aj", ""},  // a fullwidth letter
        {u"YWJ", ""},
    };
    for (const Case& c : cases) {
        BYTE out[16] = {};
        const UINT written = Base64Decode(c.text, -1, out, sizeof out);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(out), written), c.expected);
    }
}

TEST(Base64DecodeTest, TheLenientModeSkipsForeignCharactersAndEndsAtPadding)
{
    struct Case {
        const char* text;
        std::string expected;
    };
    const Case cases[] = {
        {"TW\r\nFu", "Man"},
        {" T W E ", "Ma"},           // no padding needed
        {"TQ==garbage", "M"},        // the first "=" ends the data
        {"TWFuT", "Man"},            // a lone sextet carries no byte
        {"!!TW-Fu!!", "Man"},
        {"", ""},
    };
    for (const Case& c : cases) {
        BYTE out[16] = {};
        const UINT written = Base64Decode(c.text, -1, out, sizeof out, Base64Mode::Lenient);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(out), written), c.expected) << c.text;
    }
    BYTE out[16] = {};
    EXPECT_EQ(Base64Decode("TW\nFu", -1, out, sizeof out, Base64Mode::Strict), 0u);
}
