#pragma once
// A process logger for tests: keeps every entry (at any level) in memory and
// is installed for the lifetime of the object.

#include "qbclient/core/Logger.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace coretest {

class CRecordingLogger : public ILogger {
public:
    CRecordingLogger() { qb::SetProcessLogger(this); }
    ~CRecordingLogger() { qb::SetProcessLogger(nullptr); }
    CRecordingLogger(const CRecordingLogger&) = delete;
    CRecordingLogger& operator=(const CRecordingLogger&) = delete;

    void Write(int, const char16_t* text) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.push_back(CString(text).ToUtf8());
    }
    void LogV(int level, const char16_t* format, va_list args) override
    {
        CString text;
        text.FormatV(format, args);
        Write(level, text);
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
    void Info(const char16_t* format, ...) override
    {
        va_list args;
        va_start(args, format);
        LogV(LOG_LEVEL_INFO, format, args);
        va_end(args);
    }
    void Verbose(const char16_t* format, ...) override
    {
        va_list args;
        va_start(args, format);
        LogV(LOG_LEVEL_VERBOSE, format, args);
        va_end(args);
    }
    void LogDebug(const char16_t* format, ...) override
    {
        va_list args;
        va_start(args, format);
        LogV(LOG_LEVEL_DEBUG, format, args);
        va_end(args);
    }
    int GetLevel() const override { return LOG_LEVEL_DEBUG; }

    // Whether some entry contains `part`.
    bool Contains(const std::string& part) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return std::any_of(m_lines.begin(), m_lines.end(),
                           [&](const std::string& line) { return line.find(part) != std::string::npos; });
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

}  // namespace coretest
