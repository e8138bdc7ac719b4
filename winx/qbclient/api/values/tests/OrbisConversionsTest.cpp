#include "qbclient/api/values/OrbisConversions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(OrbisConversionsTest, GuidTextRoundTrip)
{
    const GUID guid{0x0123abcd, 0x00ef, 0xbeef, {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef}};
    EXPECT_EQ(GuidToStdString(guid), "0123abcd-00ef-beef-0123-456789abcdef");
    EXPECT_TRUE(ParseGuid("0123abcd-00ef-beef-0123-456789abcdef") == guid);
    EXPECT_TRUE(ParseGuid("0123ABCD-00EF-BEEF-0123-456789ABCDEF") == guid);
}

TEST(OrbisConversionsTest, TextThatDoesNotParseGivesTheZeroGuid)
{
    const GUID zero{};
    for (const char* text : {"", "not a guid", "0123abcd-00ef-beef-0123", "0123abcd-00ef-beef-0123-4567"}) {
        EXPECT_TRUE(ParseGuid(text) == zero) << text;
    }
}

TEST(OrbisConversionsTest, TimesAndDates)
{
    double date = -1;
    EXPECT_FALSE(TimestampToDate(0, date));
    EXPECT_EQ(date, 0);
    EXPECT_EQ(DateToTimestamp(0), 0);

    // Exactly 1970-01-01 00:00 becomes the time 0, and so "no time".
    EXPECT_EQ(DateToTimestamp(719163.0), 0);

    // 2001-09-09 01:46:40 UTC.
    EXPECT_TRUE(TimestampToDate(1000000000000, date));
    EXPECT_NEAR(date, 719163.0 + 1000000000.0 / 86400.0, 1e-9);
    EXPECT_EQ(DateToTimestamp(date), 1000000000000);
    EXPECT_EQ(DateToTimestamp(719163.5), 43200000);

    EXPECT_EQ(DateToTimestamp(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(DateToTimestamp(1e300), 0);
}

TEST(OrbisConversionsTest, ServiceTimesSurviveARoundTripThroughADateExactly)
{
    for (const int64_t milliseconds :
         {int64_t{1}, int64_t{999}, int64_t{1000000000000}, int64_t{1000000000001}, int64_t{1234567890123},
          int64_t{1609459199999}, int64_t{1700000000999}, int64_t{4102444799999}, int64_t{-86400001}}) {
        double date = 0;
        ASSERT_TRUE(TimestampToDate(milliseconds, date));
        EXPECT_EQ(DateToTimestamp(date), milliseconds) << milliseconds;
        // A date a hair below the whole millisecond still names it.
        EXPECT_EQ(DateToTimestamp(std::nextafter(date, 0.0)), milliseconds) << milliseconds;
    }
}

TEST(OrbisConversionsTest, CurrentTimestampIsAfter2020)
{
    EXPECT_GT(CurrentTimestamp(), 1577836800000);
}
