#include "qbclient/sync/base/SyncLog.h"

#include "qbclient/sync/base/SyncContext.h"
#include "qbclient/sync/base/SyncException.h"

#include "qbclient/core/diagnostics/Logger.h"
#include "qbclient/core/lifetime/Singleton.h"

#include "platform/Clock.h"
#include "platform/Thread.h"

#include <array>

namespace qbsync {

namespace {

thread_local std::uintptr_t t_syncLogValue = 0;

constexpr std::array<const char16_t*, 5> kLevelNames = {u"ERROR", u"WARNING", u"INFO", u"VERBOSE", u"DEBUG"};

unsigned ProgressPercent(const SyncLogRecord& record)
{
    if (record.total == 0 && record.done == 0)
        return 0;
    if (record.done >= record.total)
        return 100;
    // Rounded half down.
    const std::uint64_t scaled = 100ull * record.done;
    const std::uint64_t whole = scaled / record.total;
    const std::uint64_t rest = scaled % record.total;
    return static_cast<unsigned>(2 * rest > record.total ? whole + 1 : whole);
}

void LogAt(int level, const char16_t* format, va_list args)
{
    if (CSyncLog* log = GetSyncLog())
        log->Log(level, format, args);
}

}  // namespace

CSyncLog::CSyncLog()
{
    QB_LOG_DEBUG(u"CSyncLog::ctor: %08x\n", static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(this)));
}

CSyncLog::~CSyncLog()
{
    QB_LOG_DEBUG(u"CSyncLog::dtor: %08x\n", static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(this)));
}

void CSyncLog::SetThreadSyncLogValue(std::uintptr_t value)
{
    t_syncLogValue = value;
}

std::uintptr_t CSyncLog::GetThreadSyncLogValue()
{
    return t_syncLogValue;
}

SyncLogRecord& CSyncLog::ThreadRecordLocked()
{
    return m_records[t_syncLogValue];
}

bool CSyncLog::IsEnabledForThread()
{
    CCriticalSectionScope lock(m_lock);
    return IsRecordEnabled(ThreadRecordLocked());
}

bool CSyncLog::IsRecordEnabled(const SyncLogRecord& record)
{
    return record.status == kFailedStatus || !record.muted;
}

void CSyncLog::SetThreadValue(int status)
{
    CCriticalSectionScope lock(m_lock);
    SyncLogRecord& record = ThreadRecordLocked();
    record.status = status;
    ISyncLogCallback* callback = m_callback.load();
    if (callback && IsRecordEnabled(record))
        callback->SetStatus(status);
}

void CSyncLog::SetThreadValueAndLog(int status, int level, const char16_t* format, va_list args)
{
    CCriticalSectionScope lock(m_lock);
    ThreadRecordLocked().status = status;
    Log(level, format, args);
}

SyncLogRecord& CSyncLog::GetThreadRecord()
{
    CCriticalSectionScope lock(m_lock);
    return ThreadRecordLocked();
}

void CSyncLog::ReportProgress(const SyncLogRecord& record)
{
    CCriticalSectionScope lock(m_lock);
    if (ISyncLogCallback* callback = m_callback.load())
        callback->SetProgress(t_syncLogValue, record.done, record.total);
}

void CSyncLog::AddProgressTotal(unsigned units)
{
    CCriticalSectionScope lock(m_lock);
    SyncLogRecord& record = ThreadRecordLocked();
    record.total += units;
    if (ISyncLogCallback* callback = m_callback.load())
        callback->SetProgress(t_syncLogValue, record.done, record.total);
}

void CSyncLog::SetProgress(unsigned done, unsigned total)
{
    CCriticalSectionScope lock(m_lock);
    SyncLogRecord& record = ThreadRecordLocked();
    record.done = done;
    record.total = total;
    if (ISyncLogCallback* callback = m_callback.load())
        callback->SetProgress(t_syncLogValue, record.done, record.total);
}

