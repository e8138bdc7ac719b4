#include "qbclient/sync/base/BlockProfile.h"

#include "qbclient/sync/base/SyncLog.h"

#include "qbclient/core/diagnostics/BlockProfiler.h"

#include "platform/Clock.h"
#include "platform/Error.h"

namespace qbsync {

namespace {

CString TextOrEmpty(const char16_t* text)
{
    return text ? CString(text) : CString();
}

}  // namespace

CBlockProfile::CBlockProfile(bool enabled) : m_enabled(enabled)
{
    Init();
}

CBlockProfile::CBlockProfile(const char16_t* prefix, const char16_t* suffix)
    : m_enabled(true), m_prefix(TextOrEmpty(prefix)), m_suffix(TextOrEmpty(suffix))
{
    Init();
}

CBlockProfile::CBlockProfile(const char16_t* prefix, const char16_t* suffix, bool enabled)
    : m_enabled(enabled), m_prefix(TextOrEmpty(prefix)), m_suffix(TextOrEmpty(suffix))
{
    if (!QueryPerformanceFrequency(&m_frequency) || !QueryPerformanceCounter(&m_start))
        m_finished = true;
}

CBlockProfile::~CBlockProfile()
{
    if (m_enabled && !m_finished)
        Print();
}

void CBlockProfile::Init()
{
    if (!QueryPerformanceFrequency(&m_frequency)) {
        SyncLogDebug(u"CBlockProfile::Init: QueryPerformanceFrequency() failed, error=%u\n",
                     static_cast<unsigned>(GetLastError()));
        m_finished = true;
        return;
    }
    if (!Start())
        m_finished = true;
}

bool CBlockProfile::Start()
{
    m_finished = false;
    m_start = 0;
    m_stop = 0;
    if (!QueryPerformanceCounter(&m_start)) {
        SyncLogDebug(u"CBlockProfile::Start: QueryPerformanceCounter() failed, error=%u\n",
                     static_cast<unsigned>(GetLastError()));
        m_finished = true;
        return false;
    }
    return true;
}

bool CBlockProfile::Start(const CString& prefix, const CString& suffix)
{
    m_prefix = prefix;
    m_suffix = suffix;
    return Start();
}

double CBlockProfile::Report()
{
    LONGLONG now = 0;
    if (!QueryPerformanceCounter(&now)) {
        SyncLogDebug(u"CBlockProfile::Report: QueryPerformanceCounter() failed, error=%u\n",
                     static_cast<unsigned>(GetLastError()));
        m_finished = true;
        return 0;
    }
    m_stop = now - m_start;
    m_seconds = m_frequency > 0 ? static_cast<double>(m_stop) / static_cast<double>(m_frequency) : 0;
    return m_seconds;
}

void CBlockProfile::StopQuietly()
{
    LONGLONG now = 0;
    if (!QueryPerformanceCounter(&now)) {
        m_finished = true;
        return;
    }
    m_stop = now - m_start;
    m_seconds = m_frequency > 0 ? static_cast<double>(m_stop) / static_cast<double>(m_frequency) : 0;
}

bool CBlockProfile::Print()
{
    WriteLine(m_prefix, m_suffix);
    return true;
}

bool CBlockProfile::Print(const char16_t* prefix, const char16_t* suffix)
{
    WriteLine(TextOrEmpty(prefix), TextOrEmpty(suffix));
    return true;
}

void CBlockProfile::FinishCall()
{
    if (m_stop == 0)
        StopQuietly();
    m_callTimeTotal += m_seconds;
    Print();
}

void CBlockProfile::WriteLine(const CString& prefix, const CString& suffix)
{
    if (m_stop == 0)
        StopQuietly();
    m_finished = true;
    BlockProfileOutput(FormatBlockProfileLine(prefix.GetString(), m_seconds, suffix.GetString()).GetString());
}

}  // namespace qbsync
