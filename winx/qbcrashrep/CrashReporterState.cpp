#include "qbcrashrep/CrashReporterState.h"

#include "qbcrashrep/CrashLauncher.h"
#include "qbcrashrep/HostInfo.h"

CCrashReporterState& CCrashReporterState::Instance()
{
    static CCrashReporterState state;
    return state;
}

void CCrashReporterState::InitHostInfo()
{
    std::lock_guard lock(m_lock);
    if (m_hostKnown)
        return;
    const HostNames host = ::InitHostInfo();
    const OsNames os = DetectOsNames();
    m_settings.hostFileName = host.fileName;
    m_settings.hostVersion = host.version;
    m_settings.hostTitle = host.title;
    m_settings.osName = os.name;
    m_settings.osDescription = os.description;
    m_hostKnown = true;
    PublishLocked();
}

void CCrashReporterState::Publish()
{
    std::lock_guard lock(m_lock);
    PublishLocked();
}

CCrashSettings CCrashReporterState::Snapshot()
{
    InitHostInfo();
    std::lock_guard lock(m_lock);
    CCrashSettings settings = m_settings;
    settings.info = m_info.Entries();
    return settings;
}

void CCrashReporterState::PublishLocked()
{
    CCrashSettings settings = m_settings;
    settings.info = m_info.Entries();
    qbcrashrep::PublishSettings(settings.Serialize());
}
