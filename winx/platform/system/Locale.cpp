#include "platform/Locale.h"

#include "platform/Error.h"
#include "platform/Unicode.h"

#include <unicode/dcfmtsym.h>
#include <unicode/decimfmt.h>
#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/uloc.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A locale as a language code and an optional region.
struct LocaleId {
    std::string language;  // lower case, 2 or 3 letters
    std::string region;    // upper case letters or 3 digits; may be empty

    std::string Tag() const { return region.empty() ? language : language + "-" + region; }
    icu::Locale ToIcu() const { return icu::Locale(language.c_str(), region.empty() ? nullptr : region.c_str()); }
};

const LocaleId kDefaultLocale{"en", "US"};

bool IsAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

// "ll", "ll_CC", "ll-CC", "lll_CCC" (region as letters or digits), with any
// ".encoding" and "@modifier" cut off first.
std::optional<LocaleId> ParseLocale(std::string_view text)
{
    text = text.substr(0, text.find_first_of(".@"));
    const size_t separator = text.find_first_of("_-");
    const std::string_view language = text.substr(0, separator);
    const std::string_view region = separator == std::string_view::npos ? std::string_view() : text.substr(separator + 1);

    if (language.size() < 2 || language.size() > 3)
        return std::nullopt;
    for (char c : language)
        if (!IsAsciiLetter(c))
            return std::nullopt;
    const bool letterRegion = region.size() == 2 && IsAsciiLetter(region[0]) && IsAsciiLetter(region[1]);
    const bool digitRegion = region.size() == 3 && IsAsciiDigit(region[0]) && IsAsciiDigit(region[1]) &&
                             IsAsciiDigit(region[2]);
    if (separator != std::string_view::npos && !letterRegion && !digitRegion)
        return std::nullopt;

    LocaleId id;
    for (char c : language)
        id.language += static_cast<char>(c | 0x20);
    for (char c : region)
        id.region += IsAsciiLetter(c) ? static_cast<char>(c & ~0x20) : c;
    return id;
}

// The value of the first variable that is set and not empty (POSIX: a set
// LC_ALL wins over everything, whatever it says).
const char* FirstSetVariable(std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        const char* value = std::getenv(name);
        if (value && *value)
            return value;
    }
    return nullptr;
}

std::optional<LocaleId> LocaleFromVariables(std::initializer_list<const char*> names)
{
    const char* value = FirstSetVariable(names);
    return value ? ParseLocale(value) : std::nullopt;
}

std::optional<LocaleId> InterfaceLocaleFromEnvironment()
{
    return LocaleFromVariables({"LC_ALL", "LC_MESSAGES", "LANG"});
}

LocaleId InterfaceLocale()
{
    return InterfaceLocaleFromEnvironment().value_or(kDefaultLocale);
}

LocaleId FormatLocale()
{
    return LocaleFromVariables({"LC_ALL", "LC_NUMERIC", "LANG"}).value_or(kDefaultLocale);
}

LocaleId SystemLocale()
{
    return LocaleFromVariables({"LANG"}).value_or(kDefaultLocale);
}

std::optional<LocaleId> LocaleFromLcid(LCID lcid)
{
    switch (lcid) {
    case LOCALE_NEUTRAL:
    case LOCALE_USER_DEFAULT:
    case LOCALE_CUSTOM_DEFAULT:
        return FormatLocale();
    case LOCALE_SYSTEM_DEFAULT:
        return SystemLocale();
    case LOCALE_CUSTOM_UI_DEFAULT:
        return InterfaceLocale();
    case LOCALE_CUSTOM_UNSPECIFIED:
        return std::nullopt;
    default:
        break;
    }
    char name[ULOC_FULLNAME_CAPACITY] = {};
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = uloc_getLocaleForLCID(lcid, name, sizeof(name), &status);
    if (U_FAILURE(status) || length <= 0 || length >= static_cast<int32_t>(sizeof(name)))
        return std::nullopt;
    char language[ULOC_LANG_CAPACITY] = {};
    char country[ULOC_COUNTRY_CAPACITY] = {};
    status = U_ZERO_ERROR;
    uloc_getLanguage(name, language, sizeof(language), &status);
    uloc_getCountry(name, country, sizeof(country), &status);
    if (U_FAILURE(status) || !*language)
        return std::nullopt;
    std::string text = language;
    if (*country)
        text += std::string("_") + country;
    return ParseLocale(text);
}

