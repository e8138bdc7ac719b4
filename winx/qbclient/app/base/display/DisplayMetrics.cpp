#include "qbclient/app/base/display/DisplayMetrics.h"

#include <atomic>

namespace {

std::atomic<const IDisplayMetrics*> g_installed{nullptr};

// The platform's display in use, asked at each call.
class CPlatformDisplayMetrics : public IDisplayMetrics {
public:
    ScreenResolution GetScreenResolution() const override { return winx::Display().Resolution(); }
    int GetSystemMetric(int index) const override { return ::GetSystemMetrics(index); }
    COLORREF GetSysColor(int index) const override { return ::GetSysColor(index); }
};

}  // namespace

CHeadlessDisplayMetrics::CHeadlessDisplayMetrics() : m_resolution(winx::Display().Resolution()) {}

bool CHeadlessDisplayMetrics::ParseResolution(const char* text, ScreenResolution& out)
{
    return winx::ParseResolution(text, out);
}

int CHeadlessDisplayMetrics::GetSystemMetric(int index) const
{
    return winx::SystemMetricAt(index, m_resolution);
}

COLORREF CHeadlessDisplayMetrics::GetSysColor(int index) const
{
    return winx::DefaultSysColor(index);
}

const IDisplayMetrics& DisplayMetrics()
{
    if (const IDisplayMetrics* installed = g_installed.load())
        return *installed;
    static const CPlatformDisplayMetrics platform;
    return platform;
}

void SetDisplayMetrics(const IDisplayMetrics* metrics)
{
    g_installed.store(metrics);
}
