#include "qbclient/search/SearchDates.h"

#include "qbclient/core/dates/DatePicture.h"
#include "qbclient/core/dates/DateTime.h"
#include "qbclient/core/dates/LocaleDateText.h"

#include <cmath>
#include <cstdlib>

namespace qbsearch {

namespace {

bool IsDigit(char16_t ch)
{
    return ch >= u'0' && ch <= u'9';
}

int Digit(char16_t ch)
{
    return ch - u'0';
}

// One or two digits: two when the second is a digit.
int ReadOneOrTwo(const char16_t*& p)
{
    int value = Digit(*p++);
    if (IsDigit(*p))
        value = value * 10 + Digit(*p++);
    return value;
}

// The local midnight `fields` describe, as a UTC day number.
double LocalMidnightToUtc(CDateTime fields)
{
    fields.hour = fields.minute = fields.second = 0;
    double local = 0;
    return fields.ToDate(local) ? LocalDateToUtc(local) : 0;
}

struct UnitName {
    const char16_t* text;
    size_t length;
    int unit;
};

constexpr UnitName kUnits[] = {
    {u"day", 3, kDateDay},
    {u"week", 4, kDateWeek},
    {u"month", 5, kDateMonth},
    {u"year", 4, kDateYear},
};

}  // namespace

bool ParseAbsoluteDate(const char16_t*& cursor, double& date, bool& utc)
{
    date = 0;
    utc = false;
    const char16_t* p = cursor;
    int year = 0;
    for (int i = 0; i < 4; ++i, ++p) {
        if (!IsDigit(*p))
            return false;
        year = year * 10 + Digit(*p);
    }
    int month = 1;
    int day = 1;
    if (IsDigit(*p)) {
        if (IsDigit(p[1])) {
            month = Digit(p[0]) * 10 + Digit(p[1]);
            p += 2;
            if (IsDigit(*p))
                day = ReadOneOrTwo(p);
        } else {
            month = Digit(*p++);
        }
    }
    if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        return false;
    int hour = 0;
    int minute = 0;
    int second = 0;
    if (*p == u'T' || *p == u't') {
        ++p;
        if (!IsDigit(*p))
            return false;
        // A single hour digit is never followed by a digit, so it ends the time.
        hour = ReadOneOrTwo(p);
        if (IsDigit(*p)) {
            minute = ReadOneOrTwo(p);
            if (IsDigit(*p))
                second = ReadOneOrTwo(p);
        }
        if (hour > 23 || minute > 59 || second > 59)
            return false;
    }
    CDateTime fields;
    fields.Set(year, month, day, hour, minute, second, 0);
    if (!fields.ToDate(date))
        return false;
    if (*p == u'Z' || *p == u'z') {
        utc = true;
        ++p;
    }
    cursor = p;
    return true;
}

bool ParseRelativeDate(const char16_t*& cursor, int& unit, int& count)
{
    unit = kDateAbsolute;
    count = 0;
    for (const UnitName& name : kUnits) {
        if (std::u16string_view(cursor).substr(0, name.length) != std::u16string_view(name.text, name.length))
            continue;
        const char16_t* p = cursor + name.length;
        if (*p == u'-' || *p == u'+') {
            const bool ahead = *p == u'+';
            ++p;
            long value = 0;
            while (IsDigit(*p)) {
                value = value * 10 + Digit(*p++);
                if (value > 1000000)
                    value = 1000000;
            }
            count = static_cast<int>(ahead ? -value : value);
        }
        unit = name.unit;
        cursor = p;
        return true;
    }
    return false;
}

double DateSpecToValue(const SearchDateSpec& spec)
{
    if (spec.m_nUnit == kDateAbsolute)
        return spec.m_bUtc ? spec.m_dDate : LocalDateToUtc(spec.m_dDate);
    CDateTime today;
    today.FromDate(std::floor(GetCurrentLocalDate()));
    switch (spec.m_nUnit) {
    case kDateDay: {
        CDateTime day;
        day.FromDate(std::floor(GetCurrentLocalDate()) - spec.m_nCount);
        return LocalMidnightToUtc(day);
    }
    case kDateWeek: {
        CDateTime sunday;
        sunday.FromDate(std::floor(GetCurrentLocalDate()) - today.dayOfWeek - 7.0 * spec.m_nCount);
        return LocalMidnightToUtc(sunday);
    }
    case kDateMonth: {
        CDateTime month = today;
        month.day = 1;
        for (int step = std::abs(spec.m_nCount); step > 0; --step) {
            if (spec.m_nCount > 0) {
                if (--month.month < 1) {
                    month.month = 12;
                    --month.year;
                }
            } else if (++month.month > 12) {
                month.month = 1;
                ++month.year;
            }
        }
        return LocalMidnightToUtc(month);
    }
    case kDateYear: {
        CDateTime year = today;
        year.year -= spec.m_nCount;
        year.month = 1;
        year.day = 1;
        return LocalMidnightToUtc(year);
    }
    default:
        return 0;
    }
}

bool DateHasTimePart(double date, bool local)
{
    const double value = local ? date : UtcDateToLocal(date);
    const double distance = std::fabs(value - std::round(value));
    return distance > 0.5 / 86400.0;
}

bool GetDateValueText(CString& text, const SearchDateSpec& spec)
{
    text.Empty();
    double shown = 0;
    bool local = true;
    if (spec.m_nUnit == kDateAbsolute) {
        shown = spec.m_dDate;
        local = !spec.m_bUtc;
    } else if (spec.m_nUnit >= kDateDay && spec.m_nUnit <= kDateYear) {
        // Shown as the local date it stands for.
        shown = UtcDateToLocal(DateSpecToValue(spec));
    } else {
        return false;
    }
    if (shown == 0)
        return false;
    const bool withTime = DateHasTimePart(shown, local);
    const bool made = withTime ? FormatDateTime(shown, text, DATE_LONGDATE, TIME_NOSECONDS)
                               : FormatLocaleDate(shown, text, DATE_LONGDATE, nullptr);
    if (made && spec.m_nUnit == kDateAbsolute && spec.m_bUtc)
        text += u" GMT";
    return made && !text.IsEmpty();
}

}  // namespace qbsearch
