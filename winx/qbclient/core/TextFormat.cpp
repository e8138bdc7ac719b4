#include "qbclient/core/TextFormat.h"

#include "platform/Locale.h"
#include "qbclient/core/Buffer.h"
#include "qbclient/core/DateTime.h"
#include "qbclient/core/GuidText.h"
#include "qbclient/core/MessageText.h"
#include "qbclient/core/Utf8.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <iterator>

namespace {

constexpr std::array<const char16_t*, 5> kSizeUnits = {u" B", u" KB", u" MB", u" GB", u" TB"};

// The value in its unit: v is the count divided by 1,024 while it is at least
// 1,024, at most four times; u counts the divisions.
struct ScaledSize {
    double value = 0;
    UINT unit = 0;
};

ScaledSize ScaleByteCount(ULONGLONG byteCount)
{
    ScaledSize size{static_cast<double>(byteCount), 0};
    while (size.value >= 1024.0 && size.unit < 4) {
        size.value /= 1024.0;
        ++size.unit;
    }
    return size;
}

struct CodeRange {
    UINT first;
    UINT last;
};

// Hangul Jamo, CJK radicals to Bopomofo extended, Katakana extensions to CJK
// unified ideographs, Hangul Jamo extended-A, Hangul syllables and extended-B,
// CJK compatibility ideographs, CJK compatibility forms, half-width forms,
// kana supplement, and the supplementary ideograph blocks. Sorted, disjoint.
constexpr std::array<CodeRange, 12> kEastAsianRanges = {{
    {0x1100, 0x11FF},
    {0x2E80, 0x31BF},
    {0x31F0, 0x9FFF},
    {0xA960, 0xA97F},
    {0xAC00, 0xD7FF},
    {0xF900, 0xFAFF},
    {0xFE30, 0xFE4F},
    {0xFF61, 0xFFDC},
    {0x1B000, 0x1B0FF},
    {0x20000, 0x2A6DF},
    {0x2A700, 0x2CEAF},
    {0x2F800, 0x2FA1F},
}};

struct WinInetName {
    DWORD code;
    const char16_t* name;
};

// Sorted by code.
constexpr WinInetName kWinInetNames[] = {
    {0, u"SUCCESS"},
    {12001, u"INTERNET_OUT_OF_HANDLES"},
    {12002, u"INTERNET_TIMEOUT"},
    {12003, u"INTERNET_EXTENDED_ERROR"},
    {12004, u"INTERNET_INTERNAL_ERROR"},
    {12005, u"INTERNET_INVALID_URL"},
    {12006, u"INTERNET_UNRECOGNIZED_SCHEME"},
    {12007, u"INTERNET_NAME_NOT_RESOLVED"},
    {12008, u"INTERNET_PROTOCOL_NOT_FOUND"},
    {12009, u"INTERNET_INVALID_OPTION"},
    {12010, u"INTERNET_BAD_OPTION_LENGTH"},
    {12011, u"INTERNET_OPTION_NOT_SETTABLE"},
    {12012, u"INTERNET_SHUTDOWN"},
    {12013, u"INTERNET_INCORRECT_USER_NAME"},
    {12014, u"INTERNET_INCORRECT_PASSWORD"},
    {12015, u"INTERNET_LOGIN_FAILURE"},
    {12016, u"INTERNET_INVALID_OPERATION"},
    {12017, u"INTERNET_OPERATION_CANCELLED"},
    {12018, u"INTERNET_INCORRECT_HANDLE_TYPE"},
    {12019, u"INTERNET_INCORRECT_HANDLE_STATE"},
    {12020, u"INTERNET_NOT_PROXY_REQUEST"},
    {12021, u"INTERNET_REGISTRY_VALUE_NOT_FOUND"},
    {12022, u"INTERNET_BAD_REGISTRY_PARAMETER"},
    {12023, u"INTERNET_NO_DIRECT_ACCESS"},
    {12024, u"INTERNET_NO_CONTEXT"},
    {12025, u"INTERNET_NO_CALLBACK"},
    {12026, u"INTERNET_REQUEST_PENDING"},
    {12027, u"INTERNET_INCORRECT_FORMAT"},
    {12028, u"INTERNET_ITEM_NOT_FOUND"},
    {12029, u"INTERNET_CANNOT_CONNECT"},
    {12030, u"INTERNET_CONNECTION_ABORTED"},
    {12031, u"INTERNET_CONNECTION_RESET"},
    {12032, u"INTERNET_FORCE_RETRY"},
    {12033, u"INTERNET_INVALID_PROXY_REQUEST"},
    {12034, u"INTERNET_NEED_UI"},
    {12036, u"INTERNET_HANDLE_EXISTS"},
    {12037, u"INTERNET_SEC_CERT_DATE_INVALID"},
    {12038, u"INTERNET_SEC_CERT_CN_INVALID"},
    {12039, u"INTERNET_HTTP_TO_HTTPS_ON_REDIR"},
    {12040, u"INTERNET_HTTPS_TO_HTTP_ON_REDIR"},
    {12041, u"INTERNET_MIXED_SECURITY"},
    {12042, u"INTERNET_CHG_POST_IS_NON_SECURE"},
    {12043, u"INTERNET_POST_IS_NON_SECURE"},
    {12044, u"INTERNET_CLIENT_AUTH_CERT_NEEDED"},
    {12045, u"INTERNET_INVALID_CA"},
    {12046, u"INTERNET_CLIENT_AUTH_NOT_SETUP"},
    {12047, u"INTERNET_ASYNC_THREAD_FAILED"},
    {12048, u"INTERNET_REDIRECT_SCHEME_CHANGE"},
    {12049, u"INTERNET_DIALOG_PENDING"},
    {12050, u"INTERNET_RETRY_DIALOG"},
    {12052, u"INTERNET_HTTPS_HTTP_SUBMIT_REDIR"},
    {12053, u"INTERNET_INSERT_CDROM"},
    {12054, u"INTERNET_FORTEZZA_LOGIN_NEEDED"},
    {12055, u"INTERNET_SEC_CERT_ERRORS"},
    {12056, u"INTERNET_SEC_CERT_NO_REV"},
    {12057, u"INTERNET_SEC_CERT_REV_FAILED"},
    {12150, u"HTTP_HEADER_NOT_FOUND"},
    {12151, u"HTTP_DOWNLEVEL_SERVER"},
    {12152, u"HTTP_INVALID_SERVER_RESPONSE"},
    {12153, u"HTTP_INVALID_HEADER"},
    {12154, u"HTTP_INVALID_QUERY_REQUEST"},
    {12155, u"HTTP_HEADER_ALREADY_EXISTS"},
    {12156, u"HTTP_REDIRECT_FAILED"},
    {12157, u"INTERNET_SECURITY_CHANNEL_ERROR"},
    {12158, u"INTERNET_UNABLE_TO_CACHE_FILE"},
    {12159, u"INTERNET_TCPIP_NOT_INSTALLED"},
    {12160, u"HTTP_NOT_REDIRECTED"},
    {12161, u"HTTP_COOKIE_NEEDS_CONFIRMATION"},
    {12162, u"HTTP_COOKIE_DECLINED"},
    {12163, u"INTERNET_DISCONNECTED"},
    {12164, u"INTERNET_SERVER_UNREACHABLE"},
    {12165, u"INTERNET_PROXY_SERVER_UNREACHABLE"},
    {12166, u"INTERNET_BAD_AUTO_PROXY_SCRIPT"},
    {12167, u"INTERNET_UNABLE_TO_DOWNLOAD_SCRIPT"},
    {12168, u"HTTP_REDIRECT_NEEDS_CONFIRMATION"},
    {12169, u"INTERNET_SEC_INVALID_CERT"},
    {12170, u"INTERNET_SEC_CERT_REVOKED"},
    {12171, u"INTERNET_FAILED_DUETOSECURITYCHECK"},
    {12172, u"INTERNET_NOT_INITIALIZED"},
    {12173, u"INTERNET_NEED_MSN_SSPI_PKG"},
    {12174, u"INTERNET_LOGIN_FAILURE_DISPLAY_ENTITY_BODY"},
    {12175, u"INTERNET_DECODING_FAILED"},
};

// Reads up to `width` decimal digits (at least one) at `text`, moving it on.
bool ReadField(const char16_t*& text, int width, INT& value)
{
    value = 0;
    int digits = 0;
    while (digits < width && *text >= u'0' && *text <= u'9') {
        value = value * 10 + (*text - u'0');
        ++text;
        ++digits;
    }
    return digits > 0;
}

// The Windows grouping number of a LOCALE_SGROUPING text: its digits 1 to 9
// in order, times 10 unless the text ends in '0' ("3;0" 3, "3;2;0" 32, "3" 30).
UINT GroupingNumberOf(const char16_t* grouping)
{
    UINT number = 0;
    char16_t last = 0;
    for (const char16_t* p = grouping; *p; ++p) {
        if (*p >= u'1' && *p <= u'9')
            number = number * 10 + static_cast<UINT>(*p - u'0');
        last = *p;
    }
    if (last != u'0')
        number *= 10;
    return number;
}

}  // namespace