void CSyncLog::AddProgressDone(unsigned units)
{
    CCriticalSectionScope lock(m_lock);
    SyncLogRecord& record = ThreadRecordLocked();
    if (record.total == 0)
        return;
    record.done += units;
    if (ISyncLogCallback* callback = m_callback.load())
        callback->SetProgress(t_syncLogValue, record.done, record.total);
}

void CSyncLog::Log(int level, const char16_t* format, va_list args)
{
    if (!format)
        return;
    CCriticalSectionScope lock(m_lock);
    ISyncLogCallback* callback = m_callback.load();
    if (!callback)
        return;
    const SyncLogRecord& record = ThreadRecordLocked();
    if (!IsRecordEnabled(record))
        return;
    const int callbackLevel = callback->GetLogLevel();
    if (level > callbackLevel)
        return;

    unsigned flags = m_flags;
    if (callbackLevel == SYNC_LOG_DEBUG)
        flags |= kFlagMilliseconds;

    CString line;
    SYSTEMTIME now{};
    GetLocalTime(&now);
    if (flags & kFlagDate)
        line.AppendFormat(u"%04hu/%02hu/%02hu", now.wYear, now.wMonth, now.wDay);
    if (flags & kFlagTime) {
        if (flags & kFlagDate)
            line += u' ';
        if ((flags & kFlagSeconds) && (flags & kFlagMilliseconds))
            line.AppendFormat(u"%02hu:%02hu:%02hu.%03hu", now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
        else if (flags & kFlagSeconds)
            line.AppendFormat(u"%02hu:%02hu:%02hu", now.wHour, now.wMinute, now.wSecond);
        else
            line.AppendFormat(u"%02hu:%02hu", now.wHour, now.wMinute);
    }
    line += u' ';
    if (flags & kFlagLevel) {
        const char16_t* name = level >= 0 && level < static_cast<int>(kLevelNames.size())
                                   ? kLevelNames[static_cast<size_t>(level)]
                                   : u"";
        line.AppendFormat(u"[%-7s] ", name);
    }
    if (flags & kFlagProcess)
        line.AppendFormat(u"[%u] ", static_cast<unsigned>(GetCurrentProcessId()));
    if (flags & kFlagThread)
        line.AppendFormat(u"[%u] ", static_cast<unsigned>(GetCurrentThreadId()));
    if (flags & kFlagProgress)
        line.AppendFormat(u"%u%% ", ProgressPercent(record));

    std::u16string message(format);
    if (level == SYNC_LOG_DEBUG && !message.empty() && message.back() == u'\n')
        message.pop_back();
    line.AppendFormatV(message.c_str(), args);
    callback->SetStatusAndLog(record.status, level, line.GetString());
}

CSyncLog* GetSyncLog()
{
    return CSingletonT<CSyncLog>::Instance();
}

void SyncLogError(const char16_t* format, ...)
{
    va_list args;
    va_start(args, format);
    LogAt(SYNC_LOG_ERROR, format, args);
    va_end(args);
}

void SyncLogWarning(const char16_t* format, ...)
{
    va_list args;
    va_start(args, format);
    LogAt(SYNC_LOG_WARNING, format, args);
    va_end(args);
}

void SyncLogInfo(const char16_t* format, ...)
{
    va_list args;
    va_start(args, format);
    LogAt(SYNC_LOG_INFO, format, args);
    va_end(args);
}

void SyncLogDebug(const char16_t* format, ...)
{
    va_list args;
    va_start(args, format);
    LogAt(SYNC_LOG_DEBUG, format, args);
    va_end(args);
}

void SyncLogReport(int status, const char16_t* format, ...)
{
    CSyncLog* log = GetSyncLog();
    if (!log)
        return;
    va_list args;
    va_start(args, format);
    log->SetThreadValueAndLog(status, SYNC_LOG_ERROR, format, args);
    va_end(args);
}

void SyncProgressStep(unsigned units)
{
    if (CSyncLog* log = GetSyncLog())
        log->AddProgressDone(units);
    if (CSyncContext* context = CSingletonT<CSyncContext>::Instance(); context && context->IsStopRequested())
        throw CSyncException(SYNC_EXCEPTION_STOPPED);
}

}  // namespace qbsync
