#pragma once
// Conversions between the service's value forms and the program's.
//
// GUIDs travel as 36 characters of lower-case hexadecimal,
// "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx"; times as i64 milliseconds since
// 1970-01-01 00:00 UTC, with 0 for "no time". The program's date value is a
// day number with 719163 at 1970-01-01 (DateTime.h), and 0 is "no date" too,
// so the date of exactly 1970-01-01 00:00 becomes the time 0 and reads back
// as no date.

#include "platform/Com.h"

#include <cstdint>
#include <string>

// The text of `guid`: the first 32-bit part, the two 16-bit parts, then the
// eight last bytes in order.
std::string GuidToStdString(const GUID& guid);

// The GUID of such a text (hexadecimal digits of either case); all zero when
// the text is empty or its eleven parts cannot all be read.
GUID ParseGuid(const std::string& text);

// Stores the date value of an Orbis time in `date` (0 for the time 0) and
// tells whether the time was not 0.
bool TimestampToDate(int64_t milliseconds, double& date);

// The Orbis time of a date value; 0 for the date value 0, and for a value
// that is no finite date within the range of the time.
int64_t DateToTimestamp(double date);

// The present time of the program's clock as an Orbis time.
int64_t CurrentTimestamp();