CString FormatGuid(const GUID& guid, bool withoutBraces)
{
    CString text;
    FormatGuidInto(guid, text, withoutBraces);
    return text;
}

CString Utf8StringToCString(const std::string& utf8)
{
    CString text;
    if (!utf8.empty())
        AppendUtf8ToString(utf8.data(), static_cast<UINT>(std::min<size_t>(utf8.size(), UINT_MAX)), text);
    return text;
}

CString FormatSizeWithUnit(ULONGLONG byteCount, int decimals, double value, UINT unitIndex, bool alwaysShowUnit)
{
    const char16_t* unit = byteCount == 0 && !alwaysShowUnit ? u"" : kSizeUnits[std::min<UINT>(unitIndex, 4)];
    return FormatString(u"%.*f%s", decimals, value, unit);
}

CString FormatByteSizeText(ULONGLONG byteCount)
{
    const ScaledSize size = ScaleByteCount(byteCount);
    const int decimals = size.unit > 0 && size.value < 100.0 ? 1 : 0;
    return FormatSizeWithUnit(byteCount, decimals, size.value, size.unit, true);
}

CString FormatByteSizeCompact(ULONGLONG byteCount, bool forceDecimal)
{
    const ScaledSize size = ScaleByteCount(byteCount);
    int decimals = 0;
    if (size.unit > 0 && size.value < 100.0)
        decimals = forceDecimal || size.value != std::floor(size.value) ? 1 : 0;
    return FormatSizeWithUnit(byteCount, decimals, size.value, size.unit, false);
}

