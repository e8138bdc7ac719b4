#pragma once
// Date and time texts in the user's locale (see DatePicture.h for the
// pictures and flags).

#include "platform/Clock.h"
#include "platform/String.h"
#include "platform/Types.h"
#include "qbclient/core/dates/DatePicture.h"

// The date (time) of `time` with the flags and the picture, or the locale's
// default when the picture is null. False when the fields are no valid date
// (time) or the flags are not allowed.
bool GetDateFormatText(const SYSTEMTIME& time, CString& out, DWORD flags, const char16_t* picture);
bool GetTimeFormatText(const SYSTEMTIME& time, CString& out, DWORD flags, const char16_t* picture);

// The same for a day number (no change of zone); false for 0.
bool FormatLocaleDate(double date, CString& out, DWORD flags, const char16_t* picture);
bool FormatLocaleTime(double date, CString& out, DWORD flags, const char16_t* picture);

// Appends the locale date text, one space and the locale time text (default
// pictures) to `out`; appends nothing and gives false unless both are made.
bool FormatDateTime(double date, CString& out, DWORD dateFlags, DWORD timeFlags);

// The locale's short date without the year and its separator ("M/d" for
// "M/d/yyyy", "d.M" for "d.M.yyyy"); false for 0 or when the short-date
// picture has no year.
bool FormatShortDateWithoutYear(double date, CString& out);
