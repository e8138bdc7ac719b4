#include "platform/Unicode.h"

#include <gtest/gtest.h>

using namespace winx;

TEST(UnicodeTest, Utf8RoundTripsEveryPlane)
{
    const std::u16string text = u"a\u00E9\u20AC\U0001F600z";
    EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(text)), text);
    EXPECT_EQ(Utf16ToUtf8(u"\u20AC"), "\xE2\x82\xAC");
}

TEST(UnicodeTest, MalformedUtf8BecomesReplacementCharacters)
{
    struct Case { std::string input; std::u16string expected; };
    const Case cases[] = {
        {"\xC0\xAF", u"\uFFFD\uFFFD"},          // overlong "/"
        {"\xE0\x80\xAF", u"\uFFFD"},            // overlong three-byte form
        {"\xED\xA0\x80", u"\uFFFD"},            // encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD"},        // above U+10FFFF
        {"\xF8\x88\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"a\xE2\x82", u"a\uFFFD"},              // truncated
        {"\xE2\x82x", u"\uFFFDx"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf8ToUtf16(c.input), c.expected) << c.input;
        std::u16string out = u"kept";
        EXPECT_FALSE(TryUtf8ToUtf16(c.input, out));
        EXPECT_EQ(out, u"kept");
        EXPECT_FALSE(IsValidUtf8(c.input));
    }
}

TEST(UnicodeTest, LoneSurrogatesAreRejected)
{
    EXPECT_EQ(Utf16ToUtf8(std::u16string(1, u'\xD800') + u"x"), "\xEF\xBF\xBDx");
    std::string out;
    EXPECT_FALSE(TryUtf16ToUtf8(std::u16string(1, u'\xDC00'), out));
    EXPECT_TRUE(TryUtf16ToUtf8(u"\U0001F600", out));
    EXPECT_EQ(out, "\xF0\x9F\x98\x80");
}
