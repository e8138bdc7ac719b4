#include "platform/Clock.h"

#include "platform/Error.h"

#include <time.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace winx {
namespace {

constexpr std::int64_t kTicksPerMillisecond = 10'000;  // FILETIME ticks are 100 ns
constexpr std::int64_t kTicksPerSecond = 10'000'000;
constexpr std::int64_t kTicksPerDay = 86'400 * kTicksPerSecond;
// FILETIME ticks from 1601-01-01 to 1970-01-01.
constexpr std::int64_t kUnixEpochTicks = 116'444'736'000'000'000;
// FILETIME values from this one on are refused, as Windows refuses them.
constexpr std::uint64_t kFirstInvalidFileTime = 0x8000000000000000ULL;
constexpr int kFirstYear = 1601;
constexpr int kLastYear = 30827;

std::int64_t ReadClock(clockid_t id, std::int64_t divisor)
{
    timespec now{};
    clock_gettime(id, &now);
    return static_cast<std::int64_t>(now.tv_sec) * (1'000'000'000 / divisor) + now.tv_nsec / divisor;
}

class CSystemClock final : public IClock {
public:
    std::uint64_t TickCount64() override { return static_cast<std::uint64_t>(ReadClock(CLOCK_MONOTONIC, 1'000'000)); }
    std::int64_t UnixTimeMs() override { return ReadClock(CLOCK_REALTIME, 1'000'000); }

    void Sleep(DWORD milliseconds) override
    {
        if (milliseconds == 0) {
            std::this_thread::yield();
            return;
        }
        if (milliseconds == INFINITE) {
            for (;;)
                std::this_thread::sleep_for(std::chrono::hours(24));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
};

std::atomic<IClock*> g_clock{nullptr};

// Floor division, for times before 1970.
std::int64_t FloorDivide(std::int64_t value, std::int64_t divisor)
{
    const std::int64_t quotient = value / divisor;
    return (value % divisor < 0) ? quotient - 1 : quotient;
}

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day)
{
    year -= month <= 2;
    const std::int64_t era = FloorDivide(year, 400);
    const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

struct CivilDate {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

CivilDate CivilFromDays(std::int64_t days)
{
    days += 719468;
    const std::int64_t era = FloorDivide(days, 146097);
    const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned shiftedMonth = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
    const unsigned month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
    return {static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2), month, day};
}

bool IsLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

unsigned DaysInMonth(int year, unsigned month)
{
    static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

bool IsValid(const SYSTEMTIME& time)
{
    return time.wYear >= kFirstYear && time.wYear <= kLastYear && time.wMonth >= 1 && time.wMonth <= 12 &&
           time.wDay >= 1 && time.wDay <= DaysInMonth(time.wYear, time.wMonth) && time.wHour < 24 &&
           time.wMinute < 60 && time.wSecond < 60 && time.wMilliseconds < 1000;
}

std::uint64_t ToTicks(const FILETIME& time)
{
    return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

FILETIME FromTicks(std::uint64_t ticks)
{
    return {static_cast<DWORD>(ticks & 0xFFFFFFFF), static_cast<DWORD>(ticks >> 32)};
}

bool Fail(DWORD error)
{
    SetLastError(error);
    return false;
}

// The offset from UTC, in seconds, of the process's zone at a moment.
bool UtcOffsetAt(std::int64_t unixSeconds, long& offset)
{
    tzset();
    const time_t moment = static_cast<time_t>(unixSeconds);
    tm local{};
    if (localtime_r(&moment, &local) == nullptr)
        return false;
    offset = local.tm_gmtoff;
    return true;
}

// The moment (seconds since 1970, UTC) at which the local clock of the
// process's zone reads the given wall time.
bool MomentOfLocalTime(std::int64_t localSeconds, std::int64_t& unixSeconds)
{
    const std::int64_t days = FloorDivide(localSeconds, 86'400);
    const std::int64_t secondOfDay = localSeconds - days * 86'400;
    const CivilDate date = CivilFromDays(days);
    tm wall{};
    wall.tm_year = static_cast<int>(date.year - 1900);
    wall.tm_mon = static_cast<int>(date.month) - 1;
    wall.tm_mday = static_cast<int>(date.day);
    wall.tm_hour = static_cast<int>(secondOfDay / 3600);
    wall.tm_min = static_cast<int>(secondOfDay / 60 % 60);
    wall.tm_sec = static_cast<int>(secondOfDay % 60);
    wall.tm_isdst = -1;  // let the zone's rules decide
    errno = 0;
    const time_t moment = mktime(&wall);
    if (moment == static_cast<time_t>(-1) && errno != 0)
        return false;
    unixSeconds = moment;
    return true;
}

}  // namespace

IClock& SystemClock()
{
    static CSystemClock& clock = *new CSystemClock;  // usable until the very end of the process
    return clock;
}

IClock& Clock()
{
    IClock* const replaced = g_clock.load(std::memory_order_acquire);
    return replaced != nullptr ? *replaced : SystemClock();
}

void SetClock(IClock* clock)
{
    g_clock.store(clock, std::memory_order_release);
}

CManualClock::CManualClock(std::uint64_t tick, std::int64_t unixMs) : m_tick(tick), m_unixMs(unixMs) {}

std::uint64_t CManualClock::TickCount64()
{
    return m_tick.load();
}

std::int64_t CManualClock::UnixTimeMs()
{
    return m_unixMs.load();
}

void CManualClock::Sleep(DWORD milliseconds)
{
    Advance(milliseconds);
    // Let other threads run, so that a loop that sleeps between rounds does
    // not starve them while test time flies.
    std::this_thread::yield();
}

void CManualClock::Advance(std::uint64_t milliseconds)
{
    m_tick += milliseconds;
    m_unixMs += static_cast<std::int64_t>(milliseconds);
}

}  // namespace winx

DWORD GetTickCount()
{
    return static_cast<DWORD>(winx::Clock().TickCount64());
}

ULONGLONG GetTickCount64()
{
    return winx::Clock().TickCount64();
}

void Sleep(DWORD milliseconds)
{
    winx::Clock().Sleep(milliseconds);
}

DWORD SleepEx(DWORD milliseconds, BOOL /*alertable*/)
{
    Sleep(milliseconds);
    return 0;
}

void GetSystemTimeAsFileTime(FILETIME* time)
{
    const std::int64_t unixMs = winx::Clock().UnixTimeMs();
    *time = winx::FromTicks(static_cast<std::uint64_t>(unixMs * winx::kTicksPerMillisecond + winx::kUnixEpochTicks));
}

void GetSystemTime(SYSTEMTIME* time)
{
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    FileTimeToSystemTime(&now, time);
}

void GetLocalTime(SYSTEMTIME* time)
{
    FILETIME now;
    FILETIME local;
    GetSystemTimeAsFileTime(&now);
    if (!FileTimeToLocalFileTime(&now, &local))
        local = now;  // a zone that cannot be read: UTC rather than nothing
    FileTimeToSystemTime(&local, time);
}

BOOL FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* systemTime)
{
    using namespace winx;
    if (fileTime == nullptr || systemTime == nullptr || ToTicks(*fileTime) >= kFirstInvalidFileTime)
        return Fail(ERROR_INVALID_PARAMETER);
    const std::int64_t ticks = static_cast<std::int64_t>(ToTicks(*fileTime)) - kUnixEpochTicks;
    const std::int64_t days = FloorDivide(ticks, kTicksPerDay);
    const std::int64_t tickOfDay = ticks - days * kTicksPerDay;
    const CivilDate date = CivilFromDays(days);
    const std::int64_t millisecondOfDay = tickOfDay / kTicksPerMillisecond;
    systemTime->wYear = static_cast<WORD>(date.year);
    systemTime->wMonth = static_cast<WORD>(date.month);
    systemTime->wDay = static_cast<WORD>(date.day);
    // 1970-01-01 was a Thursday (Sunday is 0).
    systemTime->wDayOfWeek = static_cast<WORD>(days + 4 - FloorDivide(days + 4, 7) * 7);
    systemTime->wHour = static_cast<WORD>(millisecondOfDay / 3'600'000);
    systemTime->wMinute = static_cast<WORD>(millisecondOfDay / 60'000 % 60);
    systemTime->wSecond = static_cast<WORD>(millisecondOfDay / 1000 % 60);
    systemTime->wMilliseconds = static_cast<WORD>(millisecondOfDay % 1000);
    return TRUE;
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, FILETIME* fileTime)
{
    using namespace winx;
    if (systemTime == nullptr || fileTime == nullptr || !IsValid(*systemTime))
        return Fail(ERROR_INVALID_PARAMETER);
    const std::int64_t days = DaysFromCivil(systemTime->wYear, systemTime->wMonth, systemTime->wDay);
    const std::int64_t milliseconds = ((systemTime->wHour * 60 + systemTime->wMinute) * 60 + systemTime->wSecond) * 1000 +
                                      systemTime->wMilliseconds;
    const std::int64_t ticks = days * kTicksPerDay + milliseconds * kTicksPerMillisecond + kUnixEpochTicks;
    *fileTime = FromTicks(static_cast<std::uint64_t>(ticks));
    return TRUE;
}

BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, FILETIME* localFileTime)
{
    using namespace winx;
    if (fileTime == nullptr || localFileTime == nullptr || ToTicks(*fileTime) >= kFirstInvalidFileTime)
        return Fail(ERROR_INVALID_PARAMETER);
    const std::int64_t ticks = static_cast<std::int64_t>(ToTicks(*fileTime));
    long offset = 0;
    if (!UtcOffsetAt(FloorDivide(ticks - kUnixEpochTicks, kTicksPerSecond), offset))
        return Fail(ERROR_INVALID_PARAMETER);
    const std::int64_t local = ticks + static_cast<std::int64_t>(offset) * kTicksPerSecond;
    if (local < 0)
        return Fail(ERROR_INVALID_PARAMETER);
    *localFileTime = FromTicks(static_cast<std::uint64_t>(local));
    return TRUE;
}

BOOL LocalFileTimeToFileTime(const FILETIME* localFileTime, FILETIME* fileTime)
{
    using namespace winx;
    if (localFileTime == nullptr || fileTime == nullptr || ToTicks(*localFileTime) >= kFirstInvalidFileTime)
        return Fail(ERROR_INVALID_PARAMETER);
    const std::int64_t local = static_cast<std::int64_t>(ToTicks(*localFileTime)) - kUnixEpochTicks;
    const std::int64_t localSeconds = FloorDivide(local, kTicksPerSecond);
    std::int64_t unixSeconds = 0;
    if (!MomentOfLocalTime(localSeconds, unixSeconds))
        return Fail(ERROR_INVALID_PARAMETER);
    const std::int64_t ticks = unixSeconds * kTicksPerSecond + (local - localSeconds * kTicksPerSecond) + kUnixEpochTicks;
    if (ticks < 0)
        return Fail(ERROR_INVALID_PARAMETER);
    *fileTime = FromTicks(static_cast<std::uint64_t>(ticks));
    return TRUE;
}

BOOL SystemTimeToTzSpecificLocalTime(const void* timeZone, const SYSTEMTIME* utc, SYSTEMTIME* local)
{
    if (timeZone != nullptr)
        return winx::Fail(ERROR_NOT_SUPPORTED);
    FILETIME utcTime;
    FILETIME localTime;
    return SystemTimeToFileTime(utc, &utcTime) && FileTimeToLocalFileTime(&utcTime, &localTime) &&
           FileTimeToSystemTime(&localTime, local);
}

BOOL TzSpecificLocalTimeToSystemTime(const void* timeZone, const SYSTEMTIME* local, SYSTEMTIME* utc)
{
    if (timeZone != nullptr)
        return winx::Fail(ERROR_NOT_SUPPORTED);
    FILETIME localTime;
    FILETIME utcTime;
    return SystemTimeToFileTime(local, &localTime) && LocalFileTimeToFileTime(&localTime, &utcTime) &&
           FileTimeToSystemTime(&utcTime, utc);
}

BOOL QueryPerformanceCounter(LONGLONG* count)
{
    if (count == nullptr)
        return winx::Fail(ERROR_INVALID_PARAMETER);
    *count = winx::ReadClock(CLOCK_MONOTONIC, 1);
    return TRUE;
}

BOOL QueryPerformanceFrequency(LONGLONG* frequency)
{
    if (frequency == nullptr)
        return winx::Fail(ERROR_INVALID_PARAMETER);
    *frequency = 1'000'000'000;
    return TRUE;
}
