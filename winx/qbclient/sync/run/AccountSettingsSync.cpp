// CSyncAccountDelegate: the account settings changed on this computer (the
// time zone, the reminder e-mail choice), pushed to the service at the end
// of a successful account phase and then stored again without a pending
// change.

#include "qbclient/sync/run/SyncAccountTask.h"

#include "qbclient/core/dates/DateTime.h"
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

// The UTC milliseconds of a calendar time read as UTC; 0 when it is none.
LONGLONG UtcMilliseconds(INT year, INT month, INT day, INT hour, INT minute, INT second)
{
    CDateTime time;
    time.Set(year, month, day, hour, minute, second, 0);
    std::int64_t seconds = 0;
    return time.ToUnixTime(seconds) ? seconds * 1000 : 0;
}

// The UTC milliseconds of a transition rule in `year`; 0 for a rule that
// names no valid date. A rule (wYear 0) names the wDay-th (5: the last)
// wDayOfWeek of its month; its time is the wall clock before the change,
// `utcMinusWallMinutes` behind UTC.
LONGLONG TransitionInYear(const SYSTEMTIME& rule, INT year, LONG utcMinusWallMinutes)
{
    if (rule.wMonth < 1 || rule.wMonth > 12)
        return 0;
    INT day = 0;
    if (rule.wYear != 0) {
        year = rule.wYear;
        day = rule.wDay;
    } else {
        if (rule.wDay < 1 || rule.wDay > 5 || rule.wDayOfWeek > 6)
            return 0;
        const INT firstWeekday = DayOfWeek(year, rule.wMonth, 1);
        day = 1 + (rule.wDayOfWeek + 7 - firstWeekday) % 7 + (rule.wDay - 1) * 7;
        while (day > DaysInMonth(year, rule.wMonth))
            day -= 7;
    }
    if (day < 1 || day > DaysInMonth(year, rule.wMonth))
        return 0;
    const LONGLONG wallClock = UtcMilliseconds(year, rule.wMonth, day, rule.wHour, rule.wMinute, rule.wSecond);
    return wallClock == 0 ? 0 : wallClock + rule.wMilliseconds + utcMinusWallMinutes * kMillisPerMinute;
}

// The next time after `now` the rule applies.
LONGLONG NextTransition(const SYSTEMTIME& rule, INT year, LONG utcMinusWallMinutes, LONGLONG now)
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
    const LONGLONG nowMs = UtcMilliseconds(now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond);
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
