#include "qbink/ink/repar/FilteringEnvironment.h"

#include "platform/File.h"
#include "platform/Folders.h"
#include "platform/Handle.h"

#include <cstdio>
#include <utility>

namespace kx::ink::repar {

namespace {

constexpr char16_t kParamsName[] = u"/FilteringParams.txt";
constexpr char16_t kLogName[] = u"/FilteringLog.txt";
constexpr DWORD kMaxParamsBytes = 8191;
constexpr uint64_t kWatchInterval = 3;  // ms

uint64_t WriteTimeOf(const WIN32_FILE_ATTRIBUTE_DATA& data)
{
    return (uint64_t(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
}

bool IsRegularFile(const WIN32_FILE_ATTRIBUTE_DATA& data)
{
    return !(data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
}

}  // namespace

void setFilterMessageHook(FilterMessageHook hook)
{
    FilteringEnvironment::instance().setHook(std::move(hook));
}

void setFilteringFolder(const CString& folder)
{
    FilteringEnvironment::instance().setFolder(folder);
}

FilteringEnvironment& FilteringEnvironment::instance()
{
    static FilteringEnvironment environment;
    return environment;
}

FilteringEnvironment::FilteringEnvironment() = default;

void FilteringEnvironment::setFolder(const CString& folder)
{
    std::lock_guard guard(m_lock);
    m_folder = folder;
    m_lookFor = true;
    m_exists = false;
    m_checked = false;
}

void FilteringEnvironment::setHook(FilterMessageHook hook)
{
    std::lock_guard guard(m_lock);
    m_hook = std::move(hook);
}

CString FilteringEnvironment::PathOf(const char16_t* name) const
{
    const CString folder = m_folder.IsEmpty() ? winx::GetKnownFolder(winx::KnownFolder::Config) : m_folder;
    return folder.IsEmpty() ? CString() : folder + name;
}

FilteringEnvironment::LoadResult FilteringEnvironment::load()
{
    std::lock_guard guard(m_lock);
    LoadResult result;
    const CString path = m_lookFor ? PathOf(kParamsName) : CString();
    WIN32_FILE_ATTRIBUTE_DATA data{};
    winx::CHandle file;
    // Only a regular file: a FIFO or a device must not hang the window.
    if (!path.IsEmpty() && GetFileAttributesExW(path.GetString(), GetFileExInfoStandard, &data) &&
        IsRegularFile(data))
        file.Reset(CreateFileW(path.GetString(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsValid()) {
        m_params = FilteringParams{};
        m_lookFor = false;
        result.params = m_params;
        return result;
    }
    std::string text(kMaxParamsBytes, '\0');
    DWORD read = 0;
    if (!ReadFile(file.Get(), text.data(), kMaxParamsBytes, &read, nullptr))
        read = 0;
    text.resize(read);
    if (!text.empty()) {
        FilterOptionsParser parser;
        if (parser.parseText(text)) {
            m_params = parser.result();
        } else {
            result.failed = true;
            result.failure = parser.message();
        }
    }
    file.Reset();
    RefreshWatch();
    result.fileRead = true;
    result.params = m_params;
    return result;
}

void FilteringEnvironment::RefreshWatch()
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    const CString path = PathOf(kParamsName);
    m_exists = !path.IsEmpty() && GetFileAttributesExW(path.GetString(), GetFileExInfoStandard, &data);
    m_writeTime = m_exists ? WriteTimeOf(data) : 0;
    m_sizeLow = m_exists ? data.nFileSizeLow : 0;
}

bool FilteringEnvironment::fileChanged()
{
    std::lock_guard guard(m_lock);
    const uint64_t now = winx::Clock().TickCount64();
    if (m_checked && now - m_lastCheck < kWatchInterval)
        return false;
    m_checked = true;
    m_lastCheck = now;
    // A file that appears later is not noticed: tuning starts with the process.
    if (!m_exists)
        return false;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    const CString path = PathOf(kParamsName);
    if (!GetFileAttributesExW(path.GetString(), GetFileExInfoStandard, &data))
        return false;
    return WriteTimeOf(data) != m_writeTime || data.nFileSizeLow != m_sizeLow;
}

FilteringParams FilteringEnvironment::params()
{
    std::lock_guard guard(m_lock);
    return m_params;
}

bool FilteringEnvironment::acquireLog()
{
    std::lock_guard guard(m_lock);
    if (!m_logHandle) {
        const CString path = PathOf(kLogName);
        if (path.IsEmpty())
            return false;
        // Temporary files are created mode 0600 and never through a link;
        // the log is not deleted on close.
        HANDLE handle = CreateFileW(path.GetString(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_TEMPORARY, nullptr);
        if (handle == INVALID_HANDLE_VALUE)
            return false;
        m_logHandle = handle;
        ++m_logReferences;
        WriteLog(0, "Started logging to file.\r\n");
        return true;
    }
    ++m_logReferences;
    return true;
}

void FilteringEnvironment::releaseLog()
{
    std::lock_guard guard(m_lock);
    if (m_logReferences > 0 && --m_logReferences == 0) {
        CloseHandle(m_logHandle);
        m_logHandle = nullptr;
    }
}

bool FilteringEnvironment::logOpen()
{
    std::lock_guard guard(m_lock);
    return m_logHandle != nullptr;
}

void FilteringEnvironment::log(uintptr_t engine, const std::string& line)
{
    std::lock_guard guard(m_lock);
    WriteLog(engine, line);
}

void FilteringEnvironment::WriteLog(uintptr_t engine, const std::string& line)
{
    if (!m_logHandle)
        return;
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "Obj#%08x: ", unsigned(engine));
    const std::string text = prefix + line;
    DWORD written = 0;
    if (!WriteFile(m_logHandle, text.data(), DWORD(text.size()), &written, nullptr))
        return;  // a full disk costs the diagnostics only
}

void FilteringEnvironment::report(const std::string& text)
{
    std::unique_lock guard(m_lock);
    m_pending = text;
    if (m_operations == 0)
        ShowPending(guard);
}

void FilteringEnvironment::showPending()
{
    std::unique_lock guard(m_lock);
    ShowPending(guard);
}

// Shows the pending message outside the lock (the box waits for the user).
void FilteringEnvironment::ShowPending(std::unique_lock<std::mutex>& guard)
{
    if (m_pending.empty())
        return;
    const std::string shown = std::exchange(m_pending, std::string());
    const FilterMessageHook hook = m_hook;
    guard.unlock();
    if (hook)
        hook(shown, "Error");
}

void FilteringEnvironment::enterOperation()
{
    std::lock_guard guard(m_lock);
    ++m_operations;
}

void FilteringEnvironment::leaveOperation()
{
    std::lock_guard guard(m_lock);
    --m_operations;
}

void FilteringEnvironment::addPerf(int category, int32_t points, double seconds)
{
    std::lock_guard guard(m_lock);
    m_perfPoints[category] += points;
    m_perfSeconds[category] += seconds;
}

void FilteringEnvironment::flushPerf(uintptr_t engine)
{
    std::lock_guard guard(m_lock);
    for (int category = 0; category < kPerfCategories; ++category) {
        const double perPoint = m_perfPoints[category] ? m_perfSeconds[category] / m_perfPoints[category] : 0.0;
        WriteLog(engine, "Perf. category " + std::to_string(category) + ": npoints = " +
                             std::to_string(m_perfPoints[category]) + ", PPS = " + kx::fixedText(perPoint) + "\r\n");
        m_perfPoints[category] = 0;
        m_perfSeconds[category] = 0;
    }
}

}  // namespace kx::ink::repar
