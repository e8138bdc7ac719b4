#include "qbclient/app/base/intl/FriendlyDate.h"

#include "platform/Clock.h"
#include "qbclient/app/base/program/Global.h"
#include "qbclient/core/dates/DateTime.h"
#include "qbclient/core/resources/ResString.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

// 2026-03-15 14:30:00 UTC.
constexpr std::int64_t kNowUnixMs = 1773585000000;
constexpr double kSecond = 1.0 / 86400.0;
constexpr double kMinute = 60 * kSecond;

// A fixed clock and a time zone of choice (UTC unless a test says).
class FriendlyDateTest : public ::testing::Test {
protected:
    void SetUp() override { SetZone("UTC"); }
    void TearDown() override
    {
        SetZone("UTC");
        Global::Instance().AlwaysShowFormattedDate = 0;
    }

    static void SetZone(const char* zone)
    {
        ::setenv("TZ", zone, 1);
        ::tzset();
    }

    static double Date(int year, int month, int day, int hour, int minute, int second = 0)
    {
        CDateTime fields;
        fields.Set(year, month, day, hour, minute, second, 0);
        double date = 0;
        EXPECT_TRUE(fields.ToDate(date));
        return date;
    }

    winx::CManualClock m_clock{1000, kNowUnixMs};
    winx::CClockOverride m_override{m_clock};
    const double m_now = Date(2026, 3, 15, 14, 30);
};

TEST_F(FriendlyDateTest, RecentDatesReadAsMinutesAgoThenAsDays)
{
    struct Case {
        double date;
        DWORD options;
        const char16_t* text;
    };
    const Case cases[] = {
        {m_now - 30 * kSecond, 0, u"1 minute ago"},
        {m_now + 1 * kSecond, 0, u"1 minute ago"},  // now counts one second ahead
        {m_now - 59 * kMinute, 0, u"59 minutes ago"},
        {m_now - 60 * kMinute, 0, u"Today 1:30 PM"},
        {m_now - 10 * kMinute, FFD_NO_MINUTES_AGO, u"Today 2:20 PM"},
        {m_now - 60 * kMinute, FFD_TODAY_AS_TIME, u"1:30 PM"},
        {Date(2026, 3, 14, 10, 0), FFD_DATE_ONLY, u"Yesterday"},
        {Date(2026, 3, 14, 10, 0), 0, u"Yesterday 10:00 AM"},
        {Date(2026, 3, 14, 10, 0), FFD_DATE_ONLY | FFD_WITH_TIME, u"Yesterday 10:00 AM"},
        {Date(2026, 3, 14, 10, 0), FFD_NO_YESTERDAY, u"3/14/2026 10:00 AM"},
        {Date(2026, 3, 16, 9, 5), 0, u"Tomorrow 9:05 AM"},
        {Date(2026, 3, 16, 9, 5), FFD_NO_TOMORROW | FFD_DATE_ONLY, u"3/16/2026"},
        {Date(2026, 3, 10, 8, 0), 0, u"3/10/2026 8:00 AM"},
        {m_now - 400, FFD_MONTH_DAY, u"Feb 08, 2025"},
        {m_now + 400, FFD_MONTH_DAY, u"Apr 19"},
        {m_now - 20, FFD_MONTH_DAY, u"Feb 23"},
        {0, 0, u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatFriendlyDate(c.date, c.options | FFD_LOCAL), c.text) << CString(c.text).ToUtf8();
}

TEST_F(FriendlyDateTest, DatesAreTakenAsUtcUnlessSaidLocal)
{
    SetZone("XXX-2");  // two hours east of UTC: it is 16:30 there
    const double lateYesterdayUtc = Date(2026, 3, 14, 23, 30);
    EXPECT_EQ(FormatFriendlyDate(lateYesterdayUtc, 0), u"Today 1:30 AM");
    EXPECT_EQ(FormatFriendlyDate(lateYesterdayUtc, FFD_LOCAL), u"Yesterday 11:30 PM");
}

TEST_F(FriendlyDateTest, TheOptionAlwaysShowsTheFormattedDate)
{
    Global::Instance().AlwaysShowFormattedDate = 1;
    EXPECT_EQ(FormatFriendlyDate(m_now - kMinute, FFD_LOCAL), u"3/15/2026 2:29 PM");
}

TEST_F(FriendlyDateTest, ErrorCodeTexts)
{
    EXPECT_EQ(GetErrorCodeText(0), u"OK");
    EXPECT_EQ(GetErrorCodeText(1), u"can't be empty");
    EXPECT_EQ(GetErrorCodeText(4), u"too many");
    EXPECT_EQ(GetErrorCodeText(5), u"has invalid characters");
    EXPECT_EQ(GetErrorCodeText(9), u"code: 9");
    RegisterResString(31023, u"zu lang");
    EXPECT_EQ(GetErrorCodeText(3), u"zu lang");
    RegisterResString(31023, nullptr);
    EXPECT_EQ(GetErrorCodeText(3), u"too long");
}

}  // namespace
