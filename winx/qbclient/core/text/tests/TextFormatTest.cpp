#include "qbclient/core/text/TextFormat.h"

#include "qbclient/core/buffers/Buffer.h"
#include "qbclient/core/dates/DateTime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

std::string U8(const CString& text)
{
    return text.ToUtf8();
}

TEST(TextFormatTest, ByteSizesChooseUnitAndDecimals)
{
    struct Case {
        const char* function;
        CString text;
        const char* expected;
    };
    const Case cases[] = {
        {"Text 1536", FormatByteSizeText(1536), "1.5 KB"},
        {"Text 512", FormatByteSizeText(512), "512 B"},
        {"Text 150 KiB", FormatByteSizeText(150 * 1024), "150 KB"},
        {"Text 0", FormatByteSizeText(0), "0 B"},
        {"Text 3 GiB", FormatByteSizeText(3ULL << 30), "3.0 GB"},
        {"Text 5 PiB stays in TB", FormatByteSizeText(5ULL << 50), "5120 TB"},
        {"Compact 2048", FormatByteSizeCompact(2048, false), "2 KB"},
        {"Compact 2048 forced", FormatByteSizeCompact(2048, true), "2.0 KB"},
        {"Compact 1536", FormatByteSizeCompact(1536, false), "1.5 KB"},
        {"Compact 0", FormatByteSizeCompact(0, true), "0"},
        {"Compact 200 B", FormatByteSizeCompact(200, true), "200 B"},
        {"Rounded 1536", FormatByteSizeRounded(1536, false), "1.5 KB"},
        {"Rounded 1536 no decimals", FormatByteSizeRounded(1536, true), "2 KB"},
        {"Unit 0 without flag", FormatSizeWithUnit(0, 0, 0.0, 0, false), "0"},
        {"Unit 0 with flag", FormatSizeWithUnit(0, 0, 0.0, 0, true), "0 B"},
        {"Unit index past TB", FormatSizeWithUnit(1, 0, 7.0, 9, true), "7 TB"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(U8(c.text), c.expected) << c.function;
}

TEST(TextFormatTest, HexTextBothWays)
{
    const BYTE bytes[] = {0x00, 0x0A, 0xFF, 0x7B};
    EXPECT_EQ(U8(BytesToHex(bytes, 4)), "000aff7b");
    EXPECT_EQ(U8(BytesToHex(bytes, 0)), "");

    struct Case {
        const char16_t* hex;
        UINT consumed;
        std::string bytes;
    };
    const Case cases[] = {
        {u"0aZZ11", 2, "\x0a"},
        {u"abc", 2, "\xab"},
        {u"DEADbeef", 8, "\xde\xad\xbe\xef"},
        {u"0g", 0, ""},
        {u"", 0, ""},
    };
    for (const Case& c : cases) {
        CBuffer out;
        EXPECT_EQ(HexToBytes(c.hex, out), c.consumed);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.GetData()), out.GetSize()), c.bytes);
    }

    BYTE value = 0;
    EXPECT_TRUE(HexDigitValue(u'F', value));
    EXPECT_EQ(value, 15);
    EXPECT_FALSE(HexDigitValue(u'g', value));
}

TEST(TextFormatTest, Utf16CodePoints)
{
    struct DecodeCase {
        std::u16string text;
        UINT codePoint;
        int units;
    };
    const DecodeCase decodeCases[] = {
        {u"A", u'A', 1},
        {u"\U0001F600", 0x1F600, 2},
        {std::u16string(1, char16_t(0xD83D)), u'?', 1},            // a high surrogate alone
        {std::u16string(1, char16_t(0xDE00)) + u"x", u'?', 1},     // a low surrogate first
        {std::u16string(1, char16_t(0xD83D)) + u"x", u'?', 1},     // high surrogate then a letter
    };
    for (const DecodeCase& c : decodeCases) {
        int units = -1;
        EXPECT_EQ(DecodeUtf16(c.text.c_str(), units), c.codePoint);
        EXPECT_EQ(units, c.units);
    }
    int units = -1;
    EXPECT_EQ(DecodeUtf16(nullptr, units), 0u);
    EXPECT_EQ(units, 0);

    char16_t pair[2] = {1, 1};
    EXPECT_EQ(EncodeUtf16(0x1F600, pair), 2);
    EXPECT_EQ(pair[0], 0xD83D);
    EXPECT_EQ(pair[1], 0xDE00);
    EXPECT_EQ(EncodeUtf16(u'é', pair), 1);
    EXPECT_EQ(pair[0], u'é');
    EXPECT_EQ(pair[1], 0);
    EXPECT_EQ(EncodeUtf16(0x110000, pair), 1);
    EXPECT_EQ(pair[0], u'?');
    EXPECT_EQ(EncodeUtf16(u'a', nullptr), 0);
}

