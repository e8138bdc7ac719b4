// GetTimeZoneInformation from ICU's description of the process's zone.

#include "platform/Clock.h"

#include "platform/Error.h"

#include <unicode/basictz.h>
#include <unicode/dtrule.h>
#include <unicode/locid.h>
#include <unicode/tzrule.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

constexpr int kMsPerMinute = 60 * 1000;
constexpr int kMsPerDay = 24 * 60 * kMsPerMinute;
constexpr int kDaysInMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

void CopyName(const icu::UnicodeString& name, char16_t (&out)[32])
{
    const int32_t count = std::min<int32_t>(name.length(), 31);
    name.extract(0, count, out, 0);
    out[count] = 0;
}

// The week of the month (1 to 5, 5 the last) of a weekday that the rule
// places within days first..last of the month.
WORD WeekOfRange(int first, int last, int monthLength)
{
    if (last >= monthLength)
        return 5;
    return static_cast<WORD>(std::clamp((first - 1) / 7 + 1, 1, 5));
}

// The rule's transition as a Win32 rule date. `before` is the total offset
// (standard plus saving) in force before the transition, `raw` the
// standard offset, both in milliseconds.
SYSTEMTIME RuleDate(const icu::AnnualTimeZoneRule& rule, int32_t before, int32_t raw)
{
    const icu::DateTimeRule* when = rule.getRule();
    SYSTEMTIME date{};
    const int month = when->getRuleMonth();  // 0 for January
    const int monthLength = kDaysInMonth[std::clamp(month, 0, 11)];
    const int dom = when->getRuleDayOfMonth();
    date.wMonth = static_cast<WORD>(month + 1);
    date.wDayOfWeek = static_cast<WORD>(std::max(when->getRuleDayOfWeek() - 1, 0));  // UCAL_SUNDAY is 1
    switch (when->getDateRuleType()) {
    case icu::DateTimeRule::DOW: {
        const int week = when->getRuleWeekInMonth();
        date.wDay = static_cast<WORD>(week < 0 ? std::max(5 + week + 1, 1) : std::min(week, 5));
        break;
    }
    case icu::DateTimeRule::DOW_GEQ_DOM:
        date.wDay = WeekOfRange(dom, dom + 6, monthLength);
        break;
    case icu::DateTimeRule::DOW_LEQ_DOM:
        date.wDay = WeekOfRange(std::max(dom - 6, 1), dom, monthLength);
        break;
    case icu::DateTimeRule::DOM:
    default:
        date.wDay = WeekOfRange(dom, dom, monthLength);
        break;
    }
    int ms = when->getRuleMillisInDay();
    switch (when->getTimeRuleType()) {
    case icu::DateTimeRule::UTC_TIME:
        ms += before;
        break;
    case icu::DateTimeRule::STANDARD_TIME:
        ms += before - raw;
        break;
    case icu::DateTimeRule::WALL_TIME:
    default:
        break;
    }
    ms = ((ms % kMsPerDay) + kMsPerDay) % kMsPerDay;
    date.wHour = static_cast<WORD>(ms / (60 * kMsPerMinute));
    date.wMinute = static_cast<WORD>(ms / kMsPerMinute % 60);
    date.wSecond = static_cast<WORD>(ms / 1000 % 60);
    date.wMilliseconds = static_cast<WORD>(ms % 1000);
    return date;
}

}  // namespace

DWORD GetTimeZoneInformation(TIME_ZONE_INFORMATION* info)
{
    if (!info) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return TIME_ZONE_ID_INVALID;
    }
    // Detected on each call, so a change of TZ is seen.
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::detectHostTimeZone());
    auto* basic = dynamic_cast<icu::BasicTimeZone*>(zone.get());
    if (!basic) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return TIME_ZONE_ID_INVALID;
    }
    const UDate now = static_cast<UDate>(winx::Clock().UnixTimeMs());
    UErrorCode status = U_ZERO_ERROR;
    icu::InitialTimeZoneRule* initial = nullptr;
    icu::AnnualTimeZoneRule* standard = nullptr;
    icu::AnnualTimeZoneRule* daylight = nullptr;
    basic->getSimpleRulesNear(now, initial, standard, daylight, status);
    std::unique_ptr<icu::InitialTimeZoneRule> ownInitial(initial);
    std::unique_ptr<icu::AnnualTimeZoneRule> ownStandard(standard);
    std::unique_ptr<icu::AnnualTimeZoneRule> ownDaylight(daylight);
    if (U_FAILURE(status) || !initial) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return TIME_ZONE_ID_INVALID;
    }

    std::memset(info, 0, sizeof(*info));
    const int32_t raw = initial->getRawOffset();
    info->Bias = -raw / kMsPerMinute;
    icu::UnicodeString name;
    CopyName(zone->getDisplayName(false, icu::TimeZone::LONG, icu::Locale::getEnglish(), name), info->StandardName);
    if (!standard || !daylight)
        return TIME_ZONE_ID_UNKNOWN;

    const int32_t saving = daylight->getDSTSavings();
    info->DaylightBias = -saving / kMsPerMinute;
    name.remove();
    CopyName(zone->getDisplayName(true, icu::TimeZone::LONG, icu::Locale::getEnglish(), name), info->DaylightName);
    info->StandardDate = RuleDate(*standard, raw + saving, raw);
    info->DaylightDate = RuleDate(*daylight, raw, raw);
    status = U_ZERO_ERROR;
    const bool inDaylight = zone->inDaylightTime(now, status);
    return U_SUCCESS(status) && inDaylight ? TIME_ZONE_ID_DAYLIGHT : TIME_ZONE_ID_STANDARD;
}
