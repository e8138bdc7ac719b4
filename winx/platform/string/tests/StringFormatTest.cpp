#include "platform/String.h"
#include "platform/Unicode.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

using winx::FormatNarrowArgs;
using winx::FormatWideArgs;

namespace {

struct WideCase {
    std::u16string format;
    std::u16string expected;
    std::u16string actual;
};

template <class... Args>
WideCase Row(const char16_t* format, const char16_t* expected, const Args&... args)
{
    return {format, expected, FormatWideArgs(format, args...)};
}

void ExpectRows(const std::vector<WideCase>& rows)
{
    for (const WideCase& row : rows)
        EXPECT_EQ(winx::Utf16ToUtf8(row.actual), winx::Utf16ToUtf8(row.expected))
            << "format: " << winx::Utf16ToUtf8(row.format);
}

int Into(char16_t* dest, size_t room, const char16_t* format, ...)
{
    va_list args;
    va_start(args, format);
    const int result = winx::FormatWideInto(dest, room, format, args);
    va_end(args);
    return result;
}

std::u16string FormatTwice(const char16_t* format, ...)
{
    va_list args;
    va_start(args, format);
    std::u16string first = winx::FormatWide(format, args);
    std::u16string second = winx::FormatWide(format, args);
    va_end(args);
    return first + u"|" + second;
}

}  // namespace

TEST(StringFormatTest, Integers)
{
    const LONG negative = -7;
    const DWORD big = 4000000000u;
    const std::int64_t large = 1234567890123LL;
    const std::size_t size = 18446744073709551615ull;
    ExpectRows({
        Row(u"%d|%i", u"42|-42", 42, -42),
        Row(u"[%5d][%-5d][%05d]", u"[   42][42   ][00042]", 42, 42, 42),
        Row(u"[%+d][% d][%+d][%05d]", u"[+5][ 5][-5][-0005]", 5, 5, -5, -5),
        Row(u"[%.3d][%8.3d][%08.3d][%.0d]", u"[007][     007][     007][]", 7, 7, 7, 0),
        Row(u"%u %x %X %o", u"4294967295 ff FF 17", -1, 255, 255, 15),
        Row(u"%#x %#X %#o %#x %#o", u"0xff 0XFF 017 0 0", 255, 255, 15, 0, 0),
        Row(u"%ld %lu %lx", u"-7 4000000000 ee6b2800", negative, big, big),
        Row(u"%hd %hu %hx %hhd %hhu", u"4464 65535 ffff -1 255", 70000, -1, -1, 255, -1),
        Row(u"%I64d %lld %llu", u"1234567890123 -1234567890123 18446744073709551615", large, -large, ~0ull),
        Row(u"%I64x %I64X %llx", u"11f71fb04cb 11F71FB04CB ffffffffffffffff", large, large, ~0ull),
        Row(u"%Id %Iu %Ix %zu", u"-3 18446744073709551615 ffffffffffffffff 18446744073709551615",
            std::intptr_t{-3}, size, size, size),
        Row(u"%I32d %I32u", u"-1 4294967295", -1, -1),
        Row(u"%d %I64d", u"-2147483648 -9223372036854775808", INT_MIN, std::numeric_limits<std::int64_t>::min()),
        Row(u"[%*d][%-*d][%*d][%.*d][%0*d]", u"[   1][2   ][3   ][0004][00005]", 4, 1, 4, 2, -4, 3, 4, 4, 5, 5),
    });
}

