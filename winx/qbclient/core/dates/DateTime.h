#pragma once
// Day numbers and calendar fields.
//
// Every date and time of the program is a day number: a double whose whole
// part counts days of the proleptic Gregorian calendar with 1 January of
// year 1 as day 1 (1 January 1970 is day 719,163) and whose fraction is the
// time of day (seconds since midnight / 86,400). 0 means "no date":
// conversions leave it unchanged. A day number carries no time zone; each
// function says whether it reads or gives local time or UTC.

#include "platform/Clock.h"
#include "platform/String.h"
#include "platform/Types.h"

#include <cstdint>

bool IsLeapYear(INT year);
// Days in `month` (1 to 12) of `year`; 0 for another month.
INT DaysInMonth(INT year, INT month);
// 0 Sunday to 6 Saturday.
INT DayOfWeek(INT year, INT month, INT day);

// Calendar fields of a day number. Milliseconds are never kept.
class CDateTime {
public:
    INT year = 0;
    INT month = 0;      // 1 to 12
    INT day = 0;        // 1 to 31
    INT hour = 0;
    INT minute = 0;
    INT second = 0;
    INT dayOfWeek = 0;  // 0 Sunday to 6 Saturday

    // Fills all seven fields; the time is rounded to the nearest second, and a
    // time that rounds up to midnight is 00:00:00 of the next day. A value
    // that is not a finite day number of a representable year clears them.
    void FromDate(double date);
    // False (and 0) unless month and day form a valid date with a day number
    // other than 0; hours, minutes and seconds are not range-checked and add
    // up as seconds.
    bool ToDate(double& date) const;

    void Set(INT year, INT month, INT day, INT hour, INT minute, INT second, INT dayOfWeek);
    void Clear();

    void FromSystemTime(const SYSTEMTIME& time);
    // FILETIME to calendar fields without a change of zone.
    void FromFileTime(const FILETIME& time);
    void ToSystemTime(SYSTEMTIME& time) const;

    // Reads the fields as local time of the current zone and makes them UTC,
    // and the reverse. Fields that are no valid time stay unchanged.
    void LocalToUtc();
    void UtcToLocal();

    // Seconds since 1970-01-01 00:00:00 UTC, the fields read as UTC
    // (out-of-range fields are normalised); false when they cannot be.
    bool ToUnixTime(std::int64_t& seconds) const;
};

double GetCurrentLocalDate();
double GetCurrentUtcDate();
// Milliseconds since 1970-01-01 00:00:00 UTC.
std::uint64_t GetCurrentUnixTimeMs();

double LocalDateToUtc(double date);
double UtcDateToLocal(double date);

// Accepts "yyyy/mm/dd", "yyyy/mm/dd hh:mm:ss" (both local, as written) and
// ISO "yyyy-mm-dd" or "yyyy-mm-ddThh:mm:ss[.fff](Z|+hh:mm|-hh:mm)" (made UTC
// by the offset). Leading blanks are skipped. False, with 0, for anything else.
bool ParseDateText(const char16_t* text, double& date);

// "yyyy/mm/dd hh:mm:ss".
bool FormatDateText(double date, CString& out);
// The same into a buffer of `size` units (at least 20 are needed); false when
// it does not fit.
bool FormatDateTextInto(double date, char16_t* buffer, int size);
// "yyyy.mm.dd".
bool FormatDateDotted(double date, CString& out);

// Flags of FormatCurrentTime.
inline constexpr DWORD FCT_DATE = 0x1;
inline constexpr DWORD FCT_TIME = 0x2;
inline constexpr DWORD FCT_SECONDS = 0x4;
inline constexpr DWORD FCT_MILLISECONDS = 0x8;  // together with FCT_SECONDS

// Sets `out` to the local date "yyyy/mm/dd" and/or time "hh:mm[:ss[.mmm]]"
// now, the two separated by one space.
CString& FormatCurrentTime(CString& out, DWORD flags);

// Sets `out` to the local zone's offset from UTC now, as "(UTC+8:00)",
// "(UTC-5:30)" or "(UTC-0:30)".
CString& FormatUtcOffset(CString& out);
