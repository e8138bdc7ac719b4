#include "qbclient/core/system/SystemEventLog.h"

#include "platform/File.h"
#include "qbclient/core/dates/DateTime.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include <paths.h>
#include <unistd.h>
#include <utmp.h>

namespace {

// Larger accounting files are not read (D14: a whole-file read is bounded);
// the search then knows of no event.
constexpr size_t kMaxWtmpBytes = 64u * 1024 * 1024;
constexpr size_t kMaxProcFileBytes = 64 * 1024;

constexpr double kUnixEpochDayNumber = 719163.0;

double LocalDayNumberFromUnix(std::int64_t seconds)
{
    return UtcDateToLocal(kUnixEpochDayNumber + static_cast<double>(seconds) / 86400.0);
}

bool IsShutdownRecord(const struct utmp& record)
{
    return record.ut_type == RUN_LVL && std::strncmp(record.ut_user, "shutdown", sizeof(record.ut_user)) == 0;
}

// Files of /proc report no size, so they are read up to a bound instead.
bool ReadProcFile(const std::string& path, std::string& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out.assign(kMaxProcFileBytes, '\0');
    in.read(out.data(), static_cast<std::streamsize>(out.size()));
    out.resize(static_cast<size_t>(in.gcount()));
    return !out.empty();
}

}  // namespace

CWtmpEventLog::CWtmpEventLog(std::string path) : m_path(std::move(path)) {}

std::string CWtmpEventLog::DefaultPath()
{
    return _PATH_WTMP;
}

bool CWtmpEventLog::ReadNewestFirst(std::vector<EventLogRecord>& records)
{
    records.clear();
    std::string bytes;
    if (!winx::ReadWholeFile(winx::FromNativePath(m_path), bytes, kMaxWtmpBytes))
        return false;
    bool sawBoot = false;
    bool shutdownSinceBoot = false;
    const size_t count = bytes.size() / sizeof(struct utmp);
    for (size_t i = 0; i < count; ++i) {
        struct utmp record;
        std::memcpy(&record, bytes.data() + i * sizeof(record), sizeof(record));
        if (IsShutdownRecord(record)) {
            shutdownSinceBoot = true;
        } else if (record.ut_type == BOOT_TIME) {
            if (sawBoot && !shutdownSinceBoot)
                records.push_back({LocalDayNumberFromUnix(record.ut_tv.tv_sec), kEventLogSourceName,
                                   kUnexpectedShutdownEventId});
            sawBoot = true;
            shutdownSinceBoot = false;
        }
    }
    std::reverse(records.begin(), records.end());
    return true;
}

double FindEventLogRecordTime(IEventLogReader& log, const char16_t* source, DWORD eventId, double since)
{
    std::vector<EventLogRecord> records;
    if (!source || !log.ReadNewestFirst(records))
        return 0;
    for (const auto& record : records) {
        if (since != 0 && record.time < since)
            return 0;
        if (record.eventId == eventId && record.source == source)
            return record.time;
    }
    return 0;
}

double FindEventLogRecordTime(const char16_t* source, DWORD eventId, double since)
{
    CWtmpEventLog log;
    return FindEventLogRecordTime(log, source, eventId, since);
}

double GetLogonSessionStartTime()
{
    const pid_t leader = ::getsid(0);
    if (leader <= 0)
        return 0;
    std::string stat;
    if (!ReadProcFile("/proc/" + std::to_string(leader) + "/stat", stat))
        return 0;
    // The fields after the command name, which ends at the last ')': the
    // state is the first of them and the start time (in clock ticks after
    // boot) the twentieth.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    for (int i = 0; i < 20 && fields >> field; ++i) {
    }
    unsigned long long startTicks = 0;
    if (!fields || std::sscanf(field.c_str(), "%llu", &startTicks) != 1)
        return 0;

    std::string systemStat;
    if (!ReadProcFile("/proc/stat", systemStat))
        return 0;
    const size_t at = systemStat.find("\nbtime ");
    long long bootTime = 0;
    if (at == std::string::npos || std::sscanf(systemStat.c_str() + at + 7, "%lld", &bootTime) != 1 || bootTime <= 0)
        return 0;
    const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    if (ticksPerSecond <= 0)
        return 0;
    return LocalDayNumberFromUnix(bootTime + static_cast<long long>(startTicks / ticksPerSecond));
}