TEST(StringFormatTest, FloatingPointInTheCLocale)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    ExpectRows({
        Row(u"%f %.2f %.0f %.0f", u"1.500000 2.67 2 3", 1.5, 2.675, 2.5, 2.51),
        Row(u"%e %.2E %.0e", u"1.234500e+03 1.23E+03 1e+00", 1234.5, 1234.5, 1.0),
        Row(u"%g %g %g %g %g", u"0.0001 1e-05 1.23457e+08 100000 1e+06", 0.0001, 0.00001, 123456789.0, 100000.0,
            1000000.0),
        Row(u"%g %.3g %G %.0g", u"0.5 3.14 1E-10 2", 0.5, 3.14159, 1e-10, 2.0),
        Row(u"%#g %#.0f %#.0e", u"1.00000 3. 3.e+00", 1.0, 3.0, 3.0),
        Row(u"[%08.3f][%-8.1f][%+.1f][% .1f]", u"[-003.142][2.5     ][+2.5][ 2.5]", -3.14159, 2.5, 2.5, 2.5),
        Row(u"%f %F %5f %05f %f", u"inf INF  -inf   inf nan", inf, inf, -inf, inf, nan),
        Row(u"%a %A %.2a", u"0x1p+0 0X1.8P+1 0x1.00p+0", 1.0, 3.0, 1.0),
        Row(u"%Lf %lf", u"1.000000 2.000000", 1.0, 2.0),
        Row(u"%f", u"-0.000000", -0.0),
        Row(u"%.1f", u"1.2", 1.25f),
    });
}

TEST(StringFormatTest, StringsAndCharactersInAWideFormat)
{
    const char16_t unterminated[3] = {u'a', u'b', u'c'};
    const char16_t* nullWide = nullptr;
    const char* nullNarrow = nullptr;
    const CString text(u"text");
    ExpectRows({
        Row(u"%s %ls %ws", u"one two three", u"one", u"two", u"three"),
        Row(u"%S %hs", u"caf\u00E9 \u20AC", "caf\xC3\xA9", "\xE2\x82\xAC"),
        Row(u"%s %S", u"(null) (null)", nullWide, nullNarrow),
        Row(u"[%6s][%-6s][%.2s][%06s]", u"[  text][text  ][te][00text]", text, text, text, text),
        Row(u"[%.3s]", u"[abc]", unterminated),
        Row(u"[%.1s][%.2s]", u"[][\U0001F600]", u"\U0001F600", u"\U0001F600"),
        Row(u"[%.2S][%.3S]", u"[a][a\u00E9]", "a\xC3\xA9", "a\xC3\xA9"),
        Row(u"%c%c%lc%wc", u"A\u00E9\u4E2Dz", u'A', u'\u00E9', u'\u4E2D', u'z'),
        Row(u"%C%hc%C", u"xy\uFFFD", 'x', 'y', '\xC3'),
        Row(u"[%3c][%-3c]", u"[  a][a  ]", u'a', u'a'),
    });
}

TEST(StringFormatTest, NarrowFormatsSeeTheConventionsFromTheNarrowSide)
{
    EXPECT_EQ(FormatNarrowArgs("%s|%hs|%S|%ls|%ws", "a\xC3\xA9", "b", u"\u00E9", u"\U0001F600", u"w"),
              "a\xC3\xA9|b|\xC3\xA9|\xF0\x9F\x98\x80|w");
    EXPECT_EQ(FormatNarrowArgs("%c%hc%C%lc", 'a', 'b', u'\u00E9', static_cast<char16_t>(0xD800)), "ab\xC3\xA9\xEF\xBF\xBD");
    EXPECT_EQ(FormatNarrowArgs("%5.1f|%-4d|%I64u|%x", 2.25, 7, 1ull << 40, 0xbeefu), "  2.2|7   |1099511627776|beef");
    EXPECT_EQ(FormatNarrowArgs("[%.2s]", "\xE2\x82\xAC"), "[]");
    EXPECT_EQ(FormatNarrowArgs(nullptr), "");
}

TEST(StringFormatTest, PointersArePaddedUpperCaseHex)
{
    ExpectRows({
        Row(u"%p", u"00000000DEADBEEF", reinterpret_cast<void*>(0xdeadbeef)),
        Row(u"%p", u"0000000000000000", nullptr),
        Row(u"[%-18p]", u"[0000000000000010  ]", reinterpret_cast<void*>(16)),
    });
}

