#include "qbclient/tasks/TaskSchedule.h"

#include "qbclient/tasks/TaskController.h"

#include <algorithm>
#include <memory>

namespace TodoTasks {

namespace {

constexpr DWORD kRepeatSettingsChanged = kTaskReminderChanged | kTaskRepeatChanged | kTaskRepeatEndChanged;

// The day test of every search: a skipped weekend day is one the holiday
// calendar does not make a working day; a skipped holiday is one it lists.
class CDayFilter {
public:
    CDayFilter(DaySkips skips, std::int32_t zone) : m_skips(skips), m_zone(zone)
    {
        if (skips.holidays || skips.weekends) {
            if (CTaskController* controller = CTaskController::Instance())
                m_holidays = controller->GetHolidays();
        }
    }

    bool Passes(const TaskTime& day) const
    {
        if (m_skips.weekends && day.IsWeekend(m_zone) && !(m_holidays && m_holidays->IsWorkDay(day)))
            return false;
        if (m_skips.holidays && m_holidays && m_holidays->IsHoliday(day))
            return false;
        return true;
    }

private:
    DaySkips m_skips;
    std::int32_t m_zone;
    std::shared_ptr<ITaskHolidays> m_holidays;
};

bool Contains(const std::vector<int>& values, int value)
{
    return std::find(values.begin(), values.end(), value) != values.end();
}

int DayOfMonth(const TaskTime& day)
{
    return CivilDateOf(day.milliseconds).day;
}

// Drops the days outside [low, high]; true when one is left.
bool KeepDaysWithin(std::vector<int>& days, int low, int high)
{
    std::erase_if(days, [&](int day) { return day < low || day > high; });
    return !days.empty();
}

}  // namespace

// ---- searches ----

TaskTime NextDaily(const TaskTime& start, DaySkips skips, std::int32_t zone)
{
    const CDayFilter filter(skips, zone);
    for (TaskTime day = start.StartOfDay(zone); day < MaxTaskTime(); day = day.AddDays(1, zone)) {
        if (filter.Passes(day))
            return day;
    }
    return {};
}

TaskTime NextWeekly(const TaskTime& start, const std::vector<int>& weekdays, DaySkips skips, std::int32_t zone)
{
    const CDayFilter filter(skips, zone);
    for (TaskTime week = start.StartOfDay(zone); week < MaxTaskTime(); week = week.AddWeeks(1, 1, zone)) {
        const int first = IsoWeekdayOf(week.milliseconds);
        for (int weekday = first; weekday <= 7; ++weekday) {
            const TaskTime day = week.AddDays(weekday - first, zone);
            if (Contains(weekdays, weekday) && filter.Passes(day))
                return day;
        }
    }
    return {};
}

TaskTime NextMonthly(const TaskTime& start, const std::vector<int>& monthDays, DaySkips skips, std::int32_t zone)
{
    const CDayFilter filter(skips, zone);
    const bool lastDay = Contains(monthDays, kLastDayOfMonth);
    for (TaskTime month = start.StartOfDay(zone); month < MaxTaskTime(); month = month.AddMonths(1, 1, zone)) {
        const CivilDate date = CivilDateOf(month.milliseconds);
        const int length = DaysInMonth(date.year, date.month);
        for (int dayOfMonth = date.day; dayOfMonth <= length; ++dayOfMonth) {
            const TaskTime day = month.AddDays(dayOfMonth - date.day, zone);
            const bool listed = Contains(monthDays, dayOfMonth) || (lastDay && dayOfMonth == length);
            if (listed && filter.Passes(day))
                return day;
        }
    }
    return {};
}

TaskTime NextYearly(const TaskTime& start, DaySkips skips, std::int32_t zone)
{
    const CDayFilter filter(skips, zone);
    TaskTime day = start.StartOfDay(zone);
    while (day.IsValid() && day < MaxTaskTime()) {
        if (filter.Passes(day))
            return day;
        const CivilDate date = CivilDateOf(day.milliseconds);
        // 29 February comes back only in leap years: four years on. Where
        // that year is not a leap year (2100) the move gives "not set" and
        // the search ends.
        const bool leapDay = date.month == 2 && date.day == 29;
        day = day.AddMonths(leapDay ? 48 : 12, 0, zone);
    }
    return {};
}

TaskTime FirstOccurrence(const TaskSchedule& schedule, std::int32_t zone)
{
    TaskTime base = TaskTime::Now(zone).StartOfDay(zone);
    if (schedule.due.IsValid()) {
        const TaskTime dueDay = schedule.due.StartOfDay(zone);
        if (dueDay >= base)
            base = dueDay;
    }

    const TaskSchedule::RepeatRule& rule = schedule.repeat;
    const DaySkips ruleSkips{rule.skipHolidays, rule.skipWeekends};
    TaskTime next;
    switch (rule.type) {
    case kRepeatDaily:
        next = NextDaily(base, {}, zone);
        break;
    case kRepeatWeekly:
        next = NextWeekly(base, {IsoWeekdayOf(base.milliseconds)}, {}, zone);
        break;
    case kRepeatMonthly:
        next = NextMonthly(base, {DayOfMonth(base)}, {}, zone);
        break;
    case kRepeatYearly:
        next = NextYearly(base, {}, zone);
        break;
    case kRepeatWorkdays:
        next = NextDaily(base, {true, true}, zone);
        break;
    case kRepeatCustom:
        if (rule.unit == kRepeatUnitDays)
            next = NextDaily(base, ruleSkips, zone);
        else if (rule.unit == kRepeatUnitWeeks)
            next = NextWeekly(base, rule.days, ruleSkips, zone);
        else if (rule.unit == kRepeatUnitMonths)
            next = NextMonthly(base, rule.days, ruleSkips, zone);
        break;
    default:
        break;
    }

    if (next.IsValid() && rule.endKind == kRepeatEndByDate && next > rule.endDate)
        return {};
    if (next.IsValid() && schedule.dueHasTime && schedule.due.IsValid()) {
        const TaskTime due = schedule.due.ToZone(zone);
        next = next + (due.milliseconds - due.StartOfDay(zone).milliseconds);
    }
    return next;
}

bool ValidateRepeatRule(TaskSchedule::RepeatRule& rule)
{
    if (rule.type != kRepeatCustom)
        return true;
    if (rule.interval < 1 || rule.interval > 365)
        return false;
    if (rule.endKind == kRepeatEndByCount && (rule.endCount < 1 || rule.endCount > 99))
        return false;
    switch (rule.unit) {
    case kRepeatUnitDays:
        return true;
    case kRepeatUnitWeeks:
        return KeepDaysWithin(rule.days, 1, rule.skipWeekends ? 5 : 7);
    case kRepeatUnitMonths:
        return KeepDaysWithin(rule.days, 1, kLastDayOfMonth);
    default:
        return false;
    }
}

// ---- TaskSchedule ----

TaskTime TaskSchedule::ReminderTimeForKind(int kind, const TaskTime& due)
{
    switch (kind) {
    case kReminderAtDue:
        return due.TruncateToMinute();
    case kReminder5Minutes:
        return (due - 5 * kMinuteMs).TruncateToMinute();
    case kReminder30Minutes:
        return (due - 30 * kMinuteMs).TruncateToMinute();
    case kReminder1Hour:
        return (due - kHourMs).TruncateToMinute();
    case kReminder1Day:
        return (due - kDayMs).TruncateToMinute();
    default:
        return {};
    }
}

DWORD TaskSchedule::SetDue(const TaskTime& newDue, bool hasTime)
{
    due = newDue.TruncateToMinute();
    dueHasTime = hasTime;
    if (!due.IsValid()) {
        reminderKind = kReminderNone;
    } else if (hasTime) {
        if (reminderKind != kReminderCustom) {
            reminderTime = ReminderTimeForKind(reminderKind, due);
            if (!reminderTime.IsValid())
                reminderKind = kReminderNone;
        }
        reminderTime = reminderTime.TruncateToMinute();
    } else if (reminderKind != kReminderNone) {
        // A date alone has no time to count back from: the reminder stays
        // where it was, as a reminder of its own.
        reminderKind = kReminderCustom;
    } else {
        reminderTime.Clear();
    }
    return kTaskDueChanged | kTaskReminderChanged;
}

DWORD TaskSchedule::SetDueKeepRepeat(const TaskTime& newDue, bool hasTime, bool& removed)
{
    if (!IsRepeating())
        return SetDue(newDue, hasTime);
    due = newDue.TruncateToMinute();
    dueHasTime = hasTime;
    const RepeatRule current = repeat;
    return SetRepeat(current, removed);
}

DWORD TaskSchedule::SetReminder(int kind, const TaskTime& time)
{
    if (kind != kReminderNone && !time.IsValid())
        return 0;
    reminderKind = kind;
    reminderTime = time.TruncateToMinute();
    return kTaskReminderChanged;
}

DWORD TaskSchedule::SetRepeat(const RepeatRule& rule, bool& removed)
{
    RepeatRule accepted = rule;
    if (!ValidateRepeatRule(accepted)) {
        ClearRepeat();
        return kRepeatSettingsChanged;
    }
    repeat = std::move(accepted);
    if (!IsRepeating())
        return kRepeatSettingsChanged;

    const bool hadDue = due.IsValid();
    TaskTime next = FirstOccurrence(*this, kTaskZone);
    if (!next.IsValid()) {
        ClearRepeat();
        ClearRepeatEnd();
        removed = true;
        return kRepeatSettingsChanged | kTaskRepeatRemoved;
    }
    if (!hadDue) {
        next = next + 12 * kHourMs;
        dueHasTime = true;
    }
    return SetDue(next, dueHasTime) | kRepeatSettingsChanged;
}

void TaskSchedule::ClearReminder()
{
    reminderKind = kReminderNone;
    reminderTime.Clear();
}

void TaskSchedule::ClearRepeatEnd()
{
    repeat.endKind = kRepeatEndNever;
    repeat.endDate.Clear();
    repeat.endCount = 1;
}

void TaskSchedule::ClearRepeat()
{
    repeat.type = kRepeatNone;
    repeat.unit = kRepeatUnitWeeks;
    repeat.interval = 1;
    repeat.days.clear();
    repeat.skipHolidays = false;
    repeat.skipWeekends = false;
}

void TaskSchedule::ClearDue()
{
    due.Clear();
    dueHasTime = true;
}

}  // namespace TodoTasks
