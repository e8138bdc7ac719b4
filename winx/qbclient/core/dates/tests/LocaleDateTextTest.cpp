#include "qbclient/core/dates/LocaleDateText.h"

#include "platform/Error.h"
#include "qbclient/core/dates/DateTime.h"

#include <gtest/gtest.h>

namespace {

SYSTEMTIME Time(WORD year, WORD month, WORD day, WORD hour = 0, WORD minute = 0, WORD second = 0)
{
    SYSTEMTIME time{};
    time.wYear = year;
    time.wMonth = month;
    time.wDay = day;
    time.wHour = hour;
    time.wMinute = minute;
    time.wSecond = second;
    return time;
}

TEST(LocaleDateTextTest, DatePicturesUseTheLocaleNames)
{
    const SYSTEMTIME time = Time(2024, 3, 5, 14, 7, 9);
    struct Case {
        DWORD flags;
        const char16_t* picture;
        const char16_t* expected;
    };
    const Case cases[] = {
        {0, nullptr, u"3/5/2024"},
        {DATE_SHORTDATE, nullptr, u"3/5/2024"},
        {DATE_LONGDATE, nullptr, u"Tuesday, March 5, 2024"},
        {DATE_YEARMONTH, nullptr, u"March 2024"},
        {0, u"dd.MM.yy", u"05.03.24"},
        {0, u"ddd d MMM y", u"Tue 5 Mar 24"},
        {0, u"yyyy-MM-dd", u"2024-03-05"},
        {0, u"'Day' d 'of' MMMM", u"Day 5 of March"},
        {0, u"d 'o''clock' ''", u"5 o'clock '"},
        {0, u"h:mm d", u"h:mm 5"},  // time letters are text in a date picture
        {0, u"g yyyy", u"A.D. 2024"},
    };
    for (const Case& c : cases) {
        CString out;
        EXPECT_TRUE(GetDateFormatText(time, out, c.flags, c.picture)) << c.flags;
        EXPECT_EQ(out, CString(c.expected));
    }
}

TEST(LocaleDateTextTest, TimePicturesAndTheirFlags)
{
    const SYSTEMTIME afternoon = Time(2024, 3, 5, 14, 7, 9);
    struct Case {
        SYSTEMTIME time;
        DWORD flags;
        const char16_t* picture;
        const char16_t* expected;
    };
    const Case cases[] = {
        {afternoon, 0, nullptr, u"2:07:09 PM"},
        {Time(2024, 3, 5, 0, 0, 0), 0, nullptr, u"12:00:00 AM"},
        {Time(2024, 3, 5, 12, 30, 0), 0, nullptr, u"12:30:00 PM"},
        {afternoon, TIME_NOSECONDS, nullptr, u"2:07 PM"},
        {afternoon, TIME_NOMINUTESORSECONDS, nullptr, u"2 PM"},
        {afternoon, TIME_NOTIMEMARKER, nullptr, u"2:07:09"},
        {afternoon, TIME_FORCE24HOURFORMAT | TIME_NOTIMEMARKER, nullptr, u"14:07:09"},
        {afternoon, 0, u"HH:mm:ss", u"14:07:09"},
        {afternoon, 0, u"hh 'h' t", u"02 h P"},
        {afternoon, TIME_NOSECONDS, u"H:mm:ss", u"14:07"},
        {afternoon, TIME_NOTIMEMARKER, u"tt h:mm", u"2:07"},
    };
    for (const Case& c : cases) {
        CString out;
        EXPECT_TRUE(GetTimeFormatText(c.time, out, c.flags, c.picture)) << c.flags;
        EXPECT_EQ(out, CString(c.expected));
    }
}

TEST(LocaleDateTextTest, InvalidFieldsAndFlagsFail)
{
    CString out;
    EXPECT_FALSE(GetDateFormatText(Time(2023, 2, 29), out, 0, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(GetDateFormatText(Time(2024, 3, 5), out, DATE_LONGDATE, u"d"));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_FLAGS);
    EXPECT_FALSE(GetTimeFormatText(Time(2024, 3, 5, 24, 0, 0), out, 0, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(LocaleDateTextTest, LongTextsGrowTheRoomGuess)
{
    CString out;
    const CString picture = CString(u"dddd, MMMM d, yyyy ") + CString(u'x', 300);
    ASSERT_TRUE(GetDateFormatText(Time(2024, 9, 25), out, 0, picture));
    EXPECT_EQ(out, CString(u"Wednesday, September 25, 2024 ") + CString(u'x', 300));
}

TEST(LocaleDateTextTest, DayNumbersInTheLocale)
{
    double date = 0;
    ASSERT_TRUE(ParseDateText(u"2024/03/05 14:07:09", date));
    CString out;
    EXPECT_TRUE(FormatLocaleDate(date, out, DATE_LONGDATE, nullptr));
    EXPECT_EQ(out, CString(u"Tuesday, March 5, 2024"));
    EXPECT_TRUE(FormatLocaleTime(date, out, TIME_NOSECONDS, nullptr));
    EXPECT_EQ(out, CString(u"2:07 PM"));
    EXPECT_FALSE(FormatLocaleDate(0, out, 0, nullptr));
    EXPECT_FALSE(FormatLocaleTime(0, out, 0, nullptr));

    CString joined(u"At ");
    EXPECT_TRUE(FormatDateTime(date, joined, 0, 0));
    EXPECT_EQ(joined, CString(u"At 3/5/2024 2:07:09 PM"));
    CString untouched(u"At ");
    EXPECT_FALSE(FormatDateTime(0, untouched, 0, 0));
    EXPECT_FALSE(FormatDateTime(date, untouched, DATE_SHORTDATE | DATE_LONGDATE, 0));
    EXPECT_EQ(untouched, CString(u"At "));

    // Half a second before midnight is midnight of the next day, which the
    // locale formatters can show.
    CString lateText;
    EXPECT_TRUE(FormatDateTime(739311 - 0.2 / 86400, lateText, 0, 0));
    EXPECT_EQ(lateText, CString(u"3/1/2025 12:00:00 AM"));
}

TEST(LocaleDateTextTest, ShortDateWithoutYear)
{
    double date = 0;
    ASSERT_TRUE(ParseDateText(u"2024/11/23", date));
    CString out;
    EXPECT_TRUE(FormatShortDateWithoutYear(date, out));
    EXPECT_EQ(out, CString(u"11/23"));
    EXPECT_FALSE(FormatShortDateWithoutYear(0, out));
}

}  // namespace
