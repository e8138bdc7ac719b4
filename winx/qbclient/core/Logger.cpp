#include "qbclient/core/Logger.h"

#include <atomic>
#include <cstdio>

namespace {

// Used while no application object is installed: problems still reach the
// standard error stream, everything else is dropped.
class CFallbackLogger final : public ILogger {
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
    void Log(int level, const char16_t* format, ...) override
    {
        va_list args;
        va_start(args, format);
        LogV(level, format, args);
        va_end(args);
    }
    void Error(const char16_t* format, ...) override
    {
        va_list args;
        va_start(args, format);
        LogV(LOG_LEVEL_ERROR, format, args);
        va_end(args);
    }
    void Warning(const char16_t* format, ...) override
    {
        va_list args;
        va_start(args, format);
        LogV(LOG_LEVEL_WARNING, format, args);
        va_end(args);
    }
    void Info(const char16_t*, ...) override {}
    void Verbose(const char16_t*, ...) override {}
    void LogDebug(const char16_t*, ...) override {}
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
