#pragma once
// The system's own records of past events, as far as the program asks about
// them: when the computer last went down without shutting down, and when the
// user's logon session began.
//
// The system's record here is the login accounting file (wtmp): each boot
// and each orderly shutdown leaves a record in it. A boot that follows an
// earlier boot without a shutdown record between them means the computer
// went down unexpectedly; it is reported as the unexpected-shutdown event
// ("EventLog", 0x80001778) at the time of that boot, which is when the
// system notices and records it. No other event is known.

#include "platform/String.h"
#include "platform/Types.h"

#include <string>
#include <vector>

// The source and event id of the unexpected-shutdown record.
inline constexpr char16_t kEventLogSourceName[] = u"EventLog";
inline constexpr DWORD kUnexpectedShutdownEventId = 0x80001778;

struct EventLogRecord {
    double time = 0;  // local day number
    CString source;
    DWORD eventId = 0;
};

class IEventLogReader {
public:
    virtual ~IEventLogReader() = default;
    // The records, newest first; false when the log cannot be read.
    virtual bool ReadNewestFirst(std::vector<EventLogRecord>& records) = 0;
};

// The records derived from a login accounting file.
class CWtmpEventLog : public IEventLogReader {
public:
    // The system's file by default.
    explicit CWtmpEventLog(std::string path = DefaultPath());
    bool ReadNewestFirst(std::vector<EventLogRecord>& records) override;

    static std::string DefaultPath();

private:
    std::string m_path;
};

// The time of the newest record of `source` (compared exactly) with the full
// 32-bit `eventId`, as a local day number; 0 when there is none, when the
// newest match is older than `since` (unless `since` is 0), or when the log
// cannot be read.
double FindEventLogRecordTime(IEventLogReader& log, const char16_t* source, DWORD eventId, double since);
// The same search in the system's log.
double FindEventLogRecordTime(const char16_t* source, DWORD eventId, double since);

// The start of the user's logon session (the session leader's start) as a
// local day number; 0 when it cannot be read.
double GetLogonSessionStartTime();
