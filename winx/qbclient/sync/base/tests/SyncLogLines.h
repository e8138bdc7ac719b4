#pragma once
// A receiver of the sync log for tests: installed for the length of a scope,
// it keeps every line, status and progress report it is given.

#include "qbclient/sync/base/SyncLog.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace syncbasetest {

class CSyncLogLines : public qbsync::ISyncLogCallback {
public:
    explicit CSyncLogLines(int level = qbsync::SYNC_LOG_DEBUG) : m_level(level)
    {
        qbsync::GetSyncLog()->SetCallback(this);
    }
    ~CSyncLogLines() { qbsync::GetSyncLog()->SetCallback(nullptr); }
    CSyncLogLines(const CSyncLogLines&) = delete;
    CSyncLogLines& operator=(const CSyncLogLines&) = delete;

    struct Line {
        int status;
        int level;
        std::string text;
    };
    struct Progress {
        std::uintptr_t value;
        unsigned done;
        unsigned total;
    };

    void Log(int level, const char16_t* text) override { Add(Line{0, level, CString(text).ToUtf8()}); }
    void SetStatusAndLog(int status, int level, const char16_t* text) override
    {
        Add(Line{status, level, CString(text).ToUtf8()});
    }
    void SetStatus(int status) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_statuses.push_back(status);
    }
    void SetProgress(std::uintptr_t value, unsigned done, unsigned total) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_progress.push_back(Progress{value, done, total});
    }
    void Dump(const char16_t*, const char16_t*) override {}
    int GetLogLevel() override { return m_level; }

    std::vector<Line> Lines() const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_lines;
    }
    std::vector<int> Statuses() const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_statuses;
    }
    std::vector<Progress> ProgressReports() const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_progress;
    }
    // The messages (the part after the line's prefix) that contain `text`.
    std::vector<std::string> Containing(const std::string& text) const
    {
        std::vector<std::string> found;
        for (const Line& line : Lines()) {
            const size_t at = line.text.find(text);
            if (at != std::string::npos)
                found.push_back(line.text.substr(at));
        }
        return found;
    }

private:
    void Add(Line line)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_lines.push_back(std::move(line));
    }

    int m_level;
    mutable std::mutex m_lock;
    std::vector<Line> m_lines;
    std::vector<int> m_statuses;
    std::vector<Progress> m_progress;
};

}  // namespace syncbasetest
