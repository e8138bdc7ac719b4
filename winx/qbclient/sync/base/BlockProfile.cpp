#include "qbclient/sync/base/BlockProfile.h"

#include "qbclient/sync/base/SyncLog.h"

#include "qbclient/core/diagnostics/BlockProfiler.h"
#include "qbclient/core/diagnostics/Logger.h"

#include "platform/Clock.h"
#include "platform/Error.h"

namespace qbsync {

CBlockProfile::CBlockProfile(bool enabled) : m_enabled(enabled)
{
    Init();
}

CBlockProfile::~CBlockProfile()
{
    if (m_enabled && !m_done)
        Print();
}

void CBlockProfile::Init()
{
    if (!QueryPerformanceFrequency(&m_frequency)) {
        m_frequency = 0;
        QB_LOG_DEBUG(u"CBlockProfile::Init: QueryPerformanceFrequency() failed, error=%u\n",
                     static_cast<unsigned>(GetLastError()));
    }
}

bool CBlockProfile::Start(const CString& prefix, const CString& suffix)
{
    m_prefix = prefix;
    m_suffix = suffix;
    m_done = false;
    m_start = 0;
    m_end = 0;
    if (!QueryPerformanceCounter(&m_start)) {
        SyncLogDebug(u"CBlockProfile::Start: QueryPerformanceCounter() failed, error=%u\n",
                     static_cast<unsigned>(GetLastError()));
        m_done = true;
        return false;
    }
    return true;
}

double CBlockProfile::Report()
{
    LONGLONG now = 0;
    if (!QueryPerformanceCounter(&now)) {
        SyncLogDebug(u"CBlockProfile::Report: QueryPerformanceCounter() failed, error=%u\n",
                     static_cast<unsigned>(GetLastError()));
        m_done = true;
        return 0;
    }
    m_end = now - m_start;
    m_elapsedSeconds = m_frequency > 0 ? static_cast<double>(m_end) / static_cast<double>(m_frequency) : 0;
    return m_elapsedSeconds;
}

bool CBlockProfile::Print()
{
    if (m_end == 0)
        Report();
    m_done = true;
    BlockProfileOutput(FormatBlockProfileLine(m_prefix.GetString(), m_elapsedSeconds, m_suffix.GetString()).GetString());
    return true;
}

}  // namespace qbsync
