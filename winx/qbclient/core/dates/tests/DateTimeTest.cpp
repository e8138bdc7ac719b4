#include "qbclient/core/dates/DateTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>

namespace {

// The process's time zone for one test (each test runs in its own process).
void UseTimeZone(const char* tz)
{
    setenv("TZ", tz, 1);
    tzset();
}

CDateTime Fields(double date)
{
    CDateTime fields;
    fields.FromDate(date);
    return fields;
}

CString Text(double date)
{
    CString text;
    FormatDateText(date, text);
    return text;
}

TEST(DateTimeTest, DayNumbersGiveCalendarFields)
{
    struct Case {
        double date;
        const char16_t* text;
        INT dayOfWeek;
    };
    const Case cases[] = {
        {1, u"0001/01/01 00:00:00", 1},           // a Monday
        {719163.5, u"1970/01/01 12:00:00", 4},    // a Thursday
        {730120, u"2000/01/01 00:00:00", 6},
        {730179, u"2000/02/29 00:00:00", 2},
        {730485, u"2000/12/31 00:00:00", 0},
        {730486.75, u"2001/01/01 18:00:00", 1},
        {739311 + 13.0 / 24 + 45.0 / 1440, u"2025/03/01 13:45:00", 6},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Text(c.date), CString(c.text)) << c.date;
        EXPECT_EQ(Fields(c.date).dayOfWeek, c.dayOfWeek) << c.date;
    }
}

TEST(DateTimeTest, EveryDayRoundTripsThroughItsFields)
{
    // Across leap and century years on both sides of the epochs that matter.
    for (double day = 1; day < 1000000; day += 97) {
        double back = 0;
        ASSERT_TRUE(Fields(day).ToDate(back)) << day;
        ASSERT_EQ(back, day);
    }
    for (double day = 693500; day < 694500; ++day) {  // 1900 and 1901, day by day
        double back = 0;
        ASSERT_TRUE(Fields(day).ToDate(back));
        ASSERT_EQ(back, day);
    }
}

TEST(DateTimeTest, TimesRoundToTheNearestSecondAndMidnightMovesToTheNextDay)
{
    EXPECT_EQ(Text(730120 + 0.4 / 86400), CString(u"2000/01/01 00:00:00"));
    EXPECT_EQ(Text(730120 + 10.6 / 86400), CString(u"2000/01/01 00:00:11"));
    EXPECT_EQ(Text(730120 + 59.6 / 86400), CString(u"2000/01/01 00:01:00"));
    // Within half a second of midnight: the next day at 00:00:00, not "24:00:00"
    // of the same day, so every text and locale formatter gets a real time.
    const CDateTime carried = Fields(730120 - 0.2 / 86400);
    EXPECT_EQ(Text(730120 - 0.2 / 86400), CString(u"2000/01/01 00:00:00"));
    EXPECT_EQ(carried.dayOfWeek, 6);
    EXPECT_EQ(Text(730179 + 1 - 0.4 / 86400), CString(u"2000/03/01 00:00:00"));
    EXPECT_EQ(Text(730120 - 0.6 / 86400), CString(u"1999/12/31 23:59:59"));
}

TEST(DateTimeTest, ToDateChecksTheCalendarOnly)
{
    CDateTime fields;
    double date = 1;
    fields.Set(2023, 2, 29, 0, 0, 0, 0);
    EXPECT_FALSE(fields.ToDate(date));
    EXPECT_EQ(date, 0);
    fields.Set(2024, 2, 29, 0, 0, 0, 0);
    EXPECT_TRUE(fields.ToDate(date));
    EXPECT_EQ(Text(date), CString(u"2024/02/29 00:00:00"));
    fields.Set(2024, 13, 1, 0, 0, 0, 0);
    EXPECT_FALSE(fields.ToDate(date));
    fields.Set(2024, 4, 31, 0, 0, 0, 0);
    EXPECT_FALSE(fields.ToDate(date));
    fields.Set(1900, 2, 29, 0, 0, 0, 0);  // not a leap year
    EXPECT_FALSE(fields.ToDate(date));
    // Hours, minutes and seconds beyond their ranges add up as seconds.
    fields.Set(2024, 2, 28, 25, 61, 70, 0);
    EXPECT_TRUE(fields.ToDate(date));
    EXPECT_EQ(Text(date), CString(u"2024/02/29 02:02:10"));
}

TEST(DateTimeTest, GarbageDayNumbersClearTheFields)
{
    for (double garbage : {1e300, -1e300, std::nan("")}) {
        const CDateTime fields = Fields(garbage);
        EXPECT_EQ(fields.year, 0);
        EXPECT_EQ(fields.month, 0);
    }
}

