#pragma once
// The sync log: the one place the sync engine and the service connections
// write their lines to. It writes no file itself: it prefixes each line
// (time, level, process, thread, the progress of the calling thread's job)
// and hands it to the one ISyncLogCallback installed in it, which the sync
// controller implements. While no callback is installed nothing is logged.
//
// Lines never carry tokens, passwords or secrets: callers log hosts, paths,
// shard ids, names and the texts of exceptions, never request arguments.

#include "platform/String.h"
#include "platform/Sync.h"

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <map>

namespace qbsync {

enum SyncLogLevel : int {
    SYNC_LOG_ERROR = 0,
    SYNC_LOG_WARNING = 1,
    SYNC_LOG_INFO = 2,
    SYNC_LOG_VERBOSE = 3,
    SYNC_LOG_DEBUG = 4,
};

class ISyncLogCallback {
public:
    // A line that belongs to no job.
    virtual void Log(int level, const char16_t* text) = 0;
    // A line of a job, with the job's status.
    virtual void SetStatusAndLog(int status, int level, const char16_t* text) = 0;
    virtual void SetStatus(int status) = 0;
    virtual void SetProgress(std::uintptr_t syncLogValue, unsigned done, unsigned total) = 0;
    // Saves a block of data for diagnosis.
    virtual void Dump(const char16_t* name, const char16_t* data) = 0;
    // The highest level to write.
    virtual int GetLogLevel() = 0;

protected:
    ~ISyncLogCallback() = default;
};

// The record the sync log keeps per job (per sync-log value).
struct SyncLogRecord {
    unsigned done = 0;
    unsigned total = 0;
    int status = 0;
    bool muted = false;
};

class CSyncLog {
public:
    // Prefix switches of a line (see Log).
    static constexpr unsigned kFlagDate = 0x01;
    static constexpr unsigned kFlagTime = 0x02;
    static constexpr unsigned kFlagSeconds = 0x04;
    static constexpr unsigned kFlagMilliseconds = 0x08;
    static constexpr unsigned kFlagProgress = 0x10;
    static constexpr unsigned kFlagThread = 0x20;
    static constexpr unsigned kFlagProcess = 0x40;
    static constexpr unsigned kFlagLevel = 0x80;

    // Created through CSingletonT<CSyncLog>::Instance().
    CSyncLog();
    virtual ~CSyncLog();
    CSyncLog(const CSyncLog&) = delete;
    CSyncLog& operator=(const CSyncLog&) = delete;

    // Installs the receiver of lines (null removes it). Not owned.
    void SetCallback(ISyncLogCallback* callback) { m_callback.store(callback); }
    ISyncLogCallback* GetCallback() const { return m_callback.load(); }

    // The calling thread's sync-log value: the job whose record its lines
    // and status use. Threads that never set one share the value 0.
    static void SetThreadSyncLogValue(std::uintptr_t value);
    static std::uintptr_t GetThreadSyncLogValue();

    // Writes one line: the local time ("%02hu:%02hu:%02hu", with ".%03hu"
    // when the callback's level is debug), the level name as "[%-7s]", the
    // process id and the thread id as "[%u]", the job's progress as "%u%%",
    // then the message, all separated by single blanks. At debug level one
    // line feed that ends the format is dropped.
    void Log(int level, const char16_t* format, va_list args);

    // Sets the calling thread's job status and tells the callback.
    void SetThreadValue(int status);

    // Sets the calling thread's job status without telling the callback,
    // then writes the line when the thread's lines are enabled and `level`
    // is within the callback's level.
    void SetThreadValueAndLog(int status, int level, const char16_t* format, va_list args);

    // The calling thread's record, created when missing. Only the look-up
    // holds the lock: the counters are then changed by the job's own thread.
    SyncLogRecord& GetThreadRecord();
    // Tells the callback the record's progress, as that of the calling
    // thread's job.
    void ReportProgress(const SyncLogRecord& record);
    // Adds to the calling thread's expected progress units and tells the
    // callback.
    void AddProgressTotal(unsigned units);
    // Sets the calling thread's progress pair and tells the callback.
    void SetProgress(unsigned done, unsigned total);
    // Counts `units` more done when the thread's job expects progress (its
    // total is not 0) and tells the callback.
    void AddProgressDone(unsigned units);

    // A thread's lines are written unless its record is muted; a failed
    // job (status 10) always writes.
    bool IsEnabledForThread();

    // The status of a job that failed; its lines are written even when muted.
    static constexpr int kFailedStatus = 10;

private:
    SyncLogRecord& ThreadRecordLocked();
    static bool IsRecordEnabled(const SyncLogRecord& record);

    std::atomic<ISyncLogCallback*> m_callback{nullptr};
    const unsigned m_flags = 0xF6;
    CCriticalSection m_lock;
    std::map<std::uintptr_t, SyncLogRecord> m_records;
};

// The job status of a failed step (CSyncLog::kFailedStatus).
inline constexpr int SyncStatusError = 10;

// The sync log, created on first use; null only after shutdown.
CSyncLog* GetSyncLog();

// One line at error, warning, information or debug level, with the program's wide
// printf conventions (%s wide text, %S narrow UTF-8 text).
void SyncLogError(const char16_t* format, ...);
void SyncLogWarning(const char16_t* format, ...);
void SyncLogInfo(const char16_t* format, ...);
void SyncLogDebug(const char16_t* format, ...);

// The sync engine's status-and-error report: sets the calling thread's job
// status and writes the message at error level when the thread reports.
void SyncLogReport(int status, const char16_t* format, ...);

// One step of a job's work: `units` more progress units done, then, when
// the sync context asks the run to stop, CSyncException
// (SYNC_EXCEPTION_STOPPED). Writer tasks call it once per stored item, so a
// stop ends them between items.
void SyncProgressStep(unsigned units);

}  // namespace qbsync
