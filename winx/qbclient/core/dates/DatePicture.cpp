#include "qbclient/core/dates/DatePicture.h"

#include "platform/Error.h"
#include "qbclient/core/dates/DateTime.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr CDateLocale kUnitedStatesEnglish = {
    {u"Sunday", u"Monday", u"Tuesday", u"Wednesday", u"Thursday", u"Friday", u"Saturday"},
    {u"Sun", u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat"},
    {u"January", u"February", u"March", u"April", u"May", u"June", u"July", u"August", u"September", u"October",
     u"November", u"December"},
    {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun", u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"},
    u"AM",
    u"PM",
    u"A.D.",
    u"M/d/yyyy",
    u"dddd, MMMM d, yyyy",
    u"MMMM yyyy",
    u"h:mm:ss tt",
};

enum class EPictureKind { Date, Time };

// One piece of a picture: a run of one picture letter, or literal text.
struct CPictureToken {
    char16_t letter = 0;  // 0 for literal text
    int count = 0;
    std::u16string literal;
};

bool IsPictureLetter(EPictureKind kind, char16_t ch)
{
    const std::u16string_view letters = kind == EPictureKind::Date ? u"dMyg" : u"hHmst";
    return letters.find(ch) != std::u16string_view::npos;
}

void AppendLiteral(std::vector<CPictureToken>& tokens, char16_t ch)
{
    if (tokens.empty() || tokens.back().letter != 0)
        tokens.emplace_back();
    tokens.back().literal += ch;
}

