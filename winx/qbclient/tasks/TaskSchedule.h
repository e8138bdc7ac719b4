#pragma once
// TaskSchedule: the time settings of one to-do task (due, reminder, repeat
// rule) as the task windows edit them, and the searches that find the first
// day a repeat rule allows.
//
// All day arithmetic is done in the task zone (UTC+8). The searches ask the
// task controller's holiday calendar when a rule skips holidays or weekends;
// without a calendar no day is a holiday and no weekend day a working day.
// Every search stops at MaxTaskTime (2100-01-01 in the task zone).
//
// A plain value, copied freely; a schedule is used by one thread at a time.

#include "qbclient/tasks/TaskTime.h"

#include "platform/Types.h"

#include <vector>

namespace TodoTasks {

// Change flags of the setters: what the caller's views must refresh.
inline constexpr DWORD kTaskDueChanged = 0x1;
inline constexpr DWORD kTaskReminderChanged = 0x2;
inline constexpr DWORD kTaskRepeatChanged = 0x4;
inline constexpr DWORD kTaskRepeatEndChanged = 0x8;
// A repeat was removed because no day follows from it.
inline constexpr DWORD kTaskRepeatRemoved = 0x80000000;

// Repeat types.
inline constexpr int kRepeatNone = 0;
inline constexpr int kRepeatDaily = 1;
inline constexpr int kRepeatWeekly = 2;
inline constexpr int kRepeatMonthly = 3;
inline constexpr int kRepeatYearly = 4;
inline constexpr int kRepeatWorkdays = 5;
inline constexpr int kRepeatCustom = 6;
// Units of a custom repeat.
inline constexpr int kRepeatUnitDays = 0;
inline constexpr int kRepeatUnitWeeks = 1;
inline constexpr int kRepeatUnitMonths = 2;
// The month-day entry that stands for the last day of the month.
inline constexpr int kLastDayOfMonth = 32;
// End kinds.
inline constexpr int kRepeatEndNever = 0;
inline constexpr int kRepeatEndByDate = 1;
inline constexpr int kRepeatEndByCount = 2;
// Reminder kinds.
inline constexpr int kReminderNone = 0;
inline constexpr int kReminderAtDue = 1;
inline constexpr int kReminder5Minutes = 2;
inline constexpr int kReminder30Minutes = 3;
inline constexpr int kReminder1Hour = 4;
inline constexpr int kReminder1Day = 5;
inline constexpr int kReminderCustom = 6;

struct TaskSchedule {
    struct RepeatRule {
        int type = kRepeatNone;
        int unit = kRepeatUnitWeeks;  // custom repeats
        int interval = 1;             // custom repeats: 1 to 365
        // Custom weekly: weekdays 1 (Monday) to 7; custom monthly: days 1 to
        // 31 and kLastDayOfMonth.
        std::vector<int> days;
        int endKind = kRepeatEndNever;
        TaskTime endDate;
        int endCount = 1;  // 1 to 99 with kRepeatEndByCount
        bool skipHolidays = false;
        bool skipWeekends = false;
    };

    RepeatRule repeat;
    TaskTime due;  // whole minutes
    bool dueHasTime = true;
    int reminderKind = kReminderNone;
    TaskTime reminderTime;  // whole minutes

    bool IsRepeating() const { return repeat.type != kRepeatNone; }

    // The reminder of a preset kind for a due time, rounded down to the
    // minute; kind 0, kReminderCustom and unknown kinds give "not set".
    static TaskTime ReminderTimeForKind(int kind, const TaskTime& due);

    // Sets the due (rounded down to the minute) and makes the reminder
    // follow it; answers kTaskDueChanged | kTaskReminderChanged.
    DWORD SetDue(const TaskTime& newDue, bool hasTime);
    // As SetDue without a repeat; with one, the due moves to the rule's
    // first day on or after the new due (SetRepeat's answer).
    DWORD SetDueKeepRepeat(const TaskTime& newDue, bool hasTime, bool& removed);
    // kTaskReminderChanged, or 0 (nothing changed) for a kind other than 0
    // without a time.
    DWORD SetReminder(int kind, const TaskTime& time);
    // Takes the rule over and moves the due to its first day (noon of it in
    // the task zone when there was no due). An invalid rule resets the
    // repeat; a rule without any day resets repeat and end, sets `removed`
    // and answers with kTaskRepeatRemoved.
    DWORD SetRepeat(const RepeatRule& rule, bool& removed);

    void ClearReminder();
    void ClearRepeatEnd();
    void ClearRepeat();
    void ClearDue();
};

// Types other than custom are valid. A custom rule needs an interval of 1
// to 365, an end count of 1 to 99 when it ends by count, and a unit of days,
// or of weeks or months with at least one day left after the days outside
// the unit's range (weekdays 1-7, 1-5 when weekends are skipped; month days
// 1-32) were dropped from the rule.
bool ValidateRepeatRule(TaskSchedule::RepeatRule& rule);

// Which days a search passes over.
struct DaySkips {
    bool holidays = false;
    bool weekends = false;
};

// The first day, from `start` (midnight in `zone`) on, that the rule
// allows; "not set" when none comes before MaxTaskTime.
TaskTime NextDaily(const TaskTime& start, DaySkips skips, std::int32_t zone);
TaskTime NextWeekly(const TaskTime& start, const std::vector<int>& weekdays, DaySkips skips, std::int32_t zone);
TaskTime NextMonthly(const TaskTime& start, const std::vector<int>& monthDays, DaySkips skips, std::int32_t zone);
// The same day a year on (four years for 29 February) while it is skipped.
TaskTime NextYearly(const TaskTime& start, DaySkips skips, std::int32_t zone);

// The first day on or after the later of today and the due day that the
// schedule's repeat allows, at the due's time of day when the due has one;
// "not set" when there is none (or it falls after the end date).
TaskTime FirstOccurrence(const TaskSchedule& schedule, std::int32_t zone);

}  // namespace TodoTasks
