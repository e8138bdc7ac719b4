#include "installer/SweepTool/SweepLog.h"

#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillbox {

bool Log::Open(const CString& path)
{
    if (path.IsEmpty())
        return false;
    if (path == m_path)
        return true;
    Close();
    m_path = path;
    m_file = ::open(path.ToUtf8().c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    struct stat info{};
    if (m_file >= 0 && (::fstat(m_file, &info) != 0 || !S_ISREG(info.st_mode))) {
        ::close(m_file);
        m_file = -1;
    }
    return true;
}

void Log::Close()
{
    if (m_file >= 0)
        ::close(m_file);
    m_file = -1;
}

void Log::Write(const std::string& bytes)
{
    if (m_file < 0)
        return;
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t written = ::write(m_file, bytes.data() + done, bytes.size() - done);
        if (written <= 0)
            return;
        done += static_cast<size_t>(written);
    }
}

void Log::WriteTimestamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    Write(winx::FormatNarrowArgs("[%02d/%02d/%04d %02d:%02d:%02d] ", local.tm_mon + 1, local.tm_mday,
                                 local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec));
}

void Log::WriteLine(const char* text)
{
    Write(std::string(text ? text : "") + "\n");
}

void Log::WriteBlankLine()
{
    Write("\n");
}

}  // namespace quillbox
