#pragma once
// The logger interface every component logs through, and the process logger.
//
// The application object installs itself as the process logger when it is
// built; until then (and in programs without one) entries of level WARNING
// and ERROR go to the standard error stream and the rest is dropped.

#include "platform/String.h"

#include <cstdarg>
#include <cstdint>

enum LogLevel : int {
    LOG_LEVEL_ERROR = 0,
    LOG_LEVEL_WARNING = 1,
    LOG_LEVEL_INFO = 2,
    LOG_LEVEL_VERBOSE = 3,
    LOG_LEVEL_DEBUG = 4,
};

class ILogger {
public:
    // The eight logging operations, in this order.
    virtual void Write(int level, const char16_t* text) = 0;
    virtual void LogV(int level, const char16_t* format, va_list args) = 0;
    virtual void Log(int level, const char16_t* format, ...) = 0;
    virtual void Error(const char16_t* format, ...) = 0;
    virtual void Warning(const char16_t* format, ...) = 0;
    virtual void Info(const char16_t* format, ...) = 0;
    virtual void Verbose(const char16_t* format, ...) = 0;
    virtual void LogDebug(const char16_t* format, ...) = 0;

    // The configured level: entries above it are not written.
    virtual int GetLevel() const = 0;
    bool IsLevelEnabled(int level) const { return level <= GetLevel(); }

protected:
    ~ILogger() = default;
};

// A logger that only writes finished entries and formats them: the six
// variadic operations forward to LogV at their level.
class CLoggerBase : public ILogger {
public:
    void Log(int level, const char16_t* format, ...) override;
    void Error(const char16_t* format, ...) override;
    void Warning(const char16_t* format, ...) override;
    void Info(const char16_t* format, ...) override;
    void Verbose(const char16_t* format, ...) override;
    void LogDebug(const char16_t* format, ...) override;

protected:
    ~CLoggerBase() = default;
};

namespace qb {

// An object's address as log lines print it ("%08x"): the low 32 bits.
inline unsigned AddressForLog(const void* object)
{
    return static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(object));
}


// The process logger (never null).
ILogger& ProcessLogger();

// The low 32 bits of an object's address, for the "ctor: %08x" and
// "dtor: %08x" lines of long-lived objects.
inline unsigned AddressText(const void* object)
{
    return static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(object));
}
// Installs the process logger; null restores the fallback. Not owned.
void SetProcessLogger(ILogger* logger);

}  // namespace qb

// Debug entries cost nothing below level 4: the arguments are not evaluated.
#define QB_LOG_DEBUG(...)                                                  \
    do {                                                                   \
        ILogger& qbLogger_ = ::qb::ProcessLogger();                        \
        if (qbLogger_.IsLevelEnabled(LOG_LEVEL_DEBUG))                     \
            qbLogger_.LogDebug(__VA_ARGS__);                               \
    } while (0)
