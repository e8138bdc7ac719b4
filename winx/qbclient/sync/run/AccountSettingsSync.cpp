// CSyncAccountDelegate: the account settings changed on this computer (the
// time zone, the reminder e-mail choice), pushed to the service at the end
// of a successful account phase and then stored again without a pending
// change.

#include "qbclient/sync/run/SyncAccountTask.h"

#include "qbclient/core/buffers/Buffer.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/sync/base/SyncBaseWriter.h"
#include "qbclient/sync/base/SyncLog.h"

#include "platform/Clock.h"

#include <cstring>
#include <ctime>
#include <vector>

namespace qbsync {

using quillbox::orbis::TimeZone;
using quillbox::orbis::TimeZoneSpec;

namespace {

// Change serial numbers are kept per value type: these are the afl of a
// BLOB and of a UINT value of index 0.
constexpr UINT kBlobAfl = 4;
constexpr UINT kUIntAfl = 1;
// The settings of updateUserSetting.
constexpr int32_t kReminderEmailSetting = 1;
constexpr int32_t kTimeZoneSetting = 2;
constexpr LONGLONG kMillisPerMinute = 60000;
constexpr LONGLONG kMillisPerDay = 86400000;

// Days since 1970-01-01 of a proleptic Gregorian date.
LONGLONG DaysFromCivil(int year, unsigned month, unsigned day)
{
    year -= month <= 2 ? 1 : 0;
    const LONGLONG era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<LONGLONG>(dayOfEra) - 719468;
}

unsigned DaysInMonth(int year, unsigned month)
{
    static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// The UTC milliseconds of a transition rule in `year`; 0 for a rule that
// names no valid date. A rule (wYear 0) names the wDay-th (5: the last)
// wDayOfWeek of its month; its time is the wall clock before the change,
// `utcMinusWallMinutes` behind UTC.
LONGLONG TransitionInYear(const SYSTEMTIME& rule, int year, LONG utcMinusWallMinutes)
{
    if (rule.wMonth < 1 || rule.wMonth > 12)
        return 0;
    unsigned day = 0;
    if (rule.wYear != 0) {
        year = rule.wYear;
        day = rule.wDay;
    } else {
        if (rule.wDay < 1 || rule.wDay > 5 || rule.wDayOfWeek > 6)
            return 0;
        const LONGLONG first = DaysFromCivil(year, rule.wMonth, 1);
        const unsigned firstWeekday = static_cast<unsigned>(((first % 7) + 11) % 7);  // 1970-01-01 was a Thursday
        day = 1 + (rule.wDayOfWeek + 7 - firstWeekday) % 7 + (rule.wDay - 1u) * 7;
        while (day > DaysInMonth(year, rule.wMonth))
            day -= 7;
    }
    if (day == 0 || day > DaysInMonth(year, rule.wMonth))
        return 0;
    const LONGLONG wallClock = DaysFromCivil(year, rule.wMonth, day) * kMillisPerDay +
                               ((rule.wHour * 60LL + rule.wMinute) * 60 + rule.wSecond) * 1000 + rule.wMilliseconds;
    return wallClock + utcMinusWallMinutes * kMillisPerMinute;
}

// The next time after `now` the rule applies.
LONGLONG NextTransition(const SYSTEMTIME& rule, int year, LONG utcMinusWallMinutes, LONGLONG now)
{
    const LONGLONG thisYear = TransitionInYear(rule, year, utcMinusWallMinutes);
    if (thisYear == 0 || thisYear > now || rule.wYear != 0)
        return thisYear;
    return TransitionInYear(rule, year + 1, utcMinusWallMinutes);
}

std::string DateText(LONGLONG milliseconds)
{
    const std::time_t seconds = static_cast<std::time_t>(milliseconds / 1000);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &parts);
    return text;
}

}  // namespace

bool CSyncAccountDelegate::UpdateTimeZone()
{
    CQBBase& base = *m_pBase;
    const UINT zoneAid = base.Aid(AttrDict::TIMEZONE_INFO);
    if (base.GetAttrCsn(base.GetBaseItemUid(), zoneAid, kBlobAfl) == 0)
        return false;
    TIME_ZONE_INFORMATION zone{};
    if (GetTimeZoneInformation(&zone) == TIME_ZONE_ID_INVALID)
        return false;

    TimeZoneSpec spec;
    std::u16string standardName(zone.StandardName);
    spec.__set_id(CString(standardName.c_str()).ToUtf8());
    spec.__set_rawUTCOffsetMillis(static_cast<int32_t>(zone.Bias * -kMillisPerMinute));
    if (zone.DaylightBias != 0)
        spec.__set_dstSavingsAdjustmentMillis(static_cast<int32_t>(zone.DaylightBias * -kMillisPerMinute));
    // The service wants the zone's real next transitions: the rule's day is
    // a week of the month, and the wall clock before each change is in the
    // other half's offset.
    SYSTEMTIME now{};
    GetSystemTime(&now);
    const LONGLONG nowMs = DaysFromCivil(now.wYear, now.wMonth, now.wDay) * kMillisPerDay +
                           ((now.wHour * 60LL + now.wMinute) * 60 + now.wSecond) * 1000;
    const LONGLONG enter = NextTransition(zone.DaylightDate, now.wYear, zone.Bias + zone.StandardBias, nowMs);
    const LONGLONG leave = NextTransition(zone.StandardDate, now.wYear, zone.Bias + zone.DaylightBias, nowMs);
    if (enter != 0 && leave != 0) {
        spec.__set_nextEnterDaylightSavings(enter);
        spec.__set_nextLeaveDaylightSavings(leave);
    }
    SyncLogInfo(u"Guessing time zone: id=\"%S\"", spec.id.c_str());
    SyncLogInfo(u"* rawUTCOffset: %d (%+.2gh)", spec.rawUTCOffsetMillis, spec.rawUTCOffsetMillis / 3600000.0);
    SyncLogInfo(u"* dstSavingsAdjustment: %d (%+.2gh)", spec.dstSavingsAdjustmentMillis,
                spec.dstSavingsAdjustmentMillis / 3600000.0);
    const CString enterText(std::string_view(enter != 0 ? DateText(enter) : std::string("none")));
    const CString leaveText(std::string_view(leave != 0 ? DateText(leave) : std::string("none")));
    SyncLogInfo(u"* nextEnterDaylightSavings: %I64d (%s)", spec.nextEnterDaylightSavings, enterText.GetString());
    SyncLogInfo(u"* nextLeaveDaylightSavings: %I64d (%s)", spec.nextLeaveDaylightSavings, leaveText.GetString());

    std::vector<TimeZone> zones;
    m_pClient->findTimeZones(zones, spec, 1);
    if (!zones.empty()) {
        SyncLogInfo(u"Updating user's zone: id=\"%S\"", zones.front().field1.c_str());
        m_pClient->updateUserSetting(kTimeZoneSetting, zones.front().field1);
    }
    // Stored again also when the service knew no zone, so the same zone is
    // not guessed again; the stored record keeps its layout, years at 0.
    zone.StandardDate.wYear = 0;
    zone.DaylightDate.wYear = 0;
    CTran tran(m_pBase);
    CItem* baseItem = base.LoadBaseItem(tran);
    if (!baseItem || !base.SetItemBlobAttr(baseItem, zoneAid, &zone, sizeof zone))
        return false;
    return CommitSyncTransaction(tran, u"timeZoneSpec", 0);
}

bool CSyncAccountDelegate::UpdateReminderEmailConfig()
{
    CQBBase& base = *m_pBase;
    const UINT configAid = base.Aid(AttrDict::REMINDER_EMAILCONFIG);
    if (base.GetAttrCsn(base.GetBaseItemUid(), configAid, kUIntAfl) == 0)
        return false;
    const UINT value = base.GetUInt(base.GetBaseItemUid(), configAid);
    const char16_t* text = value == 1 ? u"DO_NOT_SEND" : value == 2 ? u"SEND_DAILY_EMAIL" : nullptr;
    if (!text)
        return false;
    SyncLogInfo(u"Setting reminder email config preference to \"%S\"", CString(text).ToUtf8().c_str());
    m_pClient->updateUserSetting(kReminderEmailSetting, CString(text).ToUtf8());
    CTran tran(m_pBase);
    CItem* baseItem = base.LoadBaseItem(tran);
    if (!baseItem || !baseItem->SetUIntAttr(configAid, value))
        return false;
    return CommitSyncTransaction(tran, u"reminderEmailConfig", 0);
}

}  // namespace qbsync