TEST(TextFormatTest, EastAsianRanges)
{
    for (UINT cp : {0x1100u, 0x11FFu, 0x4E2Du, 0xAC00u, 0xFF61u, 0x20000u, 0x2FA1Fu})
        EXPECT_TRUE(IsEastAsianCodePoint(cp)) << std::hex << cp;
    for (UINT cp : {0x10FFu, 0x1200u, 0x31C0u, 0xA980u, 0xFFDDu, 0x1F600u, 0x2A6E0u, 0x2FA20u})
        EXPECT_FALSE(IsEastAsianCodePoint(cp)) << std::hex << cp;

    EXPECT_TRUE(ContainsEastAsianText(u"note 中文"));
    EXPECT_TRUE(ContainsEastAsianText(u"\U00020001"));
    EXPECT_FALSE(ContainsEastAsianText(u"plain text \U0001F600"));
    EXPECT_FALSE(ContainsEastAsianText(nullptr));
}

TEST(TextFormatTest, CompactTimestamps)
{
    CDateTime fields;
    fields.Set(2024, 2, 29, 13, 5, 9, DayOfWeek(2024, 2, 29));
    double date = 0;
    ASSERT_TRUE(fields.ToDate(date));
    EXPECT_EQ(U8(FormatCompactTimestamp(date, true)), "20240229T130509Z");
    EXPECT_EQ(U8(FormatCompactTimestamp(date, false)), "20240229T130509");

    EXPECT_DOUBLE_EQ(ParseCompactTimestamp(u"20240229T130509Z"), date);
    EXPECT_DOUBLE_EQ(ParseCompactTimestamp(u"20240229T130509"), date);

    for (const char16_t* bad : {u"20240230T000000Z", u"20241301T000000Z", u"20240101T240000Z", u"20240101 000000Z",
                                u"20240101T0000", u"", u"+2024101T000000"}) {
        double parsed = 1;
        EXPECT_FALSE(ParseCompactTimestampInto(bad, parsed)) << U8(bad);
        EXPECT_EQ(parsed, 0);
        EXPECT_EQ(ParseCompactTimestamp(bad), 0);
    }
}

TEST(TextFormatTest, WinInetErrorNames)
{
    EXPECT_EQ(U8(GetWinInetErrorName(0)), "SUCCESS");
    EXPECT_EQ(U8(GetWinInetErrorName(12001)), "INTERNET_OUT_OF_HANDLES");
    EXPECT_EQ(U8(GetWinInetErrorName(12007)), "INTERNET_NAME_NOT_RESOLVED");
    EXPECT_EQ(U8(GetWinInetErrorName(12029)), "INTERNET_CANNOT_CONNECT");
    EXPECT_EQ(U8(GetWinInetErrorName(12057)), "INTERNET_SEC_CERT_REV_FAILED");
    EXPECT_EQ(U8(GetWinInetErrorName(12150)), "HTTP_HEADER_NOT_FOUND");
    EXPECT_EQ(U8(GetWinInetErrorName(12157)), "INTERNET_SECURITY_CHANNEL_ERROR");
    EXPECT_EQ(U8(GetWinInetErrorName(12175)), "INTERNET_DECODING_FAILED");

    // Codes outside the table: the system's message, else the digits.
    for (DWORD code : {12035u, 12051u, 12176u, 2u}) {
        const std::string name = U8(GetWinInetErrorName(code));
        EXPECT_FALSE(name.empty()) << code;
        EXPECT_EQ(name.find("INTERNET_"), std::string::npos) << code;
    }
    EXPECT_EQ(U8(GetWinInetErrorName(987654)), "987654");
}

TEST(TextFormatTest, GroupedNumbersFollowTheUserLocale)
{
    struct Case {
        const char* locale;
        const char* expected;
    };
    const Case cases[] = {
        {"en_IN.UTF-8", "12,34,567"},  // grouping 3;2;0
        {"en_US.UTF-8", "1,234,567"},
        {"de_DE.UTF-8", "1.234.567"},
        {"C", "1,234,567"},            // no locale: the defaults of en-US
    };
    for (const Case& c : cases) {
        ::setenv("LC_ALL", c.locale, 1);
        EXPECT_EQ(U8(FormatGroupedNumber(1234567)), c.expected) << c.locale;
    }
    ::setenv("LC_ALL", "en_US.UTF-8", 1);
    EXPECT_EQ(U8(FormatGroupedNumber(999)), "999");
    EXPECT_EQ(U8(FormatGroupedNumber(0)), "0");
    ::unsetenv("LC_ALL");
}

TEST(TextFormatTest, StringsGuidsAndUtf8)
{
    EXPECT_EQ(U8(FormatString(u"%s=%u", u"count", 42u)), "count=42");
    constexpr GUID guid = {0x30725979, 0xE04B, 0x4551, {0xAD, 0x1F, 0xEB, 0x36, 0xE0, 0x1E, 0xC0, 0x92}};
    EXPECT_EQ(U8(FormatGuid(guid)), "{30725979-E04B-4551-AD1F-EB36E01EC092}");
    EXPECT_EQ(U8(FormatGuid(guid, true)), "30725979-E04B-4551-AD1F-EB36E01EC092");
    EXPECT_EQ(U8(Utf8StringToCString("Zürich")), "Zürich");
    EXPECT_EQ(U8(Utf8StringToCString(std::string("a\xC0" "b"))), "a\xEF\xBF\xBD" "b");
    EXPECT_TRUE(Utf8StringToCString("").IsEmpty());
}

}  // namespace
