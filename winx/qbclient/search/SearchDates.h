#pragma once
// Date values of the search language: "created:20150101T0930Z" (an
// absolute date and time, local unless it ends in Z) or "created:week-2"
// (a date relative to today), turned into the UTC day number a statement
// binds and into the text the user interface shows.
//
// Relative dates are computed on the local calendar: the local midnight of
// the day, of the week's Sunday, of the month's first or of the year's
// first, converted to UTC, so they mean the same on both sides of UTC.
// "Today" is the clock's (platform/Clock.h), so tests can fix it.
//
// Free functions without state; any thread.

#include "platform/String.h"

namespace qbsearch {

enum SearchDateUnit : int { kDateAbsolute = 0, kDateDay = 1, kDateWeek = 2, kDateMonth = 3, kDateYear = 4 };

struct SearchDateSpec {
    double m_dDate = 0;  // absolute: the day number as written (local unless m_bUtc)
    bool m_bUtc = false;
    int m_nUnit = kDateAbsolute;
    int m_nCount = 0;    // relative: units back (negative: ahead)
};

// YYYY[MM[DD]][Thh[mm[ss]]][Z] at the cursor; advances past what it used.
bool ParseAbsoluteDate(const char16_t*& cursor, double& date, bool& utc);
// day|week|month|year, optionally followed by -N or +N.
bool ParseRelativeDate(const char16_t*& cursor, int& unit, int& count);
// The UTC day number to bind; 0 for a zero or unknown spec.
double DateSpecToValue(const SearchDateSpec& spec);
// The long local date, with the time (no seconds) when it has one, and
// " GMT" after an absolute UTC date; false when empty.
bool GetDateValueText(CString& text, const SearchDateSpec& spec);
// More than half a second away from a whole day, read in local time (the
// value is converted from UTC first unless `local`).
bool DateHasTimePart(double date, bool local);

}  // namespace qbsearch
