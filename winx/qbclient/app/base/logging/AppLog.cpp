#include "qbclient/app/base/logging/AppLog.h"

#include "platform/Clock.h"
#include "platform/Thread.h"
#include "qbclient/app/base/identity/Context.h"
#include "qbclient/app/base/options/Options.h"
#include "qbclient/core/dates/DateTime.h"
#include "qbclient/core/text/DisplayTexts.h"
#include "qbclient/core/files/FileFinder.h"
#include "qbclient/core/files/Paths.h"
#include "qbclient/core/resources/ResString.h"
#include "qbcrashrep/QbCrashRep.h"

#include <algorithm>

namespace {

constexpr const char16_t* kLoggingMutexName = u"CLLoggingMutex";
constexpr DWORD kMutexWaitMs = 500;
constexpr ULONGLONG kFileTimeUnitsPerDay = 864000000000ull;
constexpr ULONGLONG kLogRetentionDays = 14;
// Banner lines break at the first space this far into a line or later.
constexpr int kBannerLineLength = 80;

ULONGLONG ToUnits(const FILETIME& time)
{
    return (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// The local date and time "yyyy/mm/dd hh:mm:ss" and the offset "(UTC+h:mm)".
CString FormatNowWithOffset()
{
    CString date;
    FormatDateText(GetCurrentLocalDate(), date);
    CString offset;
    FormatUtcOffset(offset);
    return date + u" " + offset;
}

}  // namespace

CString GetLogNoticeBanner()
{
    CString paragraph;
    paragraph.Format(u"%s %s %s", LoadResString(31950).GetString(), LoadResString(31951).GetString(),
                     LoadResString(31952).GetString());
    CString banner = u"********\n";
    int start = 0;
    while (start < paragraph.GetLength()) {
        const int space = paragraph.Find(u' ', start + kBannerLineLength);
        const int end = space < 0 ? paragraph.GetLength() : space;
        banner += u"* ";
        banner += paragraph.Mid(start, end - start);
        banner += u"\n";
        start = space < 0 ? paragraph.GetLength() : space + 1;
    }
    banner += u"*\n";
    banner += u"* ";
    banner += LoadResString(31953);
    banner += u"\n";
    banner += u"********\n";
    return banner;
}

CAppLog::CAppLog(const Options& options) : m_options(options) {}

CAppLog::~CAppLog()
{
    Close();
    CCriticalSectionScope lock(m_listenersLock);
    m_listeners.clear();
}

// ---- Entries ------------------------------------------------------------

void CAppLog::Write(int level, const char16_t* text)
{
    if (GetLevel() < level || !text || !*text)
        return;
    const bool locked = LockAcrossProcesses();
    m_file.Write(text);
    UnlockAcrossProcesses(locked);

    CCriticalSectionScope lock(m_listenersLock);
    for (IAppLogNotificationListener* listener : m_listeners)
        listener->OnLogText(text);
}

void CAppLog::LogV(int level, const char16_t* format, va_list args)
{
    if (GetLevel() < level || !format || !*format)
        return;
    CString entry = FormatPrefix(level);
    entry.AppendFormatV(format, args);
    Write(level, entry);
}

CString CAppLog::FormatPrefix(int level) const
{
    const DWORD flags = m_formatFlags;
    DWORD timeFlags = flags & (LOG_FORMAT_DATE | LOG_FORMAT_TIME | LOG_FORMAT_SECONDS | LOG_FORMAT_MILLISECONDS);
    if (GetLevel() == LOG_LEVEL_DEBUG)
        timeFlags |= LOG_FORMAT_MILLISECONDS;
    CString prefix;
    if (flags & (LOG_FORMAT_DATE | LOG_FORMAT_TIME))
        FormatCurrentTime(prefix, timeFlags);
    prefix += u' ';
    if (flags & LOG_FORMAT_LEVEL) {
        prefix += FormatLogLevelTag(static_cast<UINT>(level));
        prefix += u' ';
    }
    if (flags & LOG_FORMAT_PROCESS_ID)
        prefix.AppendFormat(u"[%u] ", GetCurrentProcessId());
    if (flags & LOG_FORMAT_THREAD_ID)
        prefix.AppendFormat(u"[%u] ", GetCurrentThreadId());
    if (flags & LOG_FORMAT_PROGRESS) {
        prefix += FormatPercent(m_progressCurrent, m_progressTotal);
        prefix += u' ';
    }
    return prefix;
}

// ---- Opening and closing ------------------------------------------------

bool CAppLog::Open()
{
    if (m_file.IsOpen())
        Close();
    // The mutex stands for a name that never changes: it is opened once and
    // stays open while other threads may be writing, even across re-opens.
    if (!m_mutex.IsOpen())
        m_mutex.Open(kLoggingMutexName);

    const CString folder = Context::GetLogsFolder();
    RemoveOldLogs(folder);

    SYSTEMTIME today{};
    GetLocalTime(&today);
    CString name;
    name.Format(u"AppLog_%04u-%02u-%02u.txt", static_cast<UINT>(today.wYear), static_cast<UINT>(today.wMonth),
                static_cast<UINT>(today.wDay));
    CString path = folder;
    AppendPathComponent(path, name);
    if (!m_file.Open(path))
        return false;

    if (m_file.IsEmpty())
        m_file.Write(GetLogNoticeBanner());

    SetLevel(static_cast<int>(m_options.LoggingLevel));

    const bool locked = LockAcrossProcesses();
    m_file.WriteF(u"\n[%u] Log opened on %s, logging level: %s\n", GetCurrentProcessId(),
                  FormatNowWithOffset().GetString(), FormatLogLevelTag(static_cast<UINT>(GetLevel())).GetString());
    UnlockAcrossProcesses(locked);

    CString fullPath;
    if (!GetAbsolutePath(fullPath, m_file.GetPath()))
        fullPath = m_file.GetPath();
    QbCrashRepSetInfo(QBCRASHREP_INFO_LOG_FILE, fullPath);
    return true;
}

bool CAppLog::Close()
{
    const bool locked = LockAcrossProcesses();
    m_file.WriteF(u"\n[%u] Log closed on %s\n", GetCurrentProcessId(), FormatNowWithOffset().GetString());
    UnlockAcrossProcesses(locked);
    m_file.Close();
    return true;
}

void CAppLog::RemoveOldLogs(const CString& folder)
{
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    const ULONGLONG retention = kLogRetentionDays * kFileTimeUnitsPerDay;
    const ULONGLONG nowUnits = ToUnits(now);
    if (nowUnits < retention)
        return;
    const ULONGLONG oldest = nowUnits - retention;

    CString pattern = folder;
    AppendPathComponent(pattern, u"AppLog_*.txt");
    std::vector<CString> expired;
    CFileFinder finder;
    for (bool found = finder.FindFile(pattern); found; found = finder.FindNextFile()) {
        if (finder.IsDirectory() || ToUnits(finder.GetFindData().ftLastWriteTime) >= oldest)
            continue;
        CString path;
        expired.push_back(finder.GetFilePath(path));
    }
    finder.Close();
    for (const CString& path : expired)
        DeleteFilePath(path);  // a log that cannot be deleted stays
}

// ---- Mutex and listeners ------------------------------------------------

bool CAppLog::LockAcrossProcesses()
{
    return m_mutex.IsOpen() && m_mutex.Wait(kMutexWaitMs) == WAIT_OBJECT_0;
}

void CAppLog::UnlockAcrossProcesses(bool locked)
{
    if (locked)
        m_mutex.Release();
}

void CAppLog::AddListener(IAppLogNotificationListener* listener)
{
    if (!listener)
        return;
    CCriticalSectionScope lock(m_listenersLock);
    if (std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
        m_listeners.push_back(listener);
}

void CAppLog::RemoveListener(IAppLogNotificationListener* listener)
{
    CCriticalSectionScope lock(m_listenersLock);
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener), m_listeners.end());
}
