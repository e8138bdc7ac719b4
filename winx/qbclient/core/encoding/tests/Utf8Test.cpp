#include "qbclient/core/encoding/Utf8.h"

#include "qbclient/core/buffers/Buffer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::u16string Decoded(const std::string& bytes)
{
    CString text;
    AppendUtf8ToString(bytes.data(), static_cast<UINT>(bytes.size()), text);
    return text.Str();
}

std::string Encoded(const std::u16string& units)
{
    std::string out;
    WideToUtf8(units.data(), static_cast<UINT>(units.size()), out);
    return out;
}

TEST(Utf8Test, DecodingTurnsMalformedInputIntoReplacementCharacters)
{
    struct Case {
        std::string bytes;
        std::u16string expected;
    };
    const Case cases[] = {
        {"abc", u"abc"},
        {"\xC3\xA9", u"\u00E9"},
        {"\xE2\x82\xAC", u"\u20AC"},
        {"\xF0\x9F\x98\x80", u"\xD83D\xDE00"},
        {"a\xC3", u"a\xFFFD"},                       // cut short at the end
        {"\x80", u"\xFFFD"},                         // stray continuation byte
        {"\xE2\x82", u"\xFFFD\xFFFD"},               // each byte of a broken sequence
        {"\xFC\x84\x80\x80\x80\x80", u"?"},          // 6-byte form of 0x4000000: beyond Unicode
        {"\xF4\x90\x80\x80", u"?"},                  // 0x110000
        {"\xC0\xAF", u"\xFFFD\xFFFD"},               // overlong "/" is refused
        {"\xC0\xBC", u"\xFFFD\xFFFD"},               // overlong "<" is refused
        {"\xE0\x80\xAF", u"\xFFFD\xFFFD\xFFFD"},
        {"\xED\xA0\x80", u"\xFFFD\xFFFD\xFFFD"},     // an encoded surrogate is refused
        {"\xFE\xFF", u"\xFFFD\xFFFD"},
        {"x\xC3(y", u"x\xFFFD(y"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Decoded(c.bytes), c.expected) << c.bytes;
}

TEST(Utf8Test, SingleSequences)
{
    UINT codePoint = 0;
    EXPECT_EQ(DecodeUtf8Char("\xF0\x9F\x98\x80", 4, codePoint), 4u);
    EXPECT_EQ(codePoint, 0x1F600u);
    EXPECT_EQ(DecodeUtf8Char("\xF0\x9F\x98\x80", 3, codePoint), 0u);  // the count cuts it short
    EXPECT_EQ(DecodeUtf8Char("\xFC\x84\x80\x80\x80\x80", 6, codePoint), 6u);
    EXPECT_EQ(codePoint, 0x4000000u);
    EXPECT_EQ(DecodeUtf8Char(nullptr, 3, codePoint), 0u);

    char16_t units[2] = {};
    bool twoUnits = false;
    EXPECT_EQ(DecodeUtf8CharToUtf16("\xF0\x9F\x98\x80", 4, units, twoUnits), 4u);
    EXPECT_TRUE(twoUnits);
    EXPECT_EQ(units[0], 0xD83D);
    EXPECT_EQ(units[1], 0xDE00);
    EXPECT_EQ(DecodeUtf8CharToUtf16("\xC3\xA9", 2, nullptr, twoUnits), 0u);

    char bytes[4] = {};
    UINT used = 0;
    const char16_t pair[] = {0xD83D, 0xDE00};
    EXPECT_EQ(EncodeUtf8Char(pair, 2, used, bytes), 4u);
    EXPECT_EQ(used, 2u);
    EXPECT_EQ(EncodeUtf8Char(pair, 1, used, bytes), 1u);  // the low half is not available
    EXPECT_EQ(bytes[0], '?');
    EXPECT_EQ(EncodeUtf8Char(nullptr, 1, used, bytes), 0u);
}

TEST(Utf8Test, AppendToStringStopsAtANul)
{
    CString text(u">");
    EXPECT_EQ(AppendUtf8ToString("A\0B", 3, text), 2u);  // one unit, plus one for the NUL
    EXPECT_EQ(text, CString(u">A"));
    EXPECT_EQ(AppendUtf8ToString("\xC3\xA9\xC3", 3, text), 2u);
    EXPECT_EQ(text, CString(u">A\u00E9\xFFFD"));
    EXPECT_EQ(AppendUtf8ToString("", 0, text), 0u);
    EXPECT_EQ(AppendUtf8ToString(nullptr, 5, text), 0u);

    // Long malformed text goes through in blocks without losing a unit.
    std::string longText;
    for (int i = 0; i < 5000; ++i)
        longText += "\xC3\xA9\x80";
    CString decoded;
    EXPECT_EQ(AppendUtf8ToString(longText.data(), static_cast<UINT>(longText.size()), decoded), 10000u);
    EXPECT_EQ(decoded.GetLength(), 10000);
    EXPECT_EQ(decoded[9998], u'\u00E9');
    EXPECT_EQ(decoded[9999], u'\xFFFD');
}

TEST(Utf8Test, EncodingReplacesWhatUtf8CannotCarry)
{
    struct Case {
        std::u16string units;
        std::string expected;
    };
    const Case cases[] = {
        {u"abc", "abc"},
        {u"\u00E9\u20AC", "\xC3\xA9\xE2\x82\xAC"},
        {u"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
        {u"\xDC00", "?"},                  // lone low surrogate
        {u"\xD83Dx", "?x"},                // high surrogate without its partner
        {u"a\xD83D", "a?"},
        {u"\xFFFE\xFFFF", "??"},
        {std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
        {u"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Encoded(c.units), c.expected);
}

TEST(Utf8Test, RoundTripsOfWellFormedText)
{
    const std::u16string texts[] = {
        u"Plain ASCII text.",
        u"Gr\u00FC\u00DFe aus K\u00F6ln \u2014 \u65E5\u672C\u8A9E \U0001F600 \U0010FFFF",
        std::u16string(u"\u0000\u007F\u0080\u07FF\u0800\uFFFD\U00010000", 8),
    };
    for (const std::u16string& text : texts) {
        const std::string utf8 = Encoded(text);
        CBuffer wide;
        EXPECT_EQ(AppendUtf8ToWideBuffer(utf8.data(), static_cast<UINT>(utf8.size()), wide), text.size());
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(wide.GetData()), wide.GetSize() / 2), text);
        const size_t nul = text.find(u'\0');
        EXPECT_EQ(Decoded(utf8), text.substr(0, nul));
    }
}

TEST(Utf8Test, WideTextBufferEndsInOneNul)
{
    CBuffer buffer;
    EXPECT_EQ(Utf8ToWideText("ab\0\0", 4, buffer), 4u);
    ASSERT_EQ(buffer.GetSize(), 4u);
    ASSERT_GE(buffer.GetCapacity(), 6u);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(buffer.GetData())), u"ab");
    CBuffer untouched;
    EXPECT_EQ(Utf8ToWideText("", 0, untouched), 0u);
    EXPECT_EQ(untouched.GetSize(), 0u);
}

TEST(Utf8Test, FixedArraysAndCounts)
{
    char16_t units[3] = {};
    EXPECT_EQ(Utf8ToWideArray("a\xF0\x9F\x98\x80", 5, units, 3), 3u);
    EXPECT_EQ(units[1], 0xD83D);
    EXPECT_EQ(Utf8ToWideArray("ab\xF0\x9F\x98\x80", 6, units, 3), 0u);  // the pair needs two free units

    EXPECT_EQ(CountUtf8Chars("a\xC3\xA9\xF0\x9F\x98\x80", 7), 3u);
    EXPECT_EQ(CountUtf8Chars("a\xC3", 2), 0u);
    EXPECT_EQ(CountUtf8Chars("\x80", 1), 0u);
    EXPECT_EQ(CountUtf8Chars("\xC0\xAF", 2), 0u);

    char bytes[5] = {};
    UINT consumed = 0;
    const std::u16string text = u"ab\u20AC";
    EXPECT_EQ(EncodeUtf8Into(text.data(), 3, bytes, 4, &consumed), 2u);  // the euro sign needs 3 more
    EXPECT_EQ(consumed, 2u);
    EXPECT_EQ(EncodeUtf8Into(text.data(), 3, bytes, 4), 0u);
    consumed = 10;
    EXPECT_EQ(EncodeUtf8Into(text.data(), 3, bytes, 5, &consumed), 5u);
    EXPECT_EQ(consumed, 13u);
}

TEST(Utf8Test, LikelyUtf8AsksTheEncodingDetector)
{
    const std::string utf8 =
        "Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln, sch\xC3\xB6ne Gr\xC3\xBC\xC3\x9F" "e und \xE2\x80\x9E" "Anf\xC3\xBChrung"
        "\xE2\x80\x9C \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E";
    const std::string latin1 = "Gr\xFC\xDF" "e aus K\xF6ln, sch\xF6ne Gr\xFC\xDF" "e und Anf\xFChrung";
    EXPECT_TRUE(IsLikelyUtf8(utf8.data(), static_cast<UINT>(utf8.size())));
    EXPECT_FALSE(IsLikelyUtf8(latin1.data(), static_cast<UINT>(latin1.size())));
    EXPECT_FALSE(IsLikelyUtf8("plain ascii", 11));
    EXPECT_FALSE(IsLikelyUtf8("", 0));
}

}  // namespace
