#include "qbclient/core/diagnostics/BlockProfiler.h"

#include "platform/Clock.h"
#include "platform/File.h"
#include "platform/System.h"
#include "qbclient/core/diagnostics/LogFile.h"

#include <cstdio>
#include <cstdlib>

CBlockProfiler::CBlockProfiler(const char16_t* prefix, const char16_t* suffix, bool enabled)
    : m_enabled(enabled), m_prefix(prefix), m_suffix(suffix)
{
    if (!QueryPerformanceFrequency(&m_frequency) || m_frequency <= 0 || !QueryPerformanceCounter(&m_startCount))
        m_done = true;
}

CBlockProfiler::~CBlockProfiler()
{
    if (m_enabled && !m_done) {
        Stop();
        BlockProfileOutput(FormatBlockProfileLine(m_prefix, m_elapsedSeconds, m_suffix));
    }
}

void CBlockProfiler::Stop()
{
    if (m_elapsedCount != 0)
        return;
    LONGLONG now = 0;
    if (m_frequency <= 0 || !QueryPerformanceCounter(&now)) {
        m_done = true;
        return;
    }
    m_elapsedCount = now - m_startCount;
    m_elapsedSeconds = static_cast<double>(m_elapsedCount) / static_cast<double>(m_frequency);
}

bool CBlockProfiler::Report()
{
    return Report(m_prefix, m_suffix);
}

bool CBlockProfiler::Report(const char16_t* prefix, const char16_t* suffix)
{
    Stop();
    BlockProfileOutput(FormatBlockProfileLine(prefix, m_elapsedSeconds, suffix));
    m_done = true;
    return true;
}

CString FormatBlockProfileLine(const char16_t* prefix, double seconds, const char16_t* suffix)
{
    CString line;
    line.Format(u"%s%f sec%s", prefix ? prefix : u"", seconds, suffix ? suffix : u"");
    return line;
}

void BlockProfileOutput(const char16_t* text)
{
    if (!text)
        return;
    const char* target = std::getenv("BLOCKPROFILE");
    if (!target || !*target) {
        OutputDebugStringW(text);
        return;
    }
    const std::string path = winx::ToNativePath(CString(target).View());
    std::FILE* file = std::fopen(path.c_str(), "a");
    if (!file)
        return;
    const std::string bytes = ToTextModeUtf8(text);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}
