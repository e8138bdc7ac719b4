#include "qbclient/app/base/program/Global.h"

#include "platform/Thread.h"

Global::Global(CRegistryStore& registry)
    : Options(registry),
      m_mainThreadId(GetCurrentThreadId()),
      m_log(*this),
      m_startupProfiler(nullptr, nullptr, false)
{
    m_log.Open();
    qb::SetProcessLogger(this);
}

Global::~Global()
{
    qb::SetProcessLogger(nullptr);
}

void Global::Write(int level, const char16_t* text)
{
    m_log.Write(level, text);
}

void Global::LogV(int level, const char16_t* format, va_list args)
{
    m_log.LogV(level, format, args);
}

void Global::LogDebug(const char16_t* format, ...)
{
    if (GetLevel() < LOG_LEVEL_DEBUG || !format)
        return;
    CString trimmed = format;
    if (!trimmed.IsEmpty() && trimmed[trimmed.GetLength() - 1] == u'\n')
        trimmed.Truncate(trimmed.GetLength() - 1);
    va_list args;
    va_start(args, format);
    m_log.LogV(LOG_LEVEL_DEBUG, trimmed, args);
    va_end(args);
}

UINT Global::TrackPopupMenu(HMENU menu, UINT flags, POINT point)
{
    if (!m_mainCommandBar || m_mainCommandBar->IsMenuActive())
        return 0;
    return m_mainCommandBar->TrackPopupMenu(menu, flags, point.x, point.y);
}

DWORD Global::GetXmlHttpRequestComInitFlag()
{
    const DWORD flag = XmlHttpRequestApartmentThreaded ? COINIT_APARTMENTTHREADED : COINIT_DISABLE_OLE1DDE;
    LogDebug(u"Global::GetXmlHttpRequestComInitFlag %d\n", flag);
    return flag;
}