std::vector<CPictureToken> Tokenize(EPictureKind kind, std::u16string_view picture)
{
    std::vector<CPictureToken> tokens;
    for (size_t i = 0; i < picture.size();) {
        const char16_t ch = picture[i];
        if (ch == u'\'') {
            // Quoted text; '' inside (or as the whole quote) stands for one quote.
            ++i;
            if (i < picture.size() && picture[i] == u'\'') {
                AppendLiteral(tokens, u'\'');
                ++i;
                continue;
            }
            while (i < picture.size()) {
                if (picture[i] == u'\'') {
                    if (i + 1 < picture.size() && picture[i + 1] == u'\'') {
                        AppendLiteral(tokens, u'\'');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                AppendLiteral(tokens, picture[i++]);
            }
            continue;
        }
        if (!IsPictureLetter(kind, ch)) {
            AppendLiteral(tokens, ch);
            ++i;
            continue;
        }
        CPictureToken token;
        token.letter = ch;
        while (i < picture.size() && picture[i] == ch) {
            ++token.count;
            ++i;
        }
        tokens.push_back(std::move(token));
    }
    return tokens;
}

// Drops the elements of the given letters together with the separator that
// joins each to the rest ("h:mm:ss tt" without seconds is "h:mm tt").
void DropElements(std::vector<CPictureToken>& tokens, std::u16string_view letters)
{
    for (size_t i = 0; i < tokens.size();) {
        if (tokens[i].letter == 0 || letters.find(tokens[i].letter) == std::u16string_view::npos) {
            ++i;
            continue;
        }
        size_t first = i;
        size_t last = i + 1;
        if (i > 0 && tokens[i - 1].letter == 0)
            first = i - 1;
        else if (last < tokens.size() && tokens[last].letter == 0)
            ++last;
        tokens.erase(tokens.begin() + static_cast<std::ptrdiff_t>(first),
                     tokens.begin() + static_cast<std::ptrdiff_t>(last));
        i = first;
    }
}

std::u16string Number(int value, int minimumDigits)
{
    std::u16string digits;
    unsigned magnitude = static_cast<unsigned>(value < 0 ? -value : value);
    do {
        digits.insert(digits.begin(), static_cast<char16_t>(u'0' + magnitude % 10));
        magnitude /= 10;
    } while (magnitude);
    while (static_cast<int>(digits.size()) < minimumDigits)
        digits.insert(digits.begin(), u'0');
    if (value < 0)
        digits.insert(digits.begin(), u'-');
    return digits;
}

std::u16string RenderDateElement(const CDateLocale& locale, const SYSTEMTIME& time, const CPictureToken& token)
{
    const int day = time.wDay;
    const int month = time.wMonth;
    const int year = time.wYear;
    switch (token.letter) {
    case u'd':
        if (token.count <= 2)
            return Number(day, token.count);
        {
            const int weekday = DayOfWeek(year, month, day);
            return token.count == 3 ? locale.dayAbbreviations[weekday] : locale.dayNames[weekday];
        }
    case u'M':
        if (token.count <= 2)
            return Number(month, token.count);
        return token.count == 3 ? locale.monthAbbreviations[month - 1] : locale.monthNames[month - 1];
    case u'y':
        if (token.count <= 2)
            return Number(year % 100, token.count);
        return Number(year, 4);
    case u'g':
        return locale.era;
    default:
        return {};
    }
}

std::u16string RenderTimeElement(const CDateLocale& locale, const SYSTEMTIME& time, const CPictureToken& token)
{
    const int digits = std::min(token.count, 2);
    const char16_t* marker = time.wHour < 12 ? locale.amMarker : locale.pmMarker;
    switch (token.letter) {
    case u'h':
        return Number(time.wHour % 12 == 0 ? 12 : time.wHour % 12, digits);
    case u'H':
        return Number(time.wHour, digits);
    case u'm':
        return Number(time.wMinute, digits);
    case u's':
        return Number(time.wSecond, digits);
    case u't':
        return token.count == 1 ? std::u16string(marker, std::min<size_t>(1, winx::WideLength(marker))) : marker;
    default:
        return {};
    }
}

int Deliver(const std::u16string& text, char16_t* out, int size)
{
    const int needed = static_cast<int>(text.size()) + 1;
    if (size == 0)
        return needed;
    if (!out || size < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::copy(text.begin(), text.end(), out);
    out[text.size()] = 0;
    return needed;
}

int Fail(DWORD error)
{
    SetLastError(error);
    return 0;
}

}  // namespace

const CDateLocale& UserDateLocale()
{
    return kUnitedStatesEnglish;
}

int FormatDateByPicture(const SYSTEMTIME& time, DWORD flags, const char16_t* picture, char16_t* out, int size)
{
    if (size < 0)
        return Fail(ERROR_INVALID_PARAMETER);
    const DWORD kinds = flags & (DATE_SHORTDATE | DATE_LONGDATE | DATE_YEARMONTH);
    if ((picture && kinds) || (kinds & (kinds - 1)))
        return Fail(ERROR_INVALID_FLAGS);
    if (time.wYear < 1 || time.wMonth < 1 || time.wMonth > 12 || time.wDay < 1 ||
        time.wDay > DaysInMonth(time.wYear, time.wMonth))
        return Fail(ERROR_INVALID_PARAMETER);

    const CDateLocale& locale = UserDateLocale();
    if (!picture)
        picture = kinds == DATE_LONGDATE    ? locale.longDatePicture
                  : kinds == DATE_YEARMONTH ? locale.yearMonthPicture
                                            : locale.shortDatePicture;
    std::u16string text;
    for (const CPictureToken& token : Tokenize(EPictureKind::Date, picture))
        text += token.letter ? RenderDateElement(locale, time, token) : token.literal;
    return Deliver(text, out, size);
}

int FormatTimeByPicture(const SYSTEMTIME& time, DWORD flags, const char16_t* picture, char16_t* out, int size)
{
    if (size < 0)
        return Fail(ERROR_INVALID_PARAMETER);
    if (time.wHour > 23 || time.wMinute > 59 || time.wSecond > 59 || time.wMilliseconds > 999)
        return Fail(ERROR_INVALID_PARAMETER);

    const CDateLocale& locale = UserDateLocale();
    std::vector<CPictureToken> tokens = Tokenize(EPictureKind::Time, picture ? picture : locale.timePicture);
    if (flags & TIME_NOMINUTESORSECONDS)
        DropElements(tokens, u"ms");
    else if (flags & TIME_NOSECONDS)
        DropElements(tokens, u"s");
    if (flags & TIME_NOTIMEMARKER)
        DropElements(tokens, u"t");
    std::u16string text;
    for (CPictureToken& token : tokens) {
        if (token.letter == u'h' && (flags & TIME_FORCE24HOURFORMAT))
            token.letter = u'H';
        text += token.letter ? RenderTimeElement(locale, time, token) : token.literal;
    }
    return Deliver(text, out, size);
}