std::optional<LocaleId> LocaleFromName(const char16_t* name)
{
    if (name == LOCALE_NAME_USER_DEFAULT)
        return FormatLocale();
    const std::u16string_view view(name);
    if (view == LOCALE_NAME_SYSTEM_DEFAULT)
        return SystemLocale();
    // Locale names are ASCII; anything else names no locale.
    std::string ascii;
    for (char16_t c : view) {
        if (c > 0x7F)
            return std::nullopt;
        ascii += static_cast<char>(c);
    }
    return ParseLocale(ascii);
}

std::u16string FromIcu(const icu::UnicodeString& text)
{
    return std::u16string(reinterpret_cast<const char16_t*>(text.getBuffer()), static_cast<size_t>(text.length()));
}

std::u16string FromAscii(std::string_view text)
{
    return std::u16string(text.begin(), text.end());
}

struct NumberConventions {
    std::u16string decimalSeparator = u".";
    std::u16string thousandSeparator = u",";
    int primaryGroup = 3;    // 0: no grouping
    int secondaryGroup = 0;  // 0: the primary group repeats
};

NumberConventions NumberConventionsOf(const LocaleId& locale)
{
    NumberConventions conventions;
    const icu::Locale icuLocale = locale.ToIcu();
    UErrorCode status = U_ZERO_ERROR;
    const icu::DecimalFormatSymbols symbols(icuLocale, status);
    if (U_SUCCESS(status)) {
        conventions.decimalSeparator = FromIcu(symbols.getSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol));
        conventions.thousandSeparator =
            FromIcu(symbols.getSymbol(icu::DecimalFormatSymbols::kGroupingSeparatorSymbol));
    }
    status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> format(icu::NumberFormat::createInstance(icuLocale, status));
    if (U_SUCCESS(status)) {
        if (auto* decimal = dynamic_cast<icu::DecimalFormat*>(format.get())) {
            conventions.primaryGroup = decimal->isGroupingUsed() ? decimal->getGroupingSize() : 0;
            conventions.secondaryGroup = decimal->getSecondaryGroupingSize();
        }
    }
    if (conventions.primaryGroup < 0 || conventions.primaryGroup > 9)
        conventions.primaryGroup = 0;
    if (conventions.secondaryGroup < 0 || conventions.secondaryGroup > 9 ||
        conventions.secondaryGroup == conventions.primaryGroup)
        conventions.secondaryGroup = 0;
    return conventions;
}

// The LOCALE_SGROUPING text: "3;0", "3;2;0", "0".
std::u16string GroupingText(const NumberConventions& conventions)
{
    if (conventions.primaryGroup == 0)
        return u"0";
    std::u16string text(1, static_cast<char16_t>(u'0' + conventions.primaryGroup));
    if (conventions.secondaryGroup > 0) {
        text += u';';
        text += static_cast<char16_t>(u'0' + conventions.secondaryGroup);
    }
    return text + u";0";
}

// The Windows grouping number of the conventions (see NUMBERFMTW).
UINT GroupingNumber(const NumberConventions& conventions)
{
    if (conventions.secondaryGroup > 0)
        return static_cast<UINT>(conventions.primaryGroup * 10 + conventions.secondaryGroup);
    return static_cast<UINT>(conventions.primaryGroup);
}

std::optional<std::u16string> LocaleInformation(const LocaleId& locale, LCTYPE type)
{
    switch (type & ~LOCALE_NOUSEROVERRIDE) {
    case LOCALE_SISO639LANGNAME:
        return FromAscii(locale.language);
    case LOCALE_SISO3166CTRYNAME:
        return FromAscii(locale.region);
    case LOCALE_SNAME:
        return FromAscii(locale.Tag());
    case LOCALE_SDECIMAL:
        return NumberConventionsOf(locale).decimalSeparator;
    case LOCALE_STHOUSAND:
        return NumberConventionsOf(locale).thousandSeparator;
    case LOCALE_SGROUPING:
        return GroupingText(NumberConventionsOf(locale));
    case LOCALE_IDIGITS:
        return std::u16string(u"2");
    case LOCALE_ILZERO:
    case LOCALE_INEGNUMBER:
        return std::u16string(u"1");
    case LOCALE_SNATIVELANGUAGENAME: {
        icu::UnicodeString name;
        const icu::Locale icuLocale = locale.ToIcu();
        return FromIcu(icuLocale.getDisplayLanguage(icuLocale, name));
    }
    case LOCALE_SENGLISHLANGUAGENAME: {
        icu::UnicodeString name;
        return FromIcu(locale.ToIcu().getDisplayLanguage(icu::Locale::getEnglish(), name));
    }
    default:
        return std::nullopt;
    }
}

