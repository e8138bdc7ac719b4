#pragma once
// CAppLog: the application's logger.
//
// Each entry is prefixed with a time stamp, the level, the process and the
// thread id, filtered by the configured level, written to the day's log file
// ("AppLog_YYYY-MM-DD.txt" in the logs folder, chosen when the log opens) and
// handed to the registered listeners. Processes that write the same file
// take turns through the named mutex "CLLoggingMutex"; a writer waits at
// most 500 ms for it and then writes anyway. Before the log is opened, and
// after it is closed, entries go to the standard output stream.

#include "platform/Ipc.h"
#include "platform/String.h"
#include "platform/Sync.h"
#include "platform/Types.h"
#include "qbclient/app/base/logging/AppLogNotificationListener.h"
#include "qbclient/core/diagnostics/LogFile.h"
#include "qbclient/core/diagnostics/Logger.h"

#include <atomic>
#include <vector>

class Options;

// Parts of the prefix of each entry (bits of the format word).
inline constexpr DWORD LOG_FORMAT_DATE = 0x01;          // "yyyy/mm/dd", and a space when the time follows
inline constexpr DWORD LOG_FORMAT_TIME = 0x02;          // "hh:mm"
inline constexpr DWORD LOG_FORMAT_SECONDS = 0x04;       // with the time: ":ss"
inline constexpr DWORD LOG_FORMAT_MILLISECONDS = 0x08;  // with the seconds: ".mmm"; always at level 4
inline constexpr DWORD LOG_FORMAT_PROGRESS = 0x10;      // "n% "
inline constexpr DWORD LOG_FORMAT_THREAD_ID = 0x20;     // "[tid] "
inline constexpr DWORD LOG_FORMAT_PROCESS_ID = 0x40;    // "[pid] "
inline constexpr DWORD LOG_FORMAT_LEVEL = 0x80;         // "[LEVEL  ] "
inline constexpr DWORD LOG_FORMAT_DEFAULT = 0x80E6;

// The notice at the top of every new log file: what the log holds and that
// the user may remove anything before sending it.
CString GetLogNoticeBanner();

class CAppLog : public CLoggerBase {
public:
    // The options give the level at each Open; they must outlive the log.
    explicit CAppLog(const Options& options);
    virtual ~CAppLog();
    CAppLog(const CAppLog&) = delete;
    CAppLog& operator=(const CAppLog&) = delete;

    // ILogger
    void Write(int level, const char16_t* text) override;
    // Nothing for a null or empty format or an entry above the level.
    void LogV(int level, const char16_t* format, va_list args) override;
    int GetLevel() const override { return m_level.load(std::memory_order_relaxed); }

    // Removes log files older than 14 days, opens the day's file (a new one
    // starts with the notice banner), takes the level from the options and
    // notes the opening in the file. False, with nothing changed, when the
    // file cannot be opened. May run again at any time (it closes first).
    virtual bool Open();
    // Notes the closing in the file and closes it.
    virtual bool Close();

    // The level switched while the program runs (the option is the caller's).
    void SetLevel(int level) { m_level.store(level, std::memory_order_relaxed); }
    DWORD GetFormatFlags() const { return m_formatFlags; }
    void SetFormatFlags(DWORD flags) { m_formatFlags = flags; }

    // Listeners are called in the order they were added.
    void AddListener(IAppLogNotificationListener* listener);
    void RemoveListener(IAppLogNotificationListener* listener);

    CLogFile& GetFile() { return m_file; }

private:
    // Waits for the mutex at most 500 ms; true when it was taken.
    bool LockAcrossProcesses();
    void UnlockAcrossProcesses(bool locked);
    // The prefix of an entry of the given level made now.
    CString FormatPrefix(int level) const;
    // Deletes the log files of the folder last written before two weeks ago.
    static void RemoveOldLogs(const CString& folder);

    const Options& m_options;
    DWORD m_formatFlags = LOG_FORMAT_DEFAULT;
    CLogFile m_file;
    UINT m_progressCurrent = 0;
    UINT m_progressTotal = 0;
    winx::CNamedMutex m_mutex;
    std::atomic<int> m_level{LOG_LEVEL_INFO};
    std::vector<IAppLogNotificationListener*> m_listeners;
    CCriticalSection m_listenersLock;
};
