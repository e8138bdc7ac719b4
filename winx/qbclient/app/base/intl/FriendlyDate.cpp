#include "qbclient/app/base/intl/FriendlyDate.h"

#include "qbclient/app/base/program/Global.h"
#include "qbclient/core/dates/DateTime.h"
#include "qbclient/core/dates/LocaleDateText.h"
#include "qbclient/core/text/MessageText.h"
#include "qbclient/core/resources/ResString.h"

#include <cmath>

namespace {

constexpr UINT IDS_YESTERDAY = 31260;
constexpr UINT IDS_TOMORROW = 31261;
constexpr UINT IDS_TODAY = 31262;
constexpr UINT IDS_MINUTES_AGO = 31263;
constexpr UINT IDS_ONE_MINUTE_AGO = 31264;

constexpr double kSecond = 1.0 / 86400.0;
constexpr double kHour = 1.0 / 24.0;
constexpr double kMinutesPerDay = 1440.0;

CString TimeWithoutSeconds(double date)
{
    CString text;
    FormatLocaleTime(date, text, TIME_NOSECONDS, nullptr);
    return text;
}

// The word of a relative day followed (when the options allow) by the time.
CString RelativeDay(UINT wordId, double date, DWORD options)
{
    CString text = LoadResString(wordId);
    AppendTimeText(text, date, options);
    return text;
}

}  // namespace

CString FormatDate(double date, double ageInDays, DWORD options)
{
    CString text;
    if (options & FFD_MONTH_DAY)
        FormatLocaleDate(date, text, 0, ageInDays >= 0 && ageInDays > 365 ? u"MMM dd, yyyy" : u"MMM dd");
    else if (options & FFD_DATE_ONLY)
        FormatLocaleDate(date, text, DATE_SHORTDATE, nullptr);
    else
        FormatDateTime(date, text, DATE_SHORTDATE, TIME_NOSECONDS);
    return text;
}

bool AppendTimeText(CString& text, double date, DWORD options)
{
    if ((options & FFD_DATE_ONLY) && !(options & FFD_WITH_TIME))
        return false;
    text += u" ";
    text += TimeWithoutSeconds(date);
    return true;
}

CString FormatFriendlyDate(double date, DWORD options)
{
    if (date == 0)
        return {};
    if (!(options & FFD_LOCAL))
        date = UtcDateToLocal(date);
    // Counted one second ahead, so that a date stamped just now (or a moment
    // ahead by another clock) still reads "1 minute ago".
    const double now = GetCurrentLocalDate() + kSecond;
    const double age = now - date;

    if (Global::Instance().AlwaysShowFormattedDate != 0)
        return FormatDate(date, age, options);

    if (!(options & FFD_NO_MINUTES_AGO) && age >= 0 && age < kHour) {
        const int minutes = static_cast<int>(age * kMinutesPerDay);
        if (minutes <= 1)
            return LoadResString(IDS_ONE_MINUTE_AGO);
        CString text;
        CString number;
        number.Format(u"%d", minutes);
        return FormatResText1(text, IDS_MINUTES_AGO, number);
    }

    const double today = std::trunc(now);
    const double day = std::trunc(date);
    if (day == today)
        return (options & FFD_TODAY_AS_TIME) ? TimeWithoutSeconds(date) : RelativeDay(IDS_TODAY, date, options);
    if (day == today - 1 && !(options & FFD_NO_YESTERDAY))
        return RelativeDay(IDS_YESTERDAY, date, options);
    if (day == today + 1 && !(options & FFD_NO_TOMORROW))
        return RelativeDay(IDS_TOMORROW, date, options);
    return FormatDate(date, age, options);
}

CString GetErrorCodeText(int code)
{
    // The string ids of the codes, and the built-in texts used when the
    // string table has none. Code 4 has no string.
    struct CodeText {
        UINT stringId;
        const char16_t* builtIn;
    };
    static constexpr CodeText kCodes[] = {
        {31020, u"OK"},
        {31021, u"can't be empty"},
        {31022, u"too short"},
        {31023, u"too long"},
        {0, u"too many"},
        {31024, u"has invalid characters"},
        {31025, u"has invalid value"},
    };
    if (code < 0 || code >= static_cast<int>(std::size(kCodes))) {
        CString text;
        text.Format(u"code: %d", code);
        return text;
    }
    const CodeText& entry = kCodes[code];
    CString text = entry.stringId ? LoadResString(entry.stringId) : CString();
    return text.IsEmpty() ? CString(entry.builtIn) : text;
}