// Hands a text out with the Win32 buffer contract.
int CopyOut(std::u16string_view text, char16_t* out, int size)
{
    const int needed = static_cast<int>(text.size()) + 1;
    if (size == 0)
        return needed;
    if (size < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    text.copy(out, text.size());
    out[text.size()] = 0;
    return needed;
}

int Fail(DWORD error)
{
    SetLastError(error);
    return 0;
}

int LocaleInfoOf(const std::optional<LocaleId>& locale, LCTYPE type, char16_t* data, int size)
{
    if (size < 0 || (size > 0 && !data) || !locale)
        return Fail(ERROR_INVALID_PARAMETER);
    const std::optional<std::u16string> text = LocaleInformation(*locale, type);
    if (!text)
        return Fail(ERROR_INVALID_PARAMETER);
    return CopyOut(*text, data, size);
}

std::vector<std::string> PreferredLanguageTags()
{
    std::vector<std::string> tags;
    auto add = [&tags](const std::optional<LocaleId>& locale) {
        if (!locale)
            return;
        const std::string tag = locale->Tag();
        for (const std::string& present : tags)
            if (present == tag)
                return;
        tags.push_back(tag);
    };
    const std::optional<LocaleId> interfaceLocale = InterfaceLocaleFromEnvironment();
    // Like gettext, LANGUAGE counts only while the interface has a locale.
    if (const char* list = std::getenv("LANGUAGE"); list && interfaceLocale) {
        std::string_view rest(list);
        while (!rest.empty()) {
            const size_t colon = rest.find(':');
            add(ParseLocale(rest.substr(0, colon)));
            rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        }
    }
    add(interfaceLocale);
    return tags;
}

// A number in the C locale: sign, digits before and after the point.
struct DecimalText {
    bool negative = false;
    std::string whole;
    std::string fraction;
};

std::optional<DecimalText> ParseDecimal(const char16_t* value)
{
    DecimalText number;
    const char16_t* p = value;
    if (*p == u'-') {
        number.negative = true;
        ++p;
    }
    while (*p >= u'0' && *p <= u'9')
        number.whole += static_cast<char>(*p++);
    if (*p == u'.') {
        ++p;
        while (*p >= u'0' && *p <= u'9')
            number.fraction += static_cast<char>(*p++);
    }
    if (*p != 0 || (number.whole.empty() && number.fraction.empty()))
        return std::nullopt;
    return number;
}

// Keeps `digits` fractional digits, rounding half away from zero.
void RoundFraction(DecimalText& number, size_t digits)
{
    if (number.fraction.size() <= digits) {
        number.fraction.append(digits - number.fraction.size(), '0');
        return;
    }
    const bool roundUp = number.fraction[digits] >= '5';
    number.fraction.resize(digits);
    if (!roundUp)
        return;
    std::string all = number.whole + number.fraction;
    size_t i = all.size();
    while (i > 0) {
        --i;
        if (all[i] == '9') {
            all[i] = '0';
        } else {
            ++all[i];
            break;
        }
        if (i == 0)
            all.insert(all.begin(), '1');
    }
    if (all.empty())
        all = "1";
    number.whole = all.substr(0, all.size() - digits);
    number.fraction = all.substr(all.size() - digits);
}

std::u16string GroupDigits(const std::string& digits, UINT grouping, std::u16string_view separator)
{
    std::vector<int> sizes;
    for (const char c : std::to_string(grouping))
        sizes.push_back(c - '0');
    const bool repeatLast = sizes.back() != 0;
    if (!repeatLast)
        sizes.pop_back();

    std::u16string result;
    size_t end = digits.size();
    size_t group = 0;
    std::vector<std::string_view> pieces;
    while (end > 0) {
        size_t size = end;
        if (group < sizes.size())
            size = static_cast<size_t>(sizes[group]);
        else if (repeatLast && !sizes.empty())
            size = static_cast<size_t>(sizes.back());
        if (size == 0 || size > end)
            size = end;
        pieces.emplace_back(std::string_view(digits).substr(end - size, size));
        end -= size;
        ++group;
    }
    for (size_t i = pieces.size(); i > 0; --i) {
        result.append(pieces[i - 1].begin(), pieces[i - 1].end());
        if (i > 1)
            result += separator;
    }
    return result;
}

}  // namespace

