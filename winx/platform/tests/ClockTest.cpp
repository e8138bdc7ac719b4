#include "platform/Clock.h"

#include "platform/Error.h"

#include "testing/TimeZoneScope.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <tuple>

using namespace winx;
using coralink::testing::CTimeZoneScope;

namespace {

constexpr std::int64_t k2026Ms = 1767225600000;  // 2026-01-01 00:00:00 UTC, a Thursday

std::uint64_t Ticks(const FILETIME& time)
{
    return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

FILETIME FileTime(std::uint64_t ticks)
{
    return {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

SYSTEMTIME Time(WORD year, WORD month, WORD day, WORD hour = 0, WORD minute = 0, WORD second = 0, WORD ms = 0)
{
    return {year, month, 0, day, hour, minute, second, ms};
}

void ExpectSameTime(const SYSTEMTIME& actual, const SYSTEMTIME& expected)
{
    EXPECT_EQ(actual.wYear, expected.wYear);
    EXPECT_EQ(actual.wMonth, expected.wMonth);
    EXPECT_EQ(actual.wDay, expected.wDay);
    EXPECT_EQ(actual.wHour, expected.wHour);
    EXPECT_EQ(actual.wMinute, expected.wMinute);
    EXPECT_EQ(actual.wSecond, expected.wSecond);
    EXPECT_EQ(actual.wMilliseconds, expected.wMilliseconds);
}

}  // namespace

TEST(ClockTest, ManualClockDrivesTicksSleepsAndSystemTime)
{
    CManualClock manual(1000, k2026Ms);
    {
        CClockOverride scope(manual);
        EXPECT_EQ(GetTickCount64(), 1000u);
        Sleep(250);  // advances test time, waits for nothing
        manual.Advance(1000);
        EXPECT_EQ(GetTickCount(), 2250u);

        SYSTEMTIME now;
        GetSystemTime(&now);
        ExpectSameTime(now, Time(2026, 1, 1, 0, 0, 1, 250));
        EXPECT_EQ(now.wDayOfWeek, 4);

        FILETIME fileNow;
        GetSystemTimeAsFileTime(&fileNow);
        EXPECT_EQ(Ticks(fileNow), 116444736000000000ULL + static_cast<std::uint64_t>(k2026Ms + 1250) * 10000);
    }
    EXPECT_EQ(&Clock(), &SystemClock());
}

TEST(ClockTest, TickCountWrapsAfter32Bits)
{
    CManualClock manual(0xFFFFFFFFull - 5);
    CClockOverride scope(manual);
    manual.Advance(10);
    EXPECT_EQ(GetTickCount(), 4u);
    EXPECT_EQ(GetTickCount64(), 0x100000004ull);
    // The unsigned 32-bit difference still gives the elapsed time.
    EXPECT_EQ(GetTickCount() - static_cast<DWORD>(0xFFFFFFFFull - 5), 10u);
}

TEST(ClockTest, SystemTimeAndFileTimeConvertBothWays)
{
    struct Case {
        SYSTEMTIME time;
        std::uint64_t ticks;
        WORD dayOfWeek;
    };
    const Case cases[] = {
        {Time(1601, 1, 1), 0, 1},                                   // the epoch, a Monday
        {Time(1970, 1, 1), 116444736000000000ULL, 4},
        {Time(2000, 2, 29, 12, 34, 56, 789), 125963012967890000ULL, 2},
        {Time(1969, 12, 31, 23, 59, 59, 999), 116444735999990000ULL, 3},
        {Time(9999, 12, 31, 23, 59, 59, 999), 0x24C85A5ED1C018F0ULL, 5},
        {Time(30827, 12, 31, 23, 59, 59, 999), 0x7FFF35F4F06C58F0ULL, 5},   // the last one
    };
    for (const Case& c : cases) {
        FILETIME fileTime{};
        ASSERT_TRUE(SystemTimeToFileTime(&c.time, &fileTime)) << c.time.wYear;
        EXPECT_EQ(Ticks(fileTime), c.ticks) << c.time.wYear;
        SYSTEMTIME back{};
        ASSERT_TRUE(FileTimeToSystemTime(&fileTime, &back)) << c.time.wYear;
        ExpectSameTime(back, c.time);
        EXPECT_EQ(back.wDayOfWeek, c.dayOfWeek) << c.time.wYear;
    }
}

TEST(ClockTest, ConversionsRefuseValuesOutsideTheCalendar)
{
    const SYSTEMTIME invalid[] = {
        Time(1600, 12, 31), Time(30828, 1, 1), Time(2024, 0, 1), Time(2024, 13, 1), Time(2023, 2, 29),
        Time(2024, 4, 31),  Time(2024, 1, 1, 24), Time(2024, 1, 1, 0, 60), Time(2024, 1, 1, 0, 0, 60),
        Time(2024, 1, 1, 0, 0, 0, 1000),
    };
    for (const SYSTEMTIME& time : invalid) {
        FILETIME fileTime{};
        SetLastError(0);
        EXPECT_FALSE(SystemTimeToFileTime(&time, &fileTime)) << time.wYear << "-" << time.wMonth << "-" << time.wDay;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
    SYSTEMTIME leapDay = Time(2024, 2, 29);
    FILETIME fileTime{};
    EXPECT_TRUE(SystemTimeToFileTime(&leapDay, &fileTime));

    const FILETIME tooLate = FileTime(0x8000000000000000ULL);
    SYSTEMTIME out{};
    EXPECT_FALSE(FileTimeToSystemTime(&tooLate, &out));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(ClockTest, LocalTimeFollowsTheZoneAndItsDaylightSaving)
{
    CTimeZoneScope zone("CET-1CEST,M3.5.0,M10.5.0/3");
    struct Case {
        SYSTEMTIME utc;
        SYSTEMTIME local;
    };
    const Case cases[] = {
        {Time(2024, 1, 15, 12, 0, 0, 5), Time(2024, 1, 15, 13, 0, 0, 5)},      // winter: +1
        {Time(2024, 7, 15, 12, 0, 0, 0), Time(2024, 7, 15, 14, 0, 0, 0)},      // summer: +2
        {Time(2024, 12, 31, 23, 30, 0, 0), Time(2025, 1, 1, 0, 30, 0, 0)},     // across the year
        {Time(2024, 3, 31, 1, 0, 0, 0), Time(2024, 3, 31, 3, 0, 0, 0)},        // the moment the clocks go forward
    };
    for (const Case& c : cases) {
        SYSTEMTIME local{};
        ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(nullptr, &c.utc, &local));
        ExpectSameTime(local, c.local);
        SYSTEMTIME utc{};
        ASSERT_TRUE(TzSpecificLocalTimeToSystemTime(nullptr, &c.local, &utc));
        ExpectSameTime(utc, c.utc);

        FILETIME utcFile{};
        FILETIME localFile{};
        FILETIME backFile{};
        ASSERT_TRUE(SystemTimeToFileTime(&c.utc, &utcFile));
        ASSERT_TRUE(FileTimeToLocalFileTime(&utcFile, &localFile));
        ASSERT_TRUE(LocalFileTimeToFileTime(&localFile, &backFile));
        EXPECT_EQ(Ticks(backFile), Ticks(utcFile));
    }

    CManualClock manual(1000, k2026Ms);
    CClockOverride scope(manual);
    SYSTEMTIME now{};
    GetLocalTime(&now);
    ExpectSameTime(now, Time(2026, 1, 1, 1, 0, 0, 0));

    int someZone = 0;
    SYSTEMTIME out{};
    EXPECT_FALSE(SystemTimeToTzSpecificLocalTime(&someZone, &cases[0].utc, &out));
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
}

TEST(ClockTest, RealClocksMoveForward)
{
    const std::uint64_t firstTick = SystemClock().TickCount64();
    LONGLONG frequency = 0;
    LONGLONG first = 0;
    LONGLONG second = 0;
    ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
    EXPECT_EQ(frequency, 1'000'000'000);
    ASSERT_TRUE(QueryPerformanceCounter(&first));
    SystemClock().Sleep(2);
    ASSERT_TRUE(QueryPerformanceCounter(&second));
    EXPECT_GT(second, first);
    EXPECT_GE(SystemClock().TickCount64(), firstTick + 2);
    // The real system time is this century's.
    EXPECT_GT(SystemClock().UnixTimeMs(), k2026Ms - 365LL * 86400 * 1000);
}

TEST(ClockTest, TimeZoneInformationFollowsTheZoneRules)
{
    struct Case {
        const char* zone;
        LONG bias;
        LONG daylightBias;
        WORD standardMonth, standardWeek, standardHour;
        WORD daylightMonth, daylightWeek, daylightHour;
    };
    const Case cases[] = {
        {"Europe/Berlin", -60, -60, 10, 5, 3, 3, 5, 2},
        {"America/New_York", 300, -60, 11, 1, 2, 3, 2, 2},
        {"Australia/Sydney", -600, -60, 4, 1, 3, 10, 1, 2},
        {"Asia/Tokyo", -540, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone);
        CTimeZoneScope scope(c.zone);
        TIME_ZONE_INFORMATION info{};
        const DWORD id = GetTimeZoneInformation(&info);
        ASSERT_NE(id, TIME_ZONE_ID_INVALID);
        EXPECT_EQ(id == TIME_ZONE_ID_UNKNOWN, c.daylightBias == 0);
        EXPECT_EQ(info.Bias, c.bias);
        EXPECT_EQ(info.StandardBias, 0);
        EXPECT_EQ(info.DaylightBias, c.daylightBias);
        EXPECT_NE(info.StandardName[0], 0);
        for (const auto& [date, month, week, hour] :
             {std::tuple{info.StandardDate, c.standardMonth, c.standardWeek, c.standardHour},
              std::tuple{info.DaylightDate, c.daylightMonth, c.daylightWeek, c.daylightHour}}) {
            EXPECT_EQ(date.wYear, 0);
            EXPECT_EQ(date.wMonth, month);
            EXPECT_EQ(date.wDay, week);
            EXPECT_EQ(date.wDayOfWeek, 0);  // Sunday
            EXPECT_EQ(date.wHour, hour);
            EXPECT_EQ(date.wMinute, 0);
        }
    }
    EXPECT_EQ(GetTimeZoneInformation(nullptr), TIME_ZONE_ID_INVALID);
}
