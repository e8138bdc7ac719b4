#include "qbclient/tasks/TaskTime.h"

#include <limits>

namespace TodoTasks {

namespace {

std::int64_t FloorDiv(std::int64_t value, std::int64_t divisor)
{
    std::int64_t quotient = value / divisor;
    if ((value % divisor != 0) && ((value < 0) != (divisor < 0)))
        --quotient;
    return quotient;
}

std::int64_t FloorMod(std::int64_t value, std::int64_t divisor)
{
    return value - FloorDiv(value, divisor) * divisor;
}

// The local wall clock of the process's zone (TZ read again each time) to
// UTC and back; the sub-second part rides along unchanged.
std::int64_t LocalWallToUtc(std::int64_t wallMs)
{
    const std::time_t seconds = static_cast<std::time_t>(FloorDiv(wallMs, 1000));
    std::tm fields{};
    gmtime_r(&seconds, &fields);
    fields.tm_isdst = -1;
    tzset();
    const std::time_t utc = mktime(&fields);
    return static_cast<std::int64_t>(utc) * 1000 + FloorMod(wallMs, 1000);
}

std::int64_t UtcToLocalWall(std::int64_t utcMs)
{
    const std::time_t seconds = static_cast<std::time_t>(FloorDiv(utcMs, 1000));
    std::tm fields{};
    tzset();
    localtime_r(&seconds, &fields);
    return static_cast<std::int64_t>(timegm(&fields)) * 1000 + FloorMod(utcMs, 1000);
}

std::int64_t ToUtcMilliseconds(const TaskTime& time)
{
    if (time.zone == kUtcZone)
        return time.milliseconds;
    if (time.zone == kLocalZone)
        return LocalWallToUtc(time.milliseconds);
    return time.milliseconds - static_cast<std::int64_t>(time.zone) * kHourMs;
}

std::int64_t FromUtcMilliseconds(std::int64_t utcMs, std::int32_t zone)
{
    if (zone == kUtcZone)
        return utcMs;
    if (zone == kLocalZone)
        return UtcToLocalWall(utcMs);
    return utcMs + static_cast<std::int64_t>(zone) * kHourMs;
}

constexpr int kFirstWindowsYear = 1601;
constexpr int kLastWindowsYear = 30827;

}  // namespace

// ---- calendar ----

bool IsLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month)
{
    static constexpr int kCommonYear[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    static constexpr int kLeapYear[13] = {0, 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    return IsLeapYear(year) ? kLeapYear[month] : kCommonYear[month];
}

int WeekdayNumber(int systemWeekday)
{
    return systemWeekday == 0 ? 7 : systemWeekday;
}

int FirstWeekdayOfMonth(int year, int month)
{
    // Zeller counts January and February as months 13 and 14 of the year
    // before; h is 0 for Saturday, 1 for Sunday, 2 for Monday ...
    if (month < 3) {
        month += 12;
        year -= 1;
    }
    const int k = year % 100;
    const int j = year / 100;
    const int h = (1 + 13 * (month + 1) / 5 + k + k / 4 + j / 4 + 5 * j) % 7;
    return (h + 5) % 7 + 1;
}

const TaskTime& MaxTaskTime()
{
    static const TaskTime kMax = TaskTime::FromSystemTime(SYSTEMTIME{2100, 1, 0, 1, 0, 0, 0, 0}, kTaskZone);
    return kMax;
}

CivilDate CivilDateOf(std::int64_t wallMilliseconds)
{
    // Days since 1970-01-01 to the proleptic Gregorian date, in eras of 400
    // years starting on 1 March.
    const std::int64_t days = FloorDiv(wallMilliseconds, kDayMs) + 719468;
    const std::int64_t era = FloorDiv(days, 146097);
    const std::int64_t dayOfEra = days - era * 146097;
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    const int day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    const int month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    const int year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
    return {year, month, day};
}

std::int64_t WallMillisecondsOf(const CivilDate& date)
{
    const std::int64_t year = date.month <= 2 ? date.year - 1 : date.year;
    const std::int64_t era = FloorDiv(year, 400);
    const std::int64_t yearOfEra = year - era * 400;
    const std::int64_t monthIndex = date.month > 2 ? date.month - 3 : date.month + 9;
    const std::int64_t dayOfYear = (153 * monthIndex + 2) / 5 + date.day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return (era * 146097 + dayOfEra - 719468) * kDayMs;
}

int IsoWeekdayOf(std::int64_t wallMilliseconds)
{
    // 1970-01-01 was a Thursday.
    return static_cast<int>(FloorMod(FloorDiv(wallMilliseconds, kDayMs) + 3, 7)) + 1;
}

// ---- TaskTime ----

TaskTime TaskTime::ToZone(std::int32_t target) const
{
    if (zone == target || milliseconds == 0)
        return *this;
    return {FromUtcMilliseconds(ToUtcMilliseconds(*this), target), target};
}

TaskTime TaskTime::Now(std::int32_t zone)
{
    return TaskTime{winx::Clock().UnixTimeMs(), kUtcZone}.ToZone(zone);
}

std::int64_t TaskTime::Difference(const TaskTime& other) const
{
    return ToZone(kUtcZone).milliseconds - other.ToZone(kUtcZone).milliseconds;
}

TaskTime TaskTime::StartOfDay(std::int32_t target) const
{
    const TaskTime inZone = ToZone(target);
    return {FloorDiv(inZone.milliseconds, kDayMs) * kDayMs, target};
}

TaskTime TaskTime::AddDays(std::int64_t n, std::int32_t target) const
{
    const TaskTime day = StartOfDay(target);
    return {day.milliseconds + n * kDayMs, target};
}

TaskTime TaskTime::StartOfWeek(std::int32_t target) const
{
    const TaskTime day = StartOfDay(target);
    return day.AddDays(1 - IsoWeekdayOf(day.milliseconds), target);
}

TaskTime TaskTime::AddWeeks(std::int64_t n, int mode, std::int32_t target) const
{
    switch (mode) {
    case 0:
        return AddDays(7 * n, target);
    case 1:
        return StartOfWeek(target).AddDays(7 * n, target);
    case 2:
        return StartOfWeek(target).AddDays(6 + 7 * n, target);
    default:
        return {};
    }
}

TaskTime TaskTime::AddMonths(std::int64_t n, int mode, std::int32_t target) const
{
    if (mode < 0 || mode > 2)
        return {};
    const TaskTime inZone = ToZone(target);
    const CivilDate date = CivilDateOf(inZone.milliseconds);
    const std::int64_t timeOfDay = FloorMod(inZone.milliseconds, kDayMs);

    const std::int64_t monthCount = static_cast<std::int64_t>(date.year) * 12 + (date.month - 1) + n;
    const int year = static_cast<int>(FloorDiv(monthCount, 12));
    const int month = static_cast<int>(FloorMod(monthCount, 12)) + 1;
    const int length = DaysInMonth(year, month);

    CivilDate moved{year, month, date.day};
    std::int64_t time = timeOfDay;
    if (mode == 0) {
        if (date.day > length)
            return {};
    } else if (mode == 1) {
        moved.day = 1;
        time = 0;
    } else {
        moved.day = length;
    }
    return {WallMillisecondsOf(moved) + time, target};
}

TaskTime TaskTime::TruncateToMinute() const
{
    if (!IsValid())
        return *this;
    return {FloorDiv(milliseconds, kMinuteMs) * kMinuteMs, zone};
}

bool TaskTime::IsWeekend(std::int32_t target) const
{
    return IsoWeekdayOf(ToZone(target).milliseconds) >= 6;
}

TaskTime TaskTime::FromSystemTime(const SYSTEMTIME& fields, std::int32_t zone)
{
    if (fields.wYear < kFirstWindowsYear || fields.wYear > kLastWindowsYear || fields.wMonth < 1 ||
        fields.wMonth > 12 || fields.wDay < 1 || fields.wDay > DaysInMonth(fields.wYear, fields.wMonth) ||
        fields.wHour > 23 || fields.wMinute > 59 || fields.wSecond > 59 || fields.wMilliseconds > 999)
        return {};
    const std::int64_t wall = WallMillisecondsOf({fields.wYear, fields.wMonth, fields.wDay}) +
                              fields.wHour * kHourMs + fields.wMinute * kMinuteMs + fields.wSecond * 1000 +
                              fields.wMilliseconds;
    return {wall, zone};
}

bool TaskTime::ToSystemTime(std::int32_t target, SYSTEMTIME& fields) const
{
    const std::int64_t wall = ToZone(target).milliseconds;
    const CivilDate date = CivilDateOf(wall);
    if (date.year < kFirstWindowsYear || date.year > kLastWindowsYear)
        return false;
    const std::int64_t timeOfDay = FloorMod(wall, kDayMs);
    fields.wYear = static_cast<WORD>(date.year);
    fields.wMonth = static_cast<WORD>(date.month);
    fields.wDayOfWeek = static_cast<WORD>(IsoWeekdayOf(wall) % 7);
    fields.wDay = static_cast<WORD>(date.day);
    fields.wHour = static_cast<WORD>(timeOfDay / kHourMs);
    fields.wMinute = static_cast<WORD>(timeOfDay / kMinuteMs % 60);
    fields.wSecond = static_cast<WORD>(timeOfDay / 1000 % 60);
    fields.wMilliseconds = static_cast<WORD>(timeOfDay % 1000);
    return true;
}

TaskTime TaskTime::FromString(const char16_t* text, std::int32_t zone)
{
    TaskTime time{0, zone};
    if (text == nullptr)
        return time;
    const char16_t* p = text;
    while (*p == u' ' || (*p >= u'\t' && *p <= u'\r'))
        ++p;
    bool negative = false;
    if (*p == u'+' || *p == u'-')
        negative = *p++ == u'-';
    // Accumulated as a negative number so that the smallest value fits.
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    std::int64_t value = 0;
    bool saturated = false;
    for (; *p >= u'0' && *p <= u'9'; ++p) {
        const int digit = *p - u'0';
        if (value < (kMin + digit) / 10) {
            saturated = true;
            continue;
        }
        value = value * 10 - digit;
    }
    if (saturated)
        time.milliseconds = negative ? kMin : std::numeric_limits<std::int64_t>::max();
    else if (negative)
        time.milliseconds = value;
    else
        time.milliseconds = value == kMin ? std::numeric_limits<std::int64_t>::max() : -value;
    return time;
}

std::tm TaskTime::ToCalendarTime() const
{
    const std::time_t seconds = static_cast<std::time_t>(milliseconds / 1000);
    std::tm fields{};
    gmtime_r(&seconds, &fields);
    return fields;
}

int Compare(const TaskTime& a, const TaskTime& b)
{
    const std::int64_t left = a.zone == b.zone ? a.milliseconds : a.ToZone(kUtcZone).milliseconds;
    const std::int64_t right = a.zone == b.zone ? b.milliseconds : b.ToZone(kUtcZone).milliseconds;
    return left < right ? -1 : (left > right ? 1 : 0);
}

}  // namespace TodoTasks
