#pragma once
// Small helpers that make texts: printf-style formatting, GUIDs, UTF-8 to
// UTF-16, byte sizes with units, hexadecimal, UTF-16 code points, numbers in
// the user's digit grouping, compact ISO 8601 time stamps and the names of
// WinINet error codes.

#include "platform/Com.h"
#include "platform/String.h"
#include "platform/Types.h"
#include "qbclient/core/net/WinInetErrorName.h"  // GetWinInetErrorName

#include <string>

class CBuffer;

// ---- Strings and GUIDs ----

// A new string formatted printf-style (wide format: "%s" takes UTF-16 text).
template <class... Args>
CString FormatString(const char16_t* format, const Args&... args)
{
    CString text;
    text.Format(format, args...);
    return text;
}

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case; without the braces
// when `withoutBraces`.
CString FormatGuid(const GUID& guid, bool withoutBraces = false);

// The UTF-16 form of UTF-8 bytes; malformed sequences become U+FFFD.
CString Utf8StringToCString(const std::string& utf8);

// ---- Sizes ----

// "%.*f%s" of decimals, value and the unit " B", " KB", " MB", " GB" or
// " TB" of `unitIndex` (0 to 4; a larger index counts as 4). The unit is
// left out when the byte count is 0 and `alwaysShowUnit` is false.
CString FormatSizeWithUnit(ULONGLONG byteCount, int decimals, double value, UINT unitIndex, bool alwaysShowUnit);

// The byte count in the largest unit that keeps it at 1 or more (dividing by
// 1,024 at most four times): one decimal below 100 in units above bytes,
// unit always shown ("1.5 KB", "512 B", "150 KB").
CString FormatByteSizeText(ULONGLONG byteCount);
// No decimal in bytes or from 100 on; else one decimal when forced or when
// the value has a fraction ("2 KB", forced "2.0 KB"); a zero count is "0".
CString FormatByteSizeCompact(ULONGLONG byteCount, bool forceDecimal);
// As FormatByteSizeText, without any decimal when `noDecimals`.
CString FormatByteSizeRounded(ULONGLONG byteCount, bool noDecimals);

// ---- Hexadecimal ----

// Two lower-case digits per byte.
CString BytesToHex(const void* bytes, UINT count);

// Appends one byte per pair of hexadecimal digits (either case, high digit
// first) to `out`, stopping at the first pair that holds another character
// or when fewer than two characters remain. Returns the characters consumed.
UINT HexToBytes(const char16_t* hex, CBuffer& out);

// The value of '0'-'9', 'a'-'f' or 'A'-'F'; false for any other character.
bool HexDigitValue(char16_t ch, BYTE& value);

// ---- UTF-16 code points ----

// The code point at `text` and the units it takes (`unitCount`): a
// surrogate pair gives the supplementary code point (2); a lone surrogate
// gives '?' (1); null gives 0 (0).
UINT DecodeUtf16(const char16_t* text, int& unitCount);

// Writes the code point into `units` (room for two; the second is 0 when not
// used) and returns the units written: a surrogate pair for U+10000 to
// U+10FFFF, '?' for values above U+10FFFF; 0 for a null output.
int EncodeUtf16(UINT codePoint, char16_t* units);

// Whether the code point lies in the Hangul, CJK, kana and half- and
// full-width ranges that need East Asian text handling.
bool IsEastAsianCodePoint(UINT codePoint);
// Whether any code point of the NUL-terminated text does; false for null.
bool ContainsEastAsianText(const char16_t* text);

// ---- Numbers and dates ----

// The number in the user's number format, without decimals ("1,234,567";
// "12,34,567" with Indian grouping); empty when it cannot be formatted.
CString FormatGroupedNumber(UINT number);

// "yyyymmddThhmmss" of the day number's fields, with a trailing "Z" when
// `withZ`; no change of time zone is made.
CString FormatCompactTimestamp(double date, bool withZ);
bool FormatCompactTimestampInto(double date, bool withZ, CString& out);

// Reads "yyyymmddThhmmss" with an optional trailing "Z"; every field must be
// there and form a valid date and time. 0 (false) when the text does not
// parse.
double ParseCompactTimestamp(const char16_t* text);
bool ParseCompactTimestampInto(const char16_t* text, double& date);
