#include "qbcrashrep/CrashInfoMap.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Copies a regular file into the report as it stands, in pieces of at most
// 1023 bytes; false when it does not open as one.
bool CopyFileInto(const std::string& path, std::FILE* report)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat info{};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return false;
    }
    std::fprintf(report, "\n--- Copied \"%s\"\n", path.c_str());
    char piece[1023];
    for (ssize_t got; (got = ::read(fd, piece, sizeof piece)) > 0;)
        std::fwrite(piece, 1, static_cast<size_t>(got), report);
    ::close(fd);
    std::fprintf(report, "\n--- End of \"%s\"\n", path.c_str());
    std::fflush(report);
    return true;
}

}  // namespace

void CCrashInfoMap::Set(DWORD key, const CString& text)
{
    std::lock_guard lock(m_lock);
    m_entries.erase(key);
    if (!text.IsEmpty())
        m_entries.emplace(key, text);
}

void CCrashInfoMap::Remove(DWORD key)
{
    std::lock_guard lock(m_lock);
    m_entries.erase(key);
}

void CCrashInfoMap::Clear()
{
    std::lock_guard lock(m_lock);
    m_entries.clear();
}

std::map<DWORD, CString> CCrashInfoMap::Entries() const
{
    std::lock_guard lock(m_lock);
    return m_entries;
}

void CCrashInfoMap::Assign(std::map<DWORD, CString> entries)
{
    std::lock_guard lock(m_lock);
    m_entries = std::move(entries);
}

void CCrashInfoMap::Write(std::FILE* report) const
{
    std::lock_guard lock(m_lock);
    if (m_entries.empty())
        return;
    std::fputs("\nDeveloper Info:\n", report);
    for (const auto& [key, text] : m_entries) {
        const std::string utf8 = text.ToUtf8();
        std::fprintf(report, " %d %s\n", static_cast<int>(key), utf8.c_str());
        std::fflush(report);
        if (key == kLogFileKey)
            CopyFileInto(utf8, report);
    }
}
