#include "qbclient/core/dates/DateTime.h"

#include "qbclient/core/text/BoundedText.h"
#include "qbclient/core/text/Rounding.h"

#include <cmath>
#include <cstdlib>
#include <ctime>

namespace {

constexpr double kSecondsPerDay = 86400.0;
// Day numbers beyond about 2.7 million years have no calendar fields that fit
// the program's 32-bit fields; they are treated as garbage.
constexpr double kLargestDayNumber = 1e9;

// Days before each month, then the year's length: common year, leap year.
constexpr INT kDaysBeforeMonth[2][13] = {
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366},
};
constexpr INT kDaysInMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr INT kDayOfWeekOffset[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};

// Days in the years 1 to y.
std::int64_t DaysBeforeYearAfter(std::int64_t y)
{
    const std::int64_t c = (y >> 2) / 25;
    return 365 * y + (y >> 2) - c + (c >> 2);
}

// Field texts are written as unsigned values, as the program always has.
unsigned U(INT value)
{
    return static_cast<unsigned>(value);
}

double DateFromSystemTime(const SYSTEMTIME& time)
{
    CDateTime fields;
    fields.FromSystemTime(time);
    double date = 0;
    fields.ToDate(date);
    return date;
}

using ZoneConversion = void (CDateTime::*)();

double ConvertDate(double date, ZoneConversion convert)
{
    if (date == 0)
        return 0;
    CDateTime fields;
    fields.FromDate(date);
    (fields.*convert)();
    double converted = 0;
    fields.ToDate(converted);
    return converted;
}

bool FitsSystemTime(const CDateTime& fields)
{
    for (INT value : {fields.year, fields.month, fields.day, fields.hour, fields.minute, fields.second,
                      fields.dayOfWeek})
        if (value < 0 || value > 0xFFFF)
            return false;
    return true;
}

bool IsIsoBlank(char16_t ch)
{
    return ch == u' ' || ch == u'\t';
}

// The ISO form "yyyy-mm-dd[Thh:mm:ss[.fff](Z|+hh:mm|-hh:mm)]"; `offset` is
// the zone's distance ahead of UTC in days.
bool ParseIsoDate(const char16_t* text, size_t length, CDateTime& fields, double& offset)
{
    unsigned year = 0, month = 0, day = 0;
    int consumed = 0;
    if (ScanText(text, 10, u"%u-%u-%u%n", &year, &month, &day, &consumed) != 3 || consumed != 10)
        return false;
    fields.Set(static_cast<INT>(year), static_cast<INT>(month), static_cast<INT>(day), 0, 0, 0, 0);
    offset = 0;
    if (length == 10)
        return true;
    if (text[10] != u'T')
        return false;

    unsigned hour = 0, minute = 0, second = 0;
    if (ScanText(text + 11, 8, u"%u:%u:%u%n", &hour, &minute, &second, &consumed) != 3 || consumed != 8)
        return false;
    fields.hour = static_cast<INT>(hour);
    fields.minute = static_cast<INT>(minute);
    fields.second = static_cast<INT>(second);

    size_t at = 19;
    if (at < length && text[at] == u'.') {
        ++at;
        while (at < length && text[at] >= u'0' && text[at] <= u'9')
            ++at;
    }
    if (at >= length)
        return false;  // a time needs its zone
    const char16_t designator = text[at];
    if (designator == u'Z')
        return true;
    if (designator != u'+' && designator != u'-')
        return false;
    int offsetHours = 0;
    unsigned offsetMinutes = 0;
    if (ScanText(text + at + 1, 5, u"%d:%u%n", &offsetHours, &offsetMinutes, &consumed) != 2 || consumed != 5)
        return false;
    // The sign belongs to the whole offset, minutes included (-05:30, -00:30).
    const double magnitude = (offsetHours * 3600.0 + offsetMinutes * 60.0) / kSecondsPerDay;
    offset = designator == u'-' ? -magnitude : magnitude;
    return true;
}

}  // namespace

bool IsLeapYear(INT year)
{
    return year % 4 == 0 && (year % 100 != 0 || (year / 100) % 4 == 0);
}

INT DaysInMonth(INT year, INT month)
{
    if (month < 1 || month > 12)
        return 0;
    return month == 2 && IsLeapYear(year) ? 29 : kDaysInMonth[month - 1];
}

INT DayOfWeek(INT year, INT month, INT day)
{
    if (month < 1 || month > 12)
        return 0;
    const std::int64_t y = month < 3 ? std::int64_t{year} - 1 : year;
    const std::int64_t sum = kDayOfWeekOffset[month - 1] + y / 400 - y / 100 + day + y / 4 + y;
    return static_cast<INT>((sum % 7 + 7) % 7);
}

