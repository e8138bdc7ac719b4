#pragma once
// Tick counts, the system clock and sleeps. Everything that waits, expires or
// retries reads time through here, so a test can replace the clock and run
// time rules in milliseconds.

#include "platform/Types.h"

#include <atomic>
#include <cstdint>

struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};

// 100-nanosecond intervals since 1 January 1601 (UTC).
struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

namespace winx {

class IClock {
public:
    virtual ~IClock() = default;
    // Milliseconds of a monotonic clock; never goes back.
    virtual std::uint64_t TickCount64() = 0;
    // Milliseconds since 1970-01-01 UTC.
    virtual std::int64_t UnixTimeMs() = 0;
    virtual void Sleep(DWORD milliseconds) = 0;
};

// The clock in use (the real one unless a test replaced it).
IClock& Clock();
// Replaces the clock; null restores the real one. Not owned: it must outlive
// its use. Safe to call while other threads read the clock.
void SetClock(IClock* clock);

// The real clock: CLOCK_MONOTONIC for ticks, CLOCK_REALTIME for the time.
IClock& SystemClock();

// A clock for tests: time stands still until advanced; Sleep advances it.
// Any thread may read or advance it.
class CManualClock : public IClock {
public:
    explicit CManualClock(std::uint64_t tick = 1000, std::int64_t unixMs = 1767225600000);
    std::uint64_t TickCount64() override;
    std::int64_t UnixTimeMs() override;
    void Sleep(DWORD milliseconds) override;
    void Advance(std::uint64_t milliseconds);

private:
    std::atomic<std::uint64_t> m_tick;
    std::atomic<std::int64_t> m_unixMs;
};

// Replaces the clock for the lifetime of the scope.
class CClockOverride {
public:
    explicit CClockOverride(IClock& clock) { SetClock(&clock); }
    ~CClockOverride() { SetClock(nullptr); }
    CClockOverride(const CClockOverride&) = delete;
    CClockOverride& operator=(const CClockOverride&) = delete;
};

}  // namespace winx

// Windows-shaped access to the clock in use.
DWORD GetTickCount();                 // wraps after 49.7 days, as on Windows
ULONGLONG GetTickCount64();
void Sleep(DWORD milliseconds);       // 0 yields the processor; INFINITE never returns
// No asynchronous procedure calls are ever queued here: an alertable sleep
// is an ordinary one and returns 0.
DWORD SleepEx(DWORD milliseconds, BOOL alertable);
void GetSystemTime(SYSTEMTIME* time);  // UTC
void GetLocalTime(SYSTEMTIME* time);   // the process's time zone (TZ)
void GetSystemTimeAsFileTime(FILETIME* time);
// The conversions fail (FALSE, ERROR_INVALID_PARAMETER) outside the Windows
// range: years 1601 to 30827, file times below 0x8000000000000000. A
// SYSTEMTIME given to them must hold a real date and time; its day of the
// week is ignored, and every SYSTEMTIME they give has it set.
BOOL FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* systemTime);
BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, FILETIME* fileTime);
// Local time is that of the process's time zone (TZ, read again on each
// call), with the offset that was in force at the moment converted, daylight
// saving included. A local time that a clock change skipped or repeated is
// resolved as mktime resolves it.
BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, FILETIME* localFileTime);
BOOL LocalFileTimeToFileTime(const FILETIME* localFileTime, FILETIME* fileTime);
// Only the process's own zone is known here: timeZone must be null (else
// FALSE with ERROR_NOT_SUPPORTED).
BOOL SystemTimeToTzSpecificLocalTime(const void* timeZone, const SYSTEMTIME* utc, SYSTEMTIME* local);
BOOL TzSpecificLocalTimeToSystemTime(const void* timeZone, const SYSTEMTIME* local, SYSTEMTIME* utc);
// The time zone of the process (TZ, read again on each call) in the Win32
// layout, 172 bytes. The record is built from ICU's rules for the zone as
// they stand now: Bias is minus the standard offset in minutes, the names
// are ICU's long English names (at most 31 units), and a zone with daylight
// saving time gets its two annual transitions in the rule form (wYear 0,
// wMonth 1 to 12, wDayOfWeek 0 for Sunday, wDay the week 1 to 5 with 5 the
// last, the wall-clock time before the change). A fixed-day or "on or
// after" rule becomes the week that day falls in, as Windows cannot say
// more. Returns TIME_ZONE_ID_UNKNOWN for a zone without daylight saving,
// else TIME_ZONE_ID_STANDARD or TIME_ZONE_ID_DAYLIGHT as now applies;
// TIME_ZONE_ID_INVALID when ICU cannot describe the zone.
struct TIME_ZONE_INFORMATION {
    LONG Bias;
    char16_t StandardName[32];
    SYSTEMTIME StandardDate;
    LONG StandardBias;
    char16_t DaylightName[32];
    SYSTEMTIME DaylightDate;
    LONG DaylightBias;
};
static_assert(sizeof(TIME_ZONE_INFORMATION) == 172, "the Win32 layout");
inline constexpr DWORD TIME_ZONE_ID_UNKNOWN = 0;
inline constexpr DWORD TIME_ZONE_ID_STANDARD = 1;
inline constexpr DWORD TIME_ZONE_ID_DAYLIGHT = 2;
inline constexpr DWORD TIME_ZONE_ID_INVALID = 0xFFFFFFFF;
DWORD GetTimeZoneInformation(TIME_ZONE_INFORMATION* info);
// High-resolution counter (CLOCK_MONOTONIC, in nanoseconds). It always reads
// the real clock: it measures how long code takes, which a test clock cannot.
BOOL QueryPerformanceCounter(LONGLONG* count);
BOOL QueryPerformanceFrequency(LONGLONG* frequency);