int GetLocaleInfoW(LCID locale, LCTYPE type, char16_t* data, int size)
{
    return LocaleInfoOf(LocaleFromLcid(locale), type, data, size);
}

int GetLocaleInfoEx(const char16_t* localeName, LCTYPE type, char16_t* data, int size)
{
    return LocaleInfoOf(LocaleFromName(localeName), type, data, size);
}

LANGID GetUserDefaultUILanguage()
{
    return static_cast<LANGID>(uloc_getLCID(InterfaceLocale().ToIcu().getName()) & 0xFFFF);
}

LCID GetUserDefaultLCID()
{
    return uloc_getLCID(FormatLocale().ToIcu().getName());
}

BOOL GetUserPreferredUILanguages(DWORD flags, ULONG* count, char16_t* buffer, ULONG* bufferSize)
{
    if ((flags & MUI_LANGUAGE_ID) || !count || !bufferSize) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::u16string list;
    const std::vector<std::string> tags = PreferredLanguageTags();
    for (const std::string& tag : tags) {
        list += FromAscii(tag);
        list += u'\0';
    }
    list += u'\0';
    if (tags.empty())
        list += u'\0';

    const ULONG needed = static_cast<ULONG>(list.size());
    if (buffer && *bufferSize < needed) {
        *bufferSize = needed;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    if (buffer)
        list.copy(buffer, list.size());
    *count = static_cast<ULONG>(tags.size());
    *bufferSize = needed;
    return TRUE;
}

int GetNumberFormatW(LCID locale, DWORD flags, const char16_t* value, const NUMBERFMTW* format, char16_t* out,
                     int size)
{
    if (flags & ~LOCALE_NOUSEROVERRIDE)
        return Fail(ERROR_INVALID_FLAGS);
    if (!value || size < 0 || (size > 0 && !out))
        return Fail(ERROR_INVALID_PARAMETER);
    std::optional<DecimalText> number = ParseDecimal(value);
    if (!number)
        return Fail(ERROR_INVALID_PARAMETER);

    NUMBERFMTW layout{};
    std::u16string decimalSeparator;
    std::u16string thousandSeparator;
    if (format) {
        if (!format->lpDecimalSep || !format->lpThousandSep || format->NegativeOrder > 4 || format->NumDigits > 9)
            return Fail(ERROR_INVALID_PARAMETER);
        layout = *format;
        decimalSeparator = format->lpDecimalSep;
        thousandSeparator = format->lpThousandSep;
    } else {
        const std::optional<LocaleId> id = LocaleFromLcid(locale);
        if (!id)
            return Fail(ERROR_INVALID_PARAMETER);
        const NumberConventions conventions = NumberConventionsOf(*id);
        layout.NumDigits = 2;
        layout.LeadingZero = 1;
        layout.Grouping = GroupingNumber(conventions);
        layout.NegativeOrder = 1;
        decimalSeparator = conventions.decimalSeparator;
        thousandSeparator = conventions.thousandSeparator;
    }

    RoundFraction(*number, layout.NumDigits);
    const size_t firstDigit = number->whole.find_first_not_of('0');
    number->whole = firstDigit == std::string::npos ? std::string() : number->whole.substr(firstDigit);
    const bool isZero = number->whole.empty() && number->fraction.find_first_not_of('0') == std::string::npos;

    std::u16string text;
    if (!number->whole.empty())
        text = GroupDigits(number->whole, layout.Grouping, thousandSeparator);
    else if (layout.LeadingZero || number->fraction.empty())
        text = u"0";
    if (!number->fraction.empty()) {
        text += decimalSeparator;
        text.append(number->fraction.begin(), number->fraction.end());
    }
    if (number->negative && !isZero) {
        static constexpr const char16_t* kBefore[] = {u"(", u"-", u"- ", u"", u""};
        static constexpr const char16_t* kAfter[] = {u")", u"", u"", u"-", u" -"};
        text = kBefore[layout.NegativeOrder] + text + kAfter[layout.NegativeOrder];
    }
    return CopyOut(text, out, size);
}

namespace winx {

CString LocaleTagFromPosix(const char* value)
{
    if (!value)
        return CString();
    const std::optional<LocaleId> locale = ParseLocale(value);
    return locale ? CString(FromAscii(locale->Tag())) : CString();
}

}  // namespace winx