TEST(DateTimeTest, ParseDateTextAcceptsTheProgramsForms)
{
    struct Case {
        const char16_t* text;
        const char16_t* expected;  // null: rejected
    };
    const Case cases[] = {
        {u"2024/03/01", u"2024/03/01 00:00:00"},
        {u" \t2024/03/01 13:45:00", u"2024/03/01 13:45:00"},
        {u"2024-03-01", u"2024/03/01 00:00:00"},
        {u"2024-03-01T13:45:00Z", u"2024/03/01 13:45:00"},
        {u"2024-03-01T13:45:00.123+02:00", u"2024/03/01 11:45:00"},
        {u"2024-03-01T08:15:00-05:30", u"2024/03/01 13:45:00"},
        {u"2024-03-01T13:45:00-00:30", u"2024/03/01 14:15:00"},
        {u"2024-03-01T00:15:00+01:00", u"2024/02/29 23:15:00"},
        {u"2024-03-01T13:45:00Zjunk", u"2024/03/01 13:45:00"},
        {u"2024/3/1", nullptr},
        {u"2024-03-01 13:45:00", nullptr},
        {u"2024-03-01T13:45", nullptr},
        {u"2024-03-01T13:45:00", nullptr},
        {u"2024-03-01t13:45:00z", nullptr},
        {u"2024-03-01T13:45:00+0200", nullptr},
        {u"2023-02-29", nullptr},
        {u"2024/02/30 10:00:00", nullptr},
        {u"", nullptr},
        {u"yesterday", nullptr},
    };
    for (const Case& c : cases) {
        double date = 123;
        const bool parsed = ParseDateText(c.text, date);
        EXPECT_EQ(parsed, c.expected != nullptr) << CString(c.text).ToUtf8();
        if (c.expected)
            EXPECT_EQ(Text(date), CString(c.expected)) << CString(c.text).ToUtf8();
        else
            EXPECT_EQ(date, 0);
    }
    double date = 1;
    EXPECT_FALSE(ParseDateText(nullptr, date));
}

TEST(DateTimeTest, FixedTextsOfADayNumber)
{
    const double date = 739311 + (13 * 3600 + 5 * 60 + 9) / 86400.0;
    CString dotted;
    EXPECT_TRUE(FormatDateDotted(date, dotted));
    EXPECT_EQ(dotted, CString(u"2025.03.01"));

    char16_t buffer[20];
    EXPECT_TRUE(FormatDateTextInto(date, buffer, 20));
    EXPECT_EQ(CString(buffer), CString(u"2025/03/01 13:05:09"));
    char16_t tooSmall[19];
    EXPECT_FALSE(FormatDateTextInto(date, tooSmall, 19));
}

TEST(DateTimeTest, UnixTimeReadsTheFieldsAsUtc)
{
    CDateTime fields;
    fields.Set(1970, 1, 1, 0, 0, 0, 4);
    std::int64_t seconds = -1;
    EXPECT_TRUE(fields.ToUnixTime(seconds));
    EXPECT_EQ(seconds, 0);
    fields.Set(2024, 3, 1, 13, 45, 0, 5);
    EXPECT_TRUE(fields.ToUnixTime(seconds));
    EXPECT_EQ(seconds, 1709300700);
    fields.Set(2024, 1, 32, 0, 0, 0, 0);  // normalised to 1 February
    EXPECT_TRUE(fields.ToUnixTime(seconds));
    EXPECT_EQ(seconds, 1706745600);
}

TEST(DateTimeTest, CurrentTimesComeFromTheClock)
{
    UseTimeZone("IST-5:30");
    winx::CManualClock clock(1000, 1709300700123);  // 2024-03-01 13:45:00.123 UTC
    winx::CClockOverride use(clock);

    EXPECT_EQ(GetCurrentUnixTimeMs(), 1709300700123u);
    EXPECT_EQ(Text(GetCurrentUtcDate()), CString(u"2024/03/01 13:45:00"));
    EXPECT_EQ(Text(GetCurrentLocalDate()), CString(u"2024/03/01 19:15:00"));

    CString text;
    EXPECT_EQ(FormatCurrentTime(text, FCT_DATE), CString(u"2024/03/01"));
    EXPECT_EQ(FormatCurrentTime(text, FCT_TIME), CString(u"19:15"));
    EXPECT_EQ(FormatCurrentTime(text, FCT_DATE | FCT_TIME | FCT_SECONDS), CString(u"2024/03/01 19:15:00"));
    EXPECT_EQ(FormatCurrentTime(text, FCT_TIME | FCT_SECONDS | FCT_MILLISECONDS), CString(u"19:15:00.123"));
    EXPECT_EQ(FormatCurrentTime(text, FCT_TIME | FCT_MILLISECONDS), CString(u"19:15"));
}

TEST(DateTimeTest, LocalAndUtcDayNumbersConvertThroughTheZone)
{
    UseTimeZone("EST5EDT,M3.2.0,M11.1.0");
    double winter = 0, summer = 0;
    ASSERT_TRUE(ParseDateText(u"2024/01/15 12:00:00", winter));
    ASSERT_TRUE(ParseDateText(u"2024/07/15 12:00:00", summer));
    EXPECT_EQ(Text(LocalDateToUtc(winter)), CString(u"2024/01/15 17:00:00"));
    EXPECT_EQ(Text(LocalDateToUtc(summer)), CString(u"2024/07/15 16:00:00"));
    EXPECT_EQ(Text(UtcDateToLocal(winter)), CString(u"2024/01/15 07:00:00"));
    EXPECT_EQ(LocalDateToUtc(0), 0);
    EXPECT_EQ(UtcDateToLocal(0), 0);
}

TEST(DateTimeTest, UtcOffsetKeepsItsSignUnderAnHour)
{
    winx::CManualClock clock(1000, 1709300700000);
    winx::CClockOverride use(clock);
    struct Case {
        const char* tz;
        const char16_t* expected;
    };
    const Case cases[] = {
        {"CST-8", u"(UTC+8:00)"},
        {"XST5:30", u"(UTC-5:30)"},
        {"XST0:30", u"(UTC-0:30)"},
        {"XST-0:45", u"(UTC+0:45)"},
        {"UTC0", u"(UTC+0:00)"},
        {"XST-13", u"(UTC+13:00)"},
        {"XST10", u"(UTC-10:00)"},
    };
    for (const Case& c : cases) {
        UseTimeZone(c.tz);
        CString text;
        EXPECT_EQ(FormatUtcOffset(text), CString(c.expected)) << c.tz;
    }
}

}  // namespace
