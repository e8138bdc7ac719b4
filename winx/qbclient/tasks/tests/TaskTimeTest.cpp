#include "qbclient/tasks/TaskSchedule.h"
#include "qbclient/tasks/TaskTime.h"

#include "testing/TimeZoneScope.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace TodoTasks;

namespace {

// The lines of the calendar oracle (Python's calendar, datetime, zoneinfo).
std::vector<std::string> OracleLines()
{
    const std::string command = std::string("python3 ") + CORALINK_CALENDAR_ORACLE;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::vector<std::string> lines;
    if (!pipe)
        return lines;
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe.get()))
        lines.emplace_back(buffer);
    return lines;
}

const std::vector<std::string>& Oracle()
{
    static const std::vector<std::string> lines = OracleLines();
    return lines;
}

TaskTime Date(int year, int month, int day, std::int32_t zone = kTaskZone, int hour = 0, int minute = 0)
{
    return TaskTime::FromSystemTime(
        SYSTEMTIME{static_cast<WORD>(year), static_cast<WORD>(month), 0, static_cast<WORD>(day),
                   static_cast<WORD>(hour), static_cast<WORD>(minute), 0, 0},
        zone);
}

CivilDate DateOf(const TaskTime& time)
{
    return CivilDateOf(time.milliseconds);
}


}  // namespace

TEST(TaskTimeTest, CalendarAgreesWithPython)
{
    ASSERT_GT(Oracle().size(), 1000u) << "the calendar oracle did not run";
    int checked = 0;
    for (const std::string& line : Oracle()) {
        std::istringstream in(line);
        char kind = 0;
        in >> kind;
        if (kind == 'M') {
            int year, month, length, first;
            in >> year >> month >> length >> first;
            ASSERT_EQ(DaysInMonth(year, month), length) << line;
            ASSERT_EQ(FirstWeekdayOfMonth(year, month), first) << line;
            ASSERT_EQ(IsLeapYear(year), DaysInMonth(year, 2) == 29);
        } else if (kind == 'W') {
            int year, month, day, weekday, mondayYear, mondayMonth, mondayDay;
            in >> year >> month >> day >> weekday >> mondayYear >> mondayMonth >> mondayDay;
            const TaskTime time = Date(year, month, day, kTaskZone, 15, 30);
            SYSTEMTIME fields{};
            ASSERT_TRUE(time.ToSystemTime(kTaskZone, fields));
            ASSERT_EQ(WeekdayNumber(fields.wDayOfWeek), weekday) << line;
            ASSERT_EQ(time.IsWeekend(kTaskZone), weekday >= 6) << line;
            const TaskTime monday = time.StartOfWeek(kTaskZone);
            ASSERT_EQ(monday, Date(mondayYear, mondayMonth, mondayDay)) << line;
            ASSERT_EQ(time.AddWeeks(1, 2, kTaskZone), monday.AddDays(13, kTaskZone)) << line;
        } else if (kind == 'A') {
            int year, month, day, months, mode, toYear, toMonth, toDay;
            in >> year >> month >> day >> months >> mode >> toYear >> toMonth >> toDay;
            const TaskTime moved = Date(year, month, day, kTaskZone, 9, 45).AddMonths(months, mode, kTaskZone);
            if (toYear == 0) {
                ASSERT_FALSE(moved.IsValid()) << line;
                continue;
            }
            const CivilDate date = DateOf(moved);
            ASSERT_EQ(date.year, toYear) << line;
            ASSERT_EQ(date.month, toMonth) << line;
            ASSERT_EQ(date.day, toDay) << line;
            const std::int64_t timeOfDay = moved.milliseconds - moved.StartOfDay(kTaskZone).milliseconds;
            ASSERT_EQ(timeOfDay, mode == 1 ? 0 : 9 * kHourMs + 45 * kMinuteMs) << line;
        } else if (kind == 'L') {
            int year, month, day, last;
            in >> year >> month >> day >> last;
            if (Date(year, month, day) >= MaxTaskTime())
                continue;
            const TaskTime found = NextMonthly(Date(year, month, day), {kLastDayOfMonth}, {}, kTaskZone);
            ASSERT_EQ(found, Date(year, month, last)) << line;
        } else {
            continue;
        }
        ++checked;
    }
    EXPECT_GT(checked, 25000);
}