CString FormatByteSizeRounded(ULONGLONG byteCount, bool noDecimals)
{
    const ScaledSize size = ScaleByteCount(byteCount);
    const int decimals = !noDecimals && size.unit > 0 && size.value < 100.0 ? 1 : 0;
    return FormatSizeWithUnit(byteCount, decimals, size.value, size.unit, true);
}

CString BytesToHex(const void* bytes, UINT count)
{
    static constexpr char16_t kDigits[] = u"0123456789abcdef";
    CString text;
    if (!bytes)
        return text;
    const BYTE* data = static_cast<const BYTE*>(bytes);
    text.Preallocate(static_cast<int>(std::min<ULONGLONG>(2ULL * count, INT_MAX)));
    for (UINT i = 0; i < count; ++i) {
        text.AppendChar(kDigits[data[i] >> 4]);
        text.AppendChar(kDigits[data[i] & 0x0F]);
    }
    return text;
}

bool HexDigitValue(char16_t ch, BYTE& value)
{
    if (ch >= u'0' && ch <= u'9')
        value = static_cast<BYTE>(ch - u'0');
    else if (ch >= u'a' && ch <= u'f')
        value = static_cast<BYTE>(ch - u'a' + 10);
    else if (ch >= u'A' && ch <= u'F')
        value = static_cast<BYTE>(ch - u'A' + 10);
    else
        return false;
    return true;
}

UINT HexToBytes(const char16_t* hex, CBuffer& out)
{
    const size_t length = winx::WideLength(hex);
    if (length < 2 || !out.Reserve(static_cast<UINT>(std::min<size_t>(length / 2, UINT_MAX))))
        return 0;
    UINT consumed = 0;
    while (length - consumed >= 2) {
        BYTE high = 0;
        BYTE low = 0;
        if (!HexDigitValue(hex[consumed], high) || !HexDigitValue(hex[consumed + 1], low))
            break;
        const BYTE byte = static_cast<BYTE>(high << 4 | low);
        if (!out.Append(&byte, 1))
            break;
        consumed += 2;
    }
    return consumed;
}

