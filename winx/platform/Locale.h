#pragma once
// Locales: locale identifiers and names, locale information, number formats
// and the user's preferred interface languages, with the Win32 shapes.
//
// The user's choices come from the POSIX locale environment, read on every
// call (nothing is cached, so a test may change it):
//
//   interface language   LC_ALL, else LC_MESSAGES, else LANG
//   formats (numbers)    LC_ALL, else LC_NUMERIC, else LANG
//   system locale        LANG
//   preferred languages  the entries of LANGUAGE (a colon-separated list),
//                        then the interface language; LANGUAGE is ignored
//                        while the interface variables name no locale (unset,
//                        "C", "POSIX"), as gettext does
//
// A value "ll_CC.encoding@modifier" stands for the locale "ll-CC"; "C",
// "POSIX" and their ".encoding" forms, and anything that is not a language
// code (2 or 3 letters) optionally followed by a region (2 letters or 3
// digits), stand for no locale. Locale data (separators, grouping, names)
// and the mapping between locale identifiers and names come from ICU.
//
// Windows always has a user and a system locale; here, when the environment
// names none, the interface language, the format locale and the system
// locale are "en-US", as on a Windows installed with its defaults. The
// preferred-language list has no such default: it is empty then. A locale
// identifier or name that stands for no locale makes the functions fail as
// Windows does (0 or FALSE, last error ERROR_INVALID_PARAMETER).

#include "platform/String.h"
#include "platform/Types.h"

using LCID = DWORD;
using LANGID = WORD;
using LCTYPE = DWORD;

// Locale identifiers with a meaning of their own.
inline constexpr LCID LOCALE_NEUTRAL = 0x0000;            // the user's format locale
inline constexpr LCID LOCALE_USER_DEFAULT = 0x0400;       // the user's format locale
inline constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;     // the system locale (LANG)
inline constexpr LCID LOCALE_CUSTOM_DEFAULT = 0x0C00;     // the user's format locale
inline constexpr LCID LOCALE_CUSTOM_UNSPECIFIED = 0x1000; // none
inline constexpr LCID LOCALE_CUSTOM_UI_DEFAULT = 0x1400;  // the interface language

// Locale names with a meaning of their own (GetLocaleInfoEx).
inline constexpr const char16_t* LOCALE_NAME_USER_DEFAULT = nullptr;
inline constexpr const char16_t* LOCALE_NAME_SYSTEM_DEFAULT = u"!x-sys-default-locale";
inline constexpr int LOCALE_NAME_MAX_LENGTH = 85;

// Information types of GetLocaleInfoW/GetLocaleInfoEx.
inline constexpr LCTYPE LOCALE_SNATIVELANGUAGENAME = 0x0004;  // the language's own name
inline constexpr LCTYPE LOCALE_SDECIMAL = 0x000E;
inline constexpr LCTYPE LOCALE_STHOUSAND = 0x000F;
inline constexpr LCTYPE LOCALE_SGROUPING = 0x0010;   // "3;0", "3;2;0", "0"
inline constexpr LCTYPE LOCALE_IDIGITS = 0x0011;     // fractional digits of numbers
inline constexpr LCTYPE LOCALE_ILZERO = 0x0012;      // "1": leading zero before the decimal separator
inline constexpr LCTYPE LOCALE_SISO639LANGNAME = 0x0059;
inline constexpr LCTYPE LOCALE_SISO3166CTRYNAME = 0x005A;
inline constexpr LCTYPE LOCALE_SNAME = 0x005C;       // "ll-CC"
inline constexpr LCTYPE LOCALE_SENGLISHLANGUAGENAME = 0x1001;
inline constexpr LCTYPE LOCALE_INEGNUMBER = 0x1010;  // the NUMBERFMTW negative order
// Accepted with any information type and ignored: there are no user
// overrides here.
inline constexpr LCTYPE LOCALE_NOUSEROVERRIDE = 0x80000000;

// Flags of GetUserPreferredUILanguages.
inline constexpr DWORD MUI_LANGUAGE_ID = 0x4;
inline constexpr DWORD MUI_LANGUAGE_NAME = 0x8;

// One item of locale information with its terminator into `data` (`size`
// units). Returns the units written with the terminator; with `size` 0 the
// units needed and nothing is written. 0 on failure: ERROR_INVALID_PARAMETER
// for an unknown locale or information type, ERROR_INSUFFICIENT_BUFFER when
// the text does not fit (nothing is written then).
int GetLocaleInfoW(LCID locale, LCTYPE type, char16_t* data, int size);
// The same for a locale given by name ("de-CH", "de_CH"; see the names above).
int GetLocaleInfoEx(const char16_t* localeName, LCTYPE type, char16_t* data, int size);

// The locale identifier of the interface language; 0 when ICU has no
// identifier for it.
LANGID GetUserDefaultUILanguage();
// The locale identifier of the user's format locale (0 when ICU has none).
LCID GetUserDefaultLCID();

// The user's preferred interface languages as a list of NUL-terminated names
// ("fr-FR") that ends with an empty name. Only MUI_LANGUAGE_NAME is
// supported (MUI_LANGUAGE_ID fails with ERROR_INVALID_PARAMETER). With a
// null `buffer` only *count and *bufferSize (units, with every terminator)
// are set; a buffer of fewer than *bufferSize units fails with
// ERROR_INSUFFICIENT_BUFFER and *bufferSize set to the size needed. An empty
// list succeeds with *count 0 and a buffer of two NULs.
BOOL GetUserPreferredUILanguages(DWORD flags, ULONG* count, char16_t* buffer, ULONG* bufferSize);

// How GetNumberFormatW lays out a number. Grouping is the Windows grouping
// number: its decimal digits from the most significant are the group sizes
// from the decimal separator leftwards; a last digit other than 0 repeats
// (3 gives 1,234,567; 32 gives 12,34,567; 30 gives 1234,567; 0 no groups).
struct NUMBERFMTW {
    UINT NumDigits;
    UINT LeadingZero;
    UINT Grouping;
    char16_t* lpDecimalSep;
    char16_t* lpThousandSep;
    UINT NegativeOrder;  // 0 "(1.1)", 1 "-1.1", 2 "- 1.1", 3 "1.1-", 4 "1.1 -"
};

// Formats `value` (digits with an optional leading '-' and one optional '.',
// in the C locale) as the format says, or, with a null format, as the
// locale's number format says. Fractional digits beyond NumDigits are
// rounded half away from zero; missing ones are padded with zeros. The
// result goes to `out` as GetLocaleInfoW's does (units with the terminator;
// `size` 0 asks for the size). `flags` must be 0 or LOCALE_NOUSEROVERRIDE.
// 0 on failure, with ERROR_INVALID_PARAMETER for a value that is not a
// number, an unknown locale or a bad format, ERROR_INVALID_FLAGS, or
// ERROR_INSUFFICIENT_BUFFER.
int GetNumberFormatW(LCID locale, DWORD flags, const char16_t* value, const NUMBERFMTW* format, char16_t* out,
                     int size);

namespace winx {

// The language tag ("ll-CC" or "ll") that a POSIX locale value stands for;
// empty for "C", "POSIX" and values that name no locale.
CString LocaleTagFromPosix(const char* value);

}  // namespace winx
