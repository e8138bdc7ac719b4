// Date values of the search language: the absolute form and its validity,
// and relative dates on the local calendar on both sides of UTC, with the
// clock fixed at 2026-03-05 02:00 UTC (Thursday in Tokyo, still Wednesday
// in New York).

#include "qbclient/search/Search.h"
#include "qbclient/search/SearchDates.h"
#include "qbclient/search/SearchKeywords.h"

#include "qbclient/core/dates/DateTime.h"
#include "testing/TimeZoneScope.h"

#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace qbsearch;

constexpr std::int64_t kNowUnixMs = 1772676000000;  // 2026-03-05 02:00 UTC

double Day(int year, int month, int day, int hour = 0, int minute = 0)
{
    CDateTime fields;
    fields.Set(year, month, day, hour, minute, 0, 0);
    double date = 0;
    EXPECT_TRUE(fields.ToDate(date));
    return date;
}

SearchDateSpec Parsed(const char16_t* value)
{
    CSearch search(nullptr);
    CString query(u"created:");
    query += value;
    EXPECT_TRUE(search.Parse(query.GetString())) << query.ToUtf8();
    SearchDateSpec spec;
    EXPECT_EQ(search.m_terms.size(), 1u);
    if (!search.m_terms.empty()) {
        EXPECT_TRUE(search.m_terms.front()->GetDateSpec(spec));
    }
    return spec;
}

void ExpectSameInstant(double actual, double expected, const char* what)
{
    EXPECT_LT(std::fabs(actual - expected), 0.5 / 86400) << what << ": " << actual << " vs " << expected;
}

TEST(SearchDatesTest, AbsoluteDatesAndTheirValidity)
{
    struct Case {
        const char16_t* text;
        bool valid;
        double date;
        bool utc;
    };
    const Case cases[] = {
        {u"2015", true, Day(2015, 1, 1), false},
        {u"20153", true, Day(2015, 3, 1), false},
        {u"2015031", true, Day(2015, 3, 1), false},
        {u"20150101", true, Day(2015, 1, 1), false},
        {u"20150101Z", true, Day(2015, 1, 1), true},
        {u"20150101T9", true, Day(2015, 1, 1, 9), false},
        {u"20150101T0930", true, Day(2015, 1, 1, 9, 30), false},
        {u"20000229", true, Day(2000, 2, 29), false},
        {u"201513", false, 0, false},
        {u"20150229", false, 0, false},
        {u"19000229", false, 0, false},
        {u"20150101T24", false, 0, false},
        {u"20150101T", false, 0, false},
        {u"201", false, 0, false},
    };
    for (const Case& c : cases) {
        const char16_t* cursor = c.text;
        double date = 0;
        bool utc = false;
        EXPECT_EQ(ParseAbsoluteDate(cursor, date, utc), c.valid) << CString(c.text).ToUtf8();
        if (!c.valid)
            continue;
        EXPECT_EQ(*cursor, 0) << CString(c.text).ToUtf8();
        ExpectSameInstant(date, c.date, CString(c.text).ToUtf8().c_str());
        EXPECT_EQ(utc, c.utc);
    }
}

TEST(SearchDatesTest, RelativeUnitsAreCaseSensitivePrefixes)
{
    struct Case {
        const char16_t* text;
        bool valid;
        int unit;
        int count;
        const char16_t* rest;
    };
    const Case cases[] = {
        {u"day", true, kDateDay, 0, u""},       {u"day-7", true, kDateDay, 7, u""},
        {u"day+1", true, kDateDay, -1, u""},    {u"week-2", true, kDateWeek, 2, u""},
        {u"month+1", true, kDateMonth, -1, u""}, {u"year-", true, kDateYear, 0, u""},
        {u"days", true, kDateDay, 0, u"s"},     {u"Day", false, 0, 0, u"Day"},
        {u"fortnight", false, 0, 0, u"fortnight"},
    };
    for (const Case& c : cases) {
        const char16_t* cursor = c.text;
        int unit = 0;
        int count = 0;
        EXPECT_EQ(ParseRelativeDate(cursor, unit, count), c.valid) << CString(c.text).ToUtf8();
        EXPECT_EQ(unit, c.unit);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(std::u16string_view(cursor), std::u16string_view(c.rest));
    }
}

