#pragma once
// A process logger for tests: keeps every entry, at any level, in memory and
// is installed as the process logger for the lifetime of the object.

#include "qbclient/core/diagnostics/Logger.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace coralink::testing {

class CRecordingLogger final : public CLoggerBase {
public:
    CRecordingLogger() { qb::SetProcessLogger(this); }
    ~CRecordingLogger() { qb::SetProcessLogger(nullptr); }
    CRecordingLogger(const CRecordingLogger&) = delete;
    CRecordingLogger& operator=(const CRecordingLogger&) = delete;

    void Write(int level, const char16_t* text) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entries.push_back({level, CString(text)});
    }
    void LogV(int level, const char16_t* format, va_list args) override
    {
        Write(level, winx::FormatWide(format, args).c_str());
    }
    int GetLevel() const override { return LOG_LEVEL_DEBUG; }

    // Whether some entry contains `part` (UTF-8).
    bool Contains(const std::string& part) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return std::any_of(m_entries.begin(), m_entries.end(),
                           [&](const Entry& entry) { return entry.text.ToUtf8().find(part) != std::string::npos; });
    }

    // The texts of the entries of one level, oldest first.
    std::vector<CString> Lines(int level) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<CString> lines;
        for (const Entry& entry : m_entries)
            if (entry.level == level)
                lines.push_back(entry.text);
        return lines;
    }

    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entries.clear();
    }

private:
    struct Entry {
        int level;
        CString text;
    };
    mutable std::mutex m_mutex;
    std::vector<Entry> m_entries;
};

}  // namespace coralink::testing
