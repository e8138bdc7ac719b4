#pragma once
// What all filter engines of the process share: the tuning file
// "FilteringParams.txt" in the config folder with its change watch, the
// diagnostic log "FilteringLog.txt" beside it, the slot of the pending
// failure message and the performance counters.
//
// Exports draw on threads other than the windows', so every member is
// behind one lock; engines copy the parameters out at each reload.

#include "platform/String.h"
#include "qbink/kx/TextFormat.h"
#include "qbink/ink/repar/FilteringParams.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace kx::ink::repar {

// Shows a failure message; the ink control shows it as a message box with
// the caption (its headless default does nothing; tests record it).
using FilterMessageHook = std::function<void(const std::string& text, const std::string& caption)>;
void setFilterMessageHook(FilterMessageHook hook);

// The folder of the tuning file and the log (the config folder until set).
// Setting it makes the next reload look for the file again.
void setFilteringFolder(const CString& folder);

// Performance categories of the restore dispatch.
inline constexpr int kPerfCategories = 4;

class FilteringEnvironment {
public:
    static FilteringEnvironment& instance();

    struct LoadResult {
        bool fileRead = false;  // the file was open and read (the log follows its level)
        bool failed = false;
        std::string failure;    // the parser's message; empty for structural failures
        FilteringParams params; // the process-wide record after the load
    };

    // Reads the tuning file when it is still looked for (the first 8191
    // bytes of a regular file) and updates the process-wide record.
    LoadResult load();
    // Whether the file changed since the last load (asked at most every 3 ms).
    bool fileChanged();
    FilteringParams params();

    // The log: each engine holds one reference while its logging is on.
    // False when the log file cannot be made (logging stays off).
    [[nodiscard]] bool acquireLog();
    void releaseLog();
    bool logOpen();
    void log(uintptr_t engine, const std::string& line);

    // The failure message: shown at once outside engine operations, else
    // kept until the engine's finishStroke.
    void report(const std::string& text);
    void showPending();
    void enterOperation();
    void leaveOperation();

    void addPerf(int category, int32_t points, double seconds);
    // Writes the four category lines to the log when it is open and zeroes
    // the counters.
    void flushPerf(uintptr_t engine);

    void setFolder(const CString& folder);
    void setHook(FilterMessageHook hook);

private:
    FilteringEnvironment();
    CString PathOf(const char16_t* name) const;
    void RefreshWatch();
    void WriteLog(uintptr_t engine, const std::string& line);
    void ShowPending(std::unique_lock<std::mutex>& guard);

    std::mutex m_lock;
    CString m_folder;
    bool m_lookFor = true;
    FilteringParams m_params;
    // The watch.
    bool m_exists = false;
    uint64_t m_writeTime = 0;
    uint32_t m_sizeLow = 0;
    uint64_t m_lastCheck = 0;
    bool m_checked = false;
    // The log.
    void* m_logHandle = nullptr;
    int32_t m_logReferences = 0;
    // The message slot.
    std::string m_pending;
    int32_t m_operations = 0;
    FilterMessageHook m_hook;
    // The counters.
    int32_t m_perfPoints[kPerfCategories] = {};
    double m_perfSeconds[kPerfCategories] = {};
};

// Counts an engine operation in progress for the message slot.
class EngineOperation {
public:
    EngineOperation() { FilteringEnvironment::instance().enterOperation(); }
    ~EngineOperation() { FilteringEnvironment::instance().leaveOperation(); }
    EngineOperation(const EngineOperation&) = delete;
    EngineOperation& operator=(const EngineOperation&) = delete;
};

}  // namespace kx::ink::repar