struct ZoneCase {
    const char* zone;
    const char16_t* value;
    double expectedUtc;
};

TEST(SearchDatesTest, RelativeDatesAreLocalMidnightsInUtc)
{
    winx::CManualClock clock(1000, kNowUnixMs);
    winx::CClockOverride useClock(clock);
    const ZoneCase cases[] = {
        {"Asia/Tokyo", u"day", Day(2026, 3, 4, 15)},
        {"Asia/Tokyo", u"day-7", Day(2026, 2, 25, 15)},
        {"Asia/Tokyo", u"week", Day(2026, 2, 28, 15)},
        {"Asia/Tokyo", u"month", Day(2026, 2, 28, 15)},
        {"Asia/Tokyo", u"month-1", Day(2026, 1, 31, 15)},
        {"Asia/Tokyo", u"year-1", Day(2024, 12, 31, 15)},
        {"Asia/Tokyo", u"20150101", Day(2014, 12, 31, 15)},
        {"Asia/Tokyo", u"20150101Z", Day(2015, 1, 1)},
        {"America/New_York", u"day", Day(2026, 3, 4, 5)},
        {"America/New_York", u"day+1", Day(2026, 3, 5, 5)},
        {"America/New_York", u"week", Day(2026, 3, 1, 5)},
        {"America/New_York", u"week-1", Day(2026, 2, 22, 5)},
        // After the change to daylight saving time on 8 March.
        {"America/New_York", u"month+1", Day(2026, 4, 1, 4)},
        {"America/New_York", u"month-3", Day(2025, 12, 1, 5)},
        {"America/New_York", u"year", Day(2026, 1, 1, 5)},
        {"UTC", u"day", Day(2026, 3, 5)},
        {"UTC", u"week", Day(2026, 3, 1)},
    };
    for (const ZoneCase& c : cases) {
        coralink::testing::CTimeZoneScope zone(c.zone);
        const std::string what = std::string(c.zone) + " " + CString(c.value).ToUtf8();
        ExpectSameInstant(DateSpecToValue(Parsed(c.value)), c.expectedUtc, what.c_str());
    }
}

TEST(SearchDatesTest, DisplayTextsAndTimeParts)
{
    coralink::testing::CTimeZoneScope zone("Asia/Tokyo");
    EXPECT_FALSE(DateHasTimePart(Day(2015, 1, 1), true));
    EXPECT_TRUE(DateHasTimePart(Day(2015, 1, 1, 9, 30), true));
    EXPECT_FALSE(DateHasTimePart(Day(2014, 12, 31, 15), false));

    CString midnight;
    ASSERT_TRUE(GetDateValueText(midnight, Parsed(u"20150101")));
    CString withTime;
    ASSERT_TRUE(GetDateValueText(withTime, Parsed(u"20150101T0930")));
    EXPECT_TRUE(withTime.View().starts_with(midnight.View())) << withTime.ToUtf8();
    EXPECT_GT(withTime.GetLength(), midnight.GetLength() + 1);
    CString utc;
    ASSERT_TRUE(GetDateValueText(utc, Parsed(u"20150101Z")));
    // A UTC date is shown with the time it has in the local zone's reading.
    EXPECT_TRUE(utc.View().starts_with(midnight.View())) << utc.ToUtf8();
    EXPECT_TRUE(utc.View().ends_with(u" GMT")) << utc.ToUtf8();

    SearchDateSpec wildcard;
    CString none;
    EXPECT_FALSE(GetDateValueText(none, wildcard));
    EXPECT_EQ(DateSpecToValue(wildcard), 0.0);
}

}  // namespace
