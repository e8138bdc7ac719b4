#pragma once
// Date and time texts from Windows-style pictures, with the user's locale
// names.
//
// Date pictures: d, dd (day), ddd, dddd (day name), M, MM (month), MMM, MMMM
// (month name), y, yy (two-digit year), yyyy (full year), g, gg (era). Time
// pictures: h, hh (12-hour), H, HH (24-hour), m, mm, s, ss, t (first letter of
// the time marker), tt (time marker). Text in single quotes is copied as it
// is ('' is one quote); any other character is copied. A date picture copies
// time letters and a time picture date letters.

#include "platform/Clock.h"
#include "platform/String.h"
#include "platform/Types.h"

// Flags of the date texts (the defaults of the locale; none may be combined
// with an own picture).
inline constexpr DWORD DATE_SHORTDATE = 0x00000001;
inline constexpr DWORD DATE_LONGDATE = 0x00000002;
inline constexpr DWORD DATE_YEARMONTH = 0x00000008;
// Flags of the time texts (they apply to an own picture too).
inline constexpr DWORD TIME_NOMINUTESORSECONDS = 0x00000001;
inline constexpr DWORD TIME_NOSECONDS = 0x00000002;
inline constexpr DWORD TIME_NOTIMEMARKER = 0x00000004;
inline constexpr DWORD TIME_FORCE24HOURFORMAT = 0x00000008;
// Accepted with any text and without effect here: the locale's own values are
// the only ones.
inline constexpr DWORD LOCALE_NOUSEROVERRIDE = 0x80000000;

// The names and default pictures of one locale.
struct CDateLocale {
    const char16_t* dayNames[7];        // Sunday first
    const char16_t* dayAbbreviations[7];
    const char16_t* monthNames[12];
    const char16_t* monthAbbreviations[12];
    const char16_t* amMarker;
    const char16_t* pmMarker;
    const char16_t* era;
    const char16_t* shortDatePicture;
    const char16_t* longDatePicture;
    const char16_t* yearMonthPicture;
    const char16_t* timePicture;
};

// The locale of the user's date and time texts (US English for now).
const CDateLocale& UserDateLocale();

// Like the system's date and time formatting: writes the text and its
// terminator into `out` (`size` units) and returns the units written with the
// terminator; with `size` 0 only returns the units needed. 0 on failure, with
// the last error ERROR_INSUFFICIENT_BUFFER (too small), ERROR_INVALID_FLAGS or
// ERROR_INVALID_PARAMETER (fields that are no valid date or time). A null
// picture takes the locale's default for the flags.
int FormatDateByPicture(const SYSTEMTIME& time, DWORD flags, const char16_t* picture, char16_t* out, int size);
int FormatTimeByPicture(const SYSTEMTIME& time, DWORD flags, const char16_t* picture, char16_t* out, int size);
