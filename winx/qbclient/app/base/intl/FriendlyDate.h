#pragma once
// Friendly dates ("1 minute ago", "Today 3:04 PM", "Yesterday", a short date)
// and the texts of validation result codes, for lists, headers, popovers and
// messages. Texts come from the interface language's string table.
//
// Dates are day numbers (core/DateTime.h).

#include "platform/String.h"
#include "platform/Types.h"

// Bits of the options word of FormatFriendlyDate.
enum FriendlyDateOptions : DWORD {
    FFD_DATE_ONLY = 0x01,          // the plain format is the date alone; relative day words get no time...
    FFD_WITH_TIME = 0x02,          // ...unless this bit is set too
    FFD_NO_MINUTES_AGO = 0x04,     // never "minutes ago"
    FFD_NO_YESTERDAY = 0x08,       // never "Yesterday"
    FFD_NO_TOMORROW = 0x10,        // never "Tomorrow"
    FFD_TODAY_AS_TIME = 0x20,      // a date of today is its time alone, not "Today"
    FFD_MONTH_DAY = 0x40,          // plain format "MMM dd" ("MMM dd, yyyy" more than 365 days back)
    FFD_LOCAL = 0x80,              // the date is local time already (else UTC)
};

// The friendly text of a date; empty for 0. Follows the option
// AlwaysShowFormattedDate of the program's options (the plain format only).
CString FormatFriendlyDate(double date, DWORD options);
// The plain format of a (local) date `ageInDays` old.
CString FormatDate(double date, double ageInDays, DWORD options);
// Appends a space and the date's time without seconds; nothing (false) when
// the options ask for the date alone (bit 0 without bit 1).
bool AppendTimeText(CString& text, double date, DWORD options);

// The phrase that follows a field's name for a validation result code (see
// LimitsValidator.h): "can't be empty", "too long"...; "code: %d" for a code
// without one.
CString GetErrorCodeText(int code);