void CDateTime::FromDate(double date)
{
    if (!std::isfinite(date) || std::fabs(date) > kLargestDayNumber) {
        Clear();
        return;
    }
    double whole = std::floor(date);

    // The time of day, each unit rounded to the nearest second.
    const double hours = 24.0 * (date - whole);
    hour = static_cast<INT>(std::floor(hours + 1.0 / 7200.0));
    const double minutes = 60.0 * (hours - hour);
    minute = static_cast<INT>(std::floor(minutes + 1.0 / 120.0));
    second = static_cast<INT>(std::floor(60.0 * (minutes - minute) + 0.5));
    if (hour == 24) {
        // Within half a second of the next midnight: that midnight it is, on
        // the next day (minutes and seconds are 0 here).
        hour = 0;
        whole += 1;
    }

    const auto a = static_cast<std::int64_t>(whole);
    auto y = static_cast<std::int64_t>(static_cast<double>(a) / 365.2425);
    if (y < 0)
        y -= 1;
    std::int64_t yearValue = y + 1;
    std::int64_t dayOfYear = a - DaysBeforeYearAfter(y);
    if (dayOfYear < 1) {
        yearValue = y;
        dayOfYear = a - DaysBeforeYearAfter(y - 1);
    }
    const INT leapIndex = IsLeapYear(static_cast<INT>(yearValue)) ? 1 : 0;
    if (dayOfYear > kDaysBeforeMonth[leapIndex][12]) {
        dayOfYear -= kDaysBeforeMonth[leapIndex][12];
        yearValue += 1;
    }
    year = static_cast<INT>(yearValue);

    const INT leap = IsLeapYear(year) ? 1 : 0;
    INT m = 12;
    while (m > 1 && kDaysBeforeMonth[leap][m - 1] >= dayOfYear)
        --m;
    month = m;
    day = static_cast<INT>(dayOfYear - kDaysBeforeMonth[leap][m - 1]);
    dayOfWeek = DayOfWeek(year, month, day);
}

bool CDateTime::ToDate(double& date) const
{
    date = 0;
    if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        return false;
    const std::int64_t priorYears = std::int64_t{year} - 1;
    const std::int64_t e = priorYears >> 2;
    const std::int64_t days = kDaysBeforeMonth[IsLeapYear(year) ? 1 : 0][month - 1] + day + 365 * priorYears + e -
                              e / 25 + ((e / 25) >> 2);
    if (days == 0)
        return false;
    date = static_cast<double>(days) +
           (second + 60.0 * minute + 3600.0 * hour) / kSecondsPerDay;
    return true;
}

void CDateTime::Set(INT y, INT mo, INT d, INT h, INT mi, INT s, INT dow)
{
    year = y;
    month = mo;
    day = d;
    hour = h;
    minute = mi;
    second = s;
    dayOfWeek = dow;
}

void CDateTime::Clear()
{
    Set(0, 0, 0, 0, 0, 0, 0);
}

void CDateTime::FromSystemTime(const SYSTEMTIME& time)
{
    Set(time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond, time.wDayOfWeek);
}

void CDateTime::FromFileTime(const FILETIME& time)
{
    SYSTEMTIME system{};
    if (FileTimeToSystemTime(&time, &system))
        FromSystemTime(system);
    else
        Clear();
}

void CDateTime::ToSystemTime(SYSTEMTIME& time) const
{
    time = SYSTEMTIME{};
    time.wYear = static_cast<WORD>(year);
    time.wMonth = static_cast<WORD>(month);
    time.wDay = static_cast<WORD>(day);
    time.wHour = static_cast<WORD>(hour);
    time.wMinute = static_cast<WORD>(minute);
    time.wSecond = static_cast<WORD>(second);
    time.wDayOfWeek = static_cast<WORD>(dayOfWeek);
}

void CDateTime::LocalToUtc()
{
    if (!FitsSystemTime(*this))
        return;
    SYSTEMTIME local{}, utc{};
    ToSystemTime(local);
    if (TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc))
        FromSystemTime(utc);
}

void CDateTime::UtcToLocal()
{
    if (!FitsSystemTime(*this))
        return;
    SYSTEMTIME utc{}, local{};
    ToSystemTime(utc);
    if (SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local))
        FromSystemTime(local);
}

bool CDateTime::ToUnixTime(std::int64_t& seconds) const
{
    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    fields.tm_wday = dayOfWeek;
    fields.tm_yday = 0;
    fields.tm_isdst = 0;
    const std::time_t value = timegm(&fields);
    if (value == static_cast<std::time_t>(-1))
        return false;
    seconds = static_cast<std::int64_t>(value);
    return true;
}