UINT DecodeUtf16(const char16_t* text, int& unitCount)
{
    if (!text) {
        unitCount = 0;
        return 0;
    }
    unitCount = 1;
    const UINT unit = text[0];
    if (unit < 0xD800 || unit > 0xDFFF)
        return unit;
    if (unit <= 0xDBFF && text[1] >= 0xDC00 && text[1] <= 0xDFFF) {
        unitCount = 2;
        return 0x10000 + ((unit - 0xD800) << 10) + (static_cast<UINT>(text[1]) - 0xDC00);
    }
    return u'?';
}

int EncodeUtf16(UINT codePoint, char16_t* units)
{
    if (!units)
        return 0;
    units[1] = 0;
    if (codePoint >= 0x110000) {
        units[0] = u'?';
        return 1;
    }
    if (codePoint >= 0x10000) {
        const UINT offset = codePoint - 0x10000;
        units[0] = static_cast<char16_t>(0xD800 + (offset >> 10));
        units[1] = static_cast<char16_t>(0xDC00 + (offset & 0x3FF));
        return 2;
    }
    units[0] = static_cast<char16_t>(codePoint);
    return 1;
}

bool IsEastAsianCodePoint(UINT codePoint)
{
    const auto* range = std::lower_bound(std::begin(kEastAsianRanges), std::end(kEastAsianRanges), codePoint,
                                         [](const CodeRange& r, UINT cp) { return r.last < cp; });
    return range != std::end(kEastAsianRanges) && range->first <= codePoint;
}

bool ContainsEastAsianText(const char16_t* text)
{
    if (!text)
        return false;
    while (*text) {
        int units = 0;
        if (IsEastAsianCodePoint(DecodeUtf16(text, units)))
            return true;
        text += units;
    }
    return false;
}

CString FormatGroupedNumber(UINT number)
{
    char16_t decimalSeparator[16] = {};
    char16_t thousandSeparator[16] = {};
    char16_t grouping[16] = {};
    GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, decimalSeparator, 16);
    GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, thousandSeparator, 16);
    GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SGROUPING, grouping, 16);

    NUMBERFMTW format{};
    format.NumDigits = 0;
    format.LeadingZero = 0;
    format.Grouping = GroupingNumberOf(grouping);
    format.lpDecimalSep = decimalSeparator;
    format.lpThousandSep = thousandSeparator;
    format.NegativeOrder = 0;

    char16_t formatted[128] = {};
    const CString digits = FormatString(u"%u", number);
    if (GetNumberFormatW(LOCALE_USER_DEFAULT, 0, digits, &format, formatted, 128) == 0)
        return CString();
    return CString(formatted);
}

CString FormatCompactTimestamp(double date, bool withZ)
{
    CString text;
    FormatCompactTimestampInto(date, withZ, text);
    return text;
}

bool FormatCompactTimestampInto(double date, bool withZ, CString& out)
{
    CDateTime fields;
    fields.FromDate(date);
    out.Format(withZ ? u"%04u%02u%02uT%02u%02u%02uZ" : u"%04u%02u%02uT%02u%02u%02u", fields.year, fields.month,
               fields.day, fields.hour, fields.minute, fields.second);
    return true;
}

double ParseCompactTimestamp(const char16_t* text)
{
    double date = 0;
    ParseCompactTimestampInto(text, date);
    return date;
}

bool ParseCompactTimestampInto(const char16_t* text, double& date)
{
    date = 0;
    if (!text)
        return false;
    INT year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    const char16_t* p = text;
    if (!ReadField(p, 4, year) || !ReadField(p, 2, month) || !ReadField(p, 2, day) || *p++ != u'T' ||
        !ReadField(p, 2, hour) || !ReadField(p, 2, minute) || !ReadField(p, 2, second))
        return false;
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour > 23 ||
        minute > 59 || second > 59)
        return false;
    CDateTime fields;
    fields.Set(year, month, day, hour, minute, second, DayOfWeek(year, month, day));
    if (!fields.ToDate(date)) {
        date = 0;
        return false;
    }
    return true;
}

CString GetWinInetErrorName(DWORD code)
{
    const auto* entry = std::lower_bound(std::begin(kWinInetNames), std::end(kWinInetNames), code,
                                         [](const WinInetName& e, DWORD c) { return e.code < c; });
    if (entry != std::end(kWinInetNames) && entry->code == code)
        return CString(entry->name);
    CString text;
    GetErrorText(text, code);
    if (text.IsEmpty())
        text.Format(u"%u", code);
    return text;
}
