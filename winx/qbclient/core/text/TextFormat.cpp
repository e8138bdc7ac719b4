#include "qbclient/core/text/TextFormat.h"

#include "platform/Locale.h"
#include "qbclient/core/buffers/Buffer.h"
#include "qbclient/core/dates/DateTime.h"
#include "qbclient/core/encoding/GuidText.h"
#include "qbclient/core/encoding/Utf8.h"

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