TEST(TaskTimeTest, LocalZoneFollowsTheTzDatabaseAcrossDaylightSaving)
{
    ASSERT_GT(Oracle().size(), 1000u) << "the calendar oracle did not run";
    coralink::testing::CTimeZoneScope zone("America/New_York");
    int checked = 0;
    for (const std::string& line : Oracle()) {
        if (line[0] != 'Z')
            continue;
        std::istringstream in(line.substr(1));
        long long utcSeconds, wallSeconds;
        int unique;
        in >> utcSeconds >> wallSeconds >> unique;
        const TaskTime utc{utcSeconds * 1000 + 250, kUtcZone};
        const TaskTime local = utc.ToZone(kLocalZone);
        ASSERT_EQ(local.zone, kLocalZone);
        ASSERT_EQ(local.milliseconds, wallSeconds * 1000 + 250) << line;
        if (unique) {
            ASSERT_EQ(local.ToZone(kUtcZone).milliseconds, utc.milliseconds) << line;
            ASSERT_EQ(local, utc) << line;  // compared in UTC
        }
        ++checked;
    }
    EXPECT_GT(checked, 4000);
    // Fixed zones are plain arithmetic.
    const TaskTime utc{1'700'000'000'000, kUtcZone};
    EXPECT_EQ(utc.ToZone(kTaskZone).milliseconds, utc.milliseconds + 8 * kHourMs);
    EXPECT_EQ(utc.ToZone(kTaskZone).ToZone(-5).milliseconds, utc.milliseconds - 5 * kHourMs);
}

TEST(TaskTimeTest, ValuesAndConversionsAtTheirEdges)
{
    // "Not set" is zero milliseconds after conversion to UTC.
    EXPECT_FALSE(TaskTime{}.IsValid());
    EXPECT_FALSE((TaskTime{8 * kHourMs, kTaskZone}).IsValid());
    EXPECT_TRUE((TaskTime{1, kUtcZone}).IsValid());

    // Comparisons across zones go through UTC; the difference is in UTC.
    const TaskTime noonShanghai = Date(2026, 3, 1, kTaskZone, 12);
    const TaskTime fourUtc = Date(2026, 3, 1, kUtcZone, 4);
    EXPECT_EQ(noonShanghai, fourUtc);
    EXPECT_EQ(noonShanghai.Difference(fourUtc), 0);
    EXPECT_LT(Date(2026, 3, 1, kUtcZone, 3), noonShanghai);

    // Truncation rounds toward minus infinity, also before 1970.
    EXPECT_EQ((TaskTime{-1, kUtcZone}).TruncateToMinute().milliseconds, -kMinuteMs);
    EXPECT_EQ((TaskTime{119'999, kUtcZone}).TruncateToMinute().milliseconds, kMinuteMs);

    // Invalid calendar fields and modes give "not set".
    EXPECT_FALSE(Date(2023, 2, 29).IsValid());
    EXPECT_FALSE(Date(2026, 13, 1).IsValid());
    EXPECT_FALSE(noonShanghai.AddWeeks(1, 3, kTaskZone).IsValid());
    EXPECT_FALSE(Date(2026, 1, 31).AddMonths(1, 0, kTaskZone).IsValid());
    EXPECT_EQ(Date(2026, 1, 31).AddMonths(1, 2, kTaskZone), Date(2026, 2, 28));
    EXPECT_FALSE(Date(2096, 2, 29).AddMonths(48, 0, kTaskZone).IsValid());

    // Text: C run-time rules, the zone is kept.
    EXPECT_EQ(TaskTime::FromString(u"  -1234xyz", 999).milliseconds, -1234);
    EXPECT_EQ(TaskTime::FromString(u"  -1234xyz", 999).zone, 999);
    EXPECT_EQ(TaskTime::FromString(u"", 0).milliseconds, 0);
    EXPECT_EQ(TaskTime::FromString(u"abc", 0).milliseconds, 0);
    EXPECT_EQ(TaskTime::FromString(u"99999999999999999999", 0).milliseconds, INT64_MAX);

    // The calendar breakdown reads the wall clock as it stands.
    const std::tm fields = Date(2026, 7, 4, kTaskZone, 23, 59).ToCalendarTime();
    EXPECT_EQ(fields.tm_year, 126);
    EXPECT_EQ(fields.tm_mon, 6);
    EXPECT_EQ(fields.tm_mday, 4);
    EXPECT_EQ(fields.tm_hour, 23);

    EXPECT_EQ(MaxTaskTime(), Date(2099, 12, 31, kUtcZone, 16));
    winx::CManualClock clock(1000, 1'767'225'600'000);  // 2026-01-01 00:00 UTC
    winx::CClockOverride use(clock);
    EXPECT_EQ(TaskTime::Now(kTaskZone), Date(2026, 1, 1, kTaskZone, 8));
    EXPECT_EQ(TaskTime::Now(kTaskZone).zone, kTaskZone);
}