TEST(StringFormatTest, OddDirectivesAreCopiedAndCountWritingIsRefused)
{
    int count = 7;
    ExpectRows({
        Row(u"100%%", u"100%"),
        Row(u"%y|%-5y|%l", u"%y|%-5y|%l"),
        Row(u"abc%", u"abc%"),
        Row(u"%5", u"%5"),
        Row(u"%\u00E9", u"%\u00E9"),
        // %n takes no argument: the 5 goes to %d.
        Row(u"a%nb%d", u"ab5", 5),
        Row(u"x%hn%lln%d", u"x9", 9),
        Row(u"%2000000d|%.2000000f|%d", u"%2000000d|%.2000000f|3", 1, 2.5, 3),
        Row(u"[%.*s]", u"[ab]", 2000000, u"ab"),
    });
    EXPECT_EQ(FormatWideArgs(u"x%n", &count), u"x");
    EXPECT_EQ(count, 7);
}

// A field too wide to build is copied as text, but its argument is still
// taken: the directives after it must read their own arguments, or a %s
// would take a number for a pointer.
TEST(StringFormatTest, ARefusedFieldStillTakesItsArgument)
{
    ExpectRows({
        Row(u"%2000000d|%d", u"%2000000d|4", 3, 4),
        Row(u"[%*s][%s]", u"[%*s][b]", 2000000, u"a", u"b"),
        Row(u"%.2000000f|%d", u"%.2000000f|4", 2.5, 4),
        Row(u"%*d|%s", u"%*d|name", 2000000, 5, u"name"),
    });
    // Taken into nothing, a string is still read no further than its precision.
    const char16_t unterminated[3] = {u'a', u'b', u'c'};
    EXPECT_EQ(FormatWideArgs(u"%2000000.3s|%d", unterminated, 7), u"%2000000.3s|7");
}

TEST(StringFormatTest, FormatWideIntoKeepsTheLegacyContract)
{
    char16_t dest[8];
    std::fill(std::begin(dest), std::end(dest), u'#');

    EXPECT_EQ(Into(dest, 8, u"%d-%s", 12, u"ab"), 5);  // fits with its terminator
    EXPECT_EQ(std::u16string(dest), u"12-ab");

    std::fill(std::begin(dest), std::end(dest), u'#');
    EXPECT_EQ(Into(dest, 5, u"%d-%s", 12, u"ab"), 5);  // fits exactly: no terminator
    EXPECT_EQ(std::u16string(dest, 6), u"12-ab#");

    std::fill(std::begin(dest), std::end(dest), u'#');
    EXPECT_EQ(Into(dest, 4, u"%d-%s", 12, u"ab"), -1);  // too long: the part that fits
    EXPECT_EQ(std::u16string(dest, 5), u"12-a#");

    EXPECT_EQ(Into(dest, 0, u"x"), -1);
    EXPECT_EQ(Into(dest, 0, u""), 0);
    EXPECT_EQ(Into(nullptr, 0, u""), 0);
    EXPECT_EQ(Into(dest, 8, nullptr), -1);
    EXPECT_EQ(Into(nullptr, 8, u"x"), -1);
}

TEST(StringFormatTest, TheCallersArgumentListStaysUsable)
{
    EXPECT_EQ(FormatTwice(u"%d %s", 3, u"x"), u"3 x|3 x");
}

TEST(StringFormatTest, CStringFormatTakesCStringArguments)
{
    const CString name(u"Caf\u00E9");
    CString text;
    text.Format(u"%s has %d notes", name, 3);
    EXPECT_EQ(text, u"Caf\u00E9 has 3 notes");
    text.AppendFormat(u" (%.1f%%)", 12.5);
    EXPECT_EQ(text, u"Caf\u00E9 has 3 notes (12.5%)");
}
