#include "platform/Locale.h"

#include "platform/Error.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

std::string U8(std::u16string_view text)
{
    return CString(text).ToUtf8();
}

class LocaleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LC_NUMERIC", "LANG"})
            ::unsetenv(name);
    }
    void TearDown() override { SetUp(); }
};

std::string Formatted(const char16_t* value, UINT digits, UINT leadingZero, UINT grouping, UINT negativeOrder)
{
    char16_t decimal[] = u".";
    char16_t thousand[] = u",";
    const NUMBERFMTW format{digits, leadingZero, grouping, decimal, thousand, negativeOrder};
    char16_t out[64] = {};
    if (GetNumberFormatW(LOCALE_USER_DEFAULT, 0, value, &format, out, 64) == 0)
        return "<error " + std::to_string(GetLastError()) + ">";
    return U8(out);
}

TEST_F(LocaleTest, NumberFormatLayouts)
{
    struct Case {
        const char16_t* value;
        UINT digits, leadingZero, grouping, negativeOrder;
        const char* expected;
    };
    const Case cases[] = {
        {u"1234567", 0, 0, 3, 0, "1,234,567"},
        {u"1234567", 0, 0, 32, 0, "12,34,567"},
        {u"1234567", 0, 0, 30, 0, "1234,567"},
        {u"1234567", 0, 0, 0, 0, "1234567"},
        {u"123", 0, 0, 3, 0, "123"},
        {u"0", 0, 0, 3, 0, "0"},
        {u"1234.5", 2, 1, 3, 1, "1,234.50"},
        {u"0.125", 2, 1, 3, 1, "0.13"},   // half away from zero
        {u"0.125", 2, 0, 3, 1, ".13"},
        {u"999.995", 2, 1, 3, 1, "1,000.00"},
        {u"-5.5", 0, 1, 3, 1, "-6"},
        {u"-1.1", 1, 1, 3, 0, "(1.1)"},
        {u"-1.1", 1, 1, 3, 2, "- 1.1"},
        {u"-1.1", 1, 1, 3, 3, "1.1-"},
        {u"-1.1", 1, 1, 3, 4, "1.1 -"},
        {u"-0.001", 2, 1, 3, 1, "0.00"},
        {u"007", 0, 1, 3, 1, "7"},
        {u"12a", 0, 1, 3, 1, "<error 87>"},
        {u"1.2.3", 0, 1, 3, 1, "<error 87>"},
        {u"-", 0, 1, 3, 1, "<error 87>"},
        {u"1", 0, 1, 3, 5, "<error 87>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Formatted(c.value, c.digits, c.leadingZero, c.grouping, c.negativeOrder), c.expected)
            << U8(c.value);
}

TEST_F(LocaleTest, NumberFormatOfTheLocaleAndBufferContract)
{
    ::setenv("LC_NUMERIC", "de_DE.UTF-8", 1);
    ::setenv("LANG", "en_US.UTF-8", 1);
    const int needed = GetNumberFormatW(LOCALE_USER_DEFAULT, 0, u"1234567.891", nullptr, nullptr, 0);
    ASSERT_EQ(needed, 13);  // "1.234.567,89" and its terminator
    char16_t out[13] = {};
    ASSERT_EQ(GetNumberFormatW(LOCALE_USER_DEFAULT, 0, u"1234567.891", nullptr, out, needed), needed);
    EXPECT_EQ(U8(out), "1.234.567,89");
    EXPECT_EQ(GetNumberFormatW(LOCALE_USER_DEFAULT, 0, u"1234567.891", nullptr, out, needed - 1), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(GetNumberFormatW(LOCALE_USER_DEFAULT, 0x10, u"1", nullptr, out, 13), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_FLAGS);
}

TEST_F(LocaleTest, LocaleInformationOfIdentifiersAndDefaults)
{
    char16_t text[32] = {};
    ASSERT_EQ(GetLocaleInfoW(0x0807, LOCALE_SISO639LANGNAME, text, 32), 3);
    EXPECT_EQ(U8(text), "de");
    ASSERT_EQ(GetLocaleInfoW(0x0807, LOCALE_SISO3166CTRYNAME, text, 32), 3);
    EXPECT_EQ(U8(text), "CH");
    EXPECT_EQ(GetLocaleInfoW(0x0807, LOCALE_SISO639LANGNAME, text, 2), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(GetLocaleInfoW(LOCALE_CUSTOM_UNSPECIFIED, LOCALE_SNAME, text, 32), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    // Nothing set: the defaults of a fresh Windows, en-US.
    ASSERT_GT(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SGROUPING, text, 32), 0);
    EXPECT_EQ(U8(text), "3;0");
    ASSERT_GT(GetLocaleInfoW(LOCALE_SYSTEM_DEFAULT, LOCALE_SNAME, text, 32), 0);
    EXPECT_EQ(U8(text), "en-US");
    EXPECT_EQ(GetUserDefaultUILanguage(), 0x0409);

    ::setenv("LC_ALL", "fr_CA.ISO-8859-1", 1);
    EXPECT_EQ(GetUserDefaultUILanguage(), 0x0C0C);
    ASSERT_GT(GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SNAME, text, 32), 0);
    EXPECT_EQ(U8(text), "fr-CA");
}

TEST_F(LocaleTest, PreferredLanguagesBufferContract)
{
    ::setenv("LANG", "de_DE.UTF-8", 1);
    ::setenv("LANGUAGE", "de_AT:de", 1);
    ULONG count = 0;
    ULONG size = 0;
    ASSERT_TRUE(GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, nullptr, &size));
    EXPECT_EQ(count, 3u);
    const std::u16string expected(u"de-AT\0de\0de-DE\0\0", 16);
    ASSERT_EQ(size, expected.size());

    std::u16string buffer(size - 1, u'x');
    ULONG small = size - 1;
    EXPECT_FALSE(GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, buffer.data(), &small));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(small, size);

    buffer.assign(size, u'x');
    ASSERT_TRUE(GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, buffer.data(), &size));
    EXPECT_EQ(buffer, expected);
    EXPECT_FALSE(GetUserPreferredUILanguages(MUI_LANGUAGE_ID, &count, nullptr, &size));
}

TEST_F(LocaleTest, PosixValuesToTags)
{
    struct Case {
        const char* value;
        const char* tag;
    };
    const Case cases[] = {
        {"en_US.UTF-8", "en-US"}, {"de_CH", "de-CH"},   {"sr_RS@latin", "sr-RS"}, {"es_419.UTF-8", "es-419"},
        {"fil_PH", "fil-PH"},     {"C", ""},             {"C.UTF-8", ""},          {"POSIX", ""},
        {"en_USA", ""},           {"", ""},              {"e1_US", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(winx::LocaleTagFromPosix(c.value).ToUtf8(), c.tag) << c.value;
}

}  // namespace
