#pragma once
// TaskTime: a point in time of the to-do tasks, kept as milliseconds on the
// wall clock of an explicit zone, and the calendar arithmetic that works on
// it.
//
// Zones: 0 is UTC, kLocalZone (999) the computer's local time (the tz
// database of the process, TZ included, daylight saving applied at the
// moment converted), any other n the fixed offset UTC + n hours. The tasks
// feature does its day, week and month arithmetic in kTaskZone (UTC+8).
//
// A value whose milliseconds are 0 after conversion to UTC is "not set";
// the cleared value is {0, 0}. Values are plain, copied freely and used
// from any thread; "now" is read from the replaceable platform clock.

#include "platform/Clock.h"
#include "platform/Types.h"

#include <cstdint>
#include <ctime>

namespace TodoTasks {

inline constexpr std::int32_t kUtcZone = 0;
inline constexpr std::int32_t kLocalZone = 999;
// The zone of every day boundary, weekend and holiday of the tasks.
inline constexpr std::int32_t kTaskZone = 8;

inline constexpr std::int64_t kMinuteMs = 60'000;
inline constexpr std::int64_t kHourMs = 3'600'000;
inline constexpr std::int64_t kDayMs = 86'400'000;

struct TaskTime {
    std::int64_t milliseconds = 0;
    std::int32_t zone = kUtcZone;

    // ---- zones ----
    // The same moment on the wall clock of `target`. A value that is not
    // set, or already in that zone, comes back unchanged.
    TaskTime ToZone(std::int32_t target) const;
    bool IsValid() const { return ToZone(kUtcZone).milliseconds != 0; }
    void Clear() { *this = TaskTime{}; }
    // The platform clock (UTC) in that zone.
    static TaskTime Now(std::int32_t zone);

    // ---- arithmetic; the result keeps the zone, nothing is converted ----
    TaskTime operator+(std::int64_t ms) const { return {milliseconds + ms, zone}; }
    TaskTime operator-(std::int64_t ms) const { return {milliseconds - ms, zone}; }
    // UTC milliseconds of this minus those of `other`.
    std::int64_t Difference(const TaskTime& other) const;

    // ---- days, weeks, months: each converts to `zone` first ----
    // Midnight of the value's day.
    TaskTime StartOfDay(std::int32_t zone) const;
    // Midnight of the day n days on (the time of day is dropped).
    TaskTime AddDays(std::int64_t n, std::int32_t zone) const;
    // Midnight of the Monday of the value's week.
    TaskTime StartOfWeek(std::int32_t zone) const;
    // Mode 0: n weeks of days on (AddDays 7n); mode 1: the Monday of the
    // week n weeks on; mode 2: its Sunday. Any other mode: not set.
    TaskTime AddWeeks(std::int64_t n, int mode, std::int32_t zone) const;
    // The calendar month n months on (years carried). Mode 0 keeps day and
    // time and gives "not set" when the target month is too short for the
    // day; mode 1 gives midnight of the target month's first day; mode 2
    // the target month's last day at the value's time. Any other mode: not
    // set.
    TaskTime AddMonths(std::int64_t n, int mode, std::int32_t zone) const;
    // Rounded down to a whole minute (toward minus infinity) in the value's
    // own zone; a value that is not set comes back unchanged.
    TaskTime TruncateToMinute() const;
    bool IsWeekend(std::int32_t zone) const;

    // ---- calendar fields ----
    // The fields as wall-clock time of `zone`; the day of the week is
    // ignored. Not set when the fields are not a real date and time of the
    // years 1601 to 30827.
    static TaskTime FromSystemTime(const SYSTEMTIME& fields, std::int32_t zone);
    // The fields of the value in `zone` (wDayOfWeek 0 Sunday to 6 Saturday).
    // False for a value outside the years 1601 to 30827.
    bool ToSystemTime(std::int32_t zone, SYSTEMTIME& fields) const;
    // The text as a decimal millisecond count in the C run-time's way:
    // leading blanks, an optional sign, digits up to the first other
    // character (0 without any; out of range saturates). Empty gives 0.
    static TaskTime FromString(const char16_t* text, std::int32_t zone);
    // The UTC breakdown of the whole seconds of the milliseconds as they
    // stand: since they count the value's own wall clock, these are the
    // fields of its zone.
    std::tm ToCalendarTime() const;
};

// Same zone: by milliseconds; otherwise both are compared in UTC.
int Compare(const TaskTime& a, const TaskTime& b);
inline bool operator==(const TaskTime& a, const TaskTime& b) { return Compare(a, b) == 0; }
inline bool operator<(const TaskTime& a, const TaskTime& b) { return Compare(a, b) < 0; }
inline bool operator<=(const TaskTime& a, const TaskTime& b) { return Compare(a, b) <= 0; }
inline bool operator>(const TaskTime& a, const TaskTime& b) { return Compare(a, b) > 0; }
inline bool operator>=(const TaskTime& a, const TaskTime& b) { return Compare(a, b) >= 0; }

// ---- calendar ----
bool IsLeapYear(int year);
// 0 for a month outside 1..12.
int DaysInMonth(int year, int month);
// From a SYSTEMTIME day of the week (0 Sunday): Monday 1 ... Sunday 7.
int WeekdayNumber(int systemWeekday);
// Monday 1 ... Sunday 7 of the month's first day, by Zeller's congruence.
int FirstWeekdayOfMonth(int year, int month);
// 2100-01-01 00:00 in the task zone: where every repeat search stops.
const TaskTime& MaxTaskTime();

// The wall-clock date of a millisecond count of any zone.
struct CivilDate {
    int year;
    int month;  // 1..12
    int day;    // 1..31
};
CivilDate CivilDateOf(std::int64_t wallMilliseconds);
// Midnight of that date as a wall-clock millisecond count.
std::int64_t WallMillisecondsOf(const CivilDate& date);
// Monday 1 ... Sunday 7 of a wall-clock millisecond count.
int IsoWeekdayOf(std::int64_t wallMilliseconds);

}  // namespace TodoTasks
