#include "qbclient/core/diagnostics/Logger.h"

#include <atomic>
#include <cstdio>

#define QB_FORWARD_TO_LOGV(level)      \
    va_list args;                      \
    va_start(args, format);            \
    LogV((level), format, args);       \
    va_end(args)

void CLoggerBase::Log(int level, const char16_t* format, ...) { QB_FORWARD_TO_LOGV(level); }
void CLoggerBase::Error(const char16_t* format, ...) { QB_FORWARD_TO_LOGV(LOG_LEVEL_ERROR); }
void CLoggerBase::Warning(const char16_t* format, ...) { QB_FORWARD_TO_LOGV(LOG_LEVEL_WARNING); }
void CLoggerBase::Info(const char16_t* format, ...) { QB_FORWARD_TO_LOGV(LOG_LEVEL_INFO); }
void CLoggerBase::Verbose(const char16_t* format, ...) { QB_FORWARD_TO_LOGV(LOG_LEVEL_VERBOSE); }
void CLoggerBase::LogDebug(const char16_t* format, ...) { QB_FORWARD_TO_LOGV(LOG_LEVEL_DEBUG); }

#undef QB_FORWARD_TO_LOGV

namespace {

// Used while no application object is installed: problems still reach the
// standard error stream, everything else is dropped.
class CFallbackLogger final : public CLoggerBase {
public:
    void Write(int level, const char16_t* text) override
    {
        if (level <= LOG_LEVEL_WARNING && text && *text)
            std::fprintf(stderr, "%s\n", CString(text).ToUtf8().c_str());
    }
    void LogV(int level, const char16_t* format, va_list args) override
    {
        if (level <= LOG_LEVEL_WARNING && format && *format)
            Write(level, winx::FormatWide(format, args).c_str());
    }
    int GetLevel() const override { return LOG_LEVEL_WARNING; }
};

CFallbackLogger g_fallbackLogger;
std::atomic<ILogger*> g_processLogger{nullptr};

}  // namespace

namespace qb {

ILogger& ProcessLogger()
{
    ILogger* logger = g_processLogger.load(std::memory_order_acquire);
    return logger ? *logger : g_fallbackLogger;
}

void SetProcessLogger(ILogger* logger)
{
    g_processLogger.store(logger, std::memory_order_release);
}

}  // namespace qb