double GetCurrentLocalDate()
{
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return DateFromSystemTime(now);
}

double GetCurrentUtcDate()
{
    SYSTEMTIME now{};
    GetSystemTime(&now);
    return DateFromSystemTime(now);
}

std::uint64_t GetCurrentUnixTimeMs()
{
    constexpr std::uint64_t kFileTimeOf1970 = 116444736000000000ULL;
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    const std::uint64_t ticks = (std::uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime;
    return (ticks - kFileTimeOf1970) / 10000;
}

double LocalDateToUtc(double date)
{
    return ConvertDate(date, &CDateTime::LocalToUtc);
}

double UtcDateToLocal(double date)
{
    return ConvertDate(date, &CDateTime::UtcToLocal);
}

bool ParseDateText(const char16_t* text, double& date)
{
    date = 0;
    if (!text)
        return false;
    while (IsIsoBlank(*text))
        ++text;
    const size_t length = winx::WideLength(text);

    CDateTime fields;
    double offset = 0;
    unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    int consumed = 0;
    if (length == 10 && ScanText(text, length, u"%u/%u/%u%n", &year, &month, &day, &consumed) == 3 &&
        consumed == 10) {
        fields.Set(static_cast<INT>(year), static_cast<INT>(month), static_cast<INT>(day), 0, 0, 0, 0);
    } else if (length == 19 &&
               ScanText(text, length, u"%u/%u/%u %u:%u:%u%n", &year, &month, &day, &hour, &minute, &second,
                        &consumed) == 6 &&
               consumed == 19) {
        fields.Set(static_cast<INT>(year), static_cast<INT>(month), static_cast<INT>(day), static_cast<INT>(hour),
                   static_cast<INT>(minute), static_cast<INT>(second), 0);
    } else if (!ParseIsoDate(text, length, fields, offset)) {
        return false;
    }

    double parsed = 0;
    if (!fields.ToDate(parsed))
        return false;
    date = parsed - offset;
    return true;
}

bool FormatDateText(double date, CString& out)
{
    CDateTime fields;
    fields.FromDate(date);
    out.Format(u"%04d/%02u/%02u %02u:%02u:%02u", fields.year, U(fields.month), U(fields.day), U(fields.hour),
               U(fields.minute), U(fields.second));
    return true;
}

bool FormatDateTextInto(double date, char16_t* buffer, int size)
{
    if (!buffer || size <= 0)
        return false;
    CDateTime fields;
    fields.FromDate(date);
    const int written = FormatIntoBuffer(buffer, static_cast<size_t>(size), u"%04d/%02u/%02u %02u:%02u:%02u",
                                         fields.year, U(fields.month), U(fields.day), U(fields.hour),
                                         U(fields.minute), U(fields.second));
    return written > 0 && written < size;
}

bool FormatDateDotted(double date, CString& out)
{
    CDateTime fields;
    fields.FromDate(date);
    out.Format(u"%04d.%02u.%02u", fields.year, U(fields.month), U(fields.day));
    return true;
}

CString& FormatCurrentTime(CString& out, DWORD flags)
{
    SYSTEMTIME now{};
    GetLocalTime(&now);
    out.Empty();
    if (flags & FCT_DATE)
        out.AppendFormat(u"%04hu/%02hu/%02hu", now.wYear, now.wMonth, now.wDay);
    if (flags & FCT_TIME) {
        if (flags & FCT_DATE)
            out.AppendChar(u' ');
        if (!(flags & FCT_SECONDS))
            out.AppendFormat(u"%02hu:%02hu", now.wHour, now.wMinute);
        else if (!(flags & FCT_MILLISECONDS))
            out.AppendFormat(u"%02hu:%02hu:%02hu", now.wHour, now.wMinute, now.wSecond);
        else
            out.AppendFormat(u"%02hu:%02hu:%02hu.%03hu", now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
    }
    return out;
}

CString& FormatUtcOffset(CString& out)
{
    SYSTEMTIME local{}, utc{};
    GetLocalTime(&local);
    GetSystemTime(&utc);
    const double difference = DateFromSystemTime(local) - DateFromSystemTime(utc);
    const int minutes = static_cast<int>(RoundHalfDown(difference * 1440.0));
    // The sign comes from the whole offset, so half an hour behind UTC reads
    // "-0:30" and not "+0:30".
    const unsigned magnitude = static_cast<unsigned>(std::abs(minutes));
    out.Format(u"(UTC%c%u:%02u)", minutes < 0 ? u'-' : u'+', magnitude / 60, magnitude % 60);
    return out;
}
