#include "qbclient/app/base/options/CloudCtrlController.h"

#include "platform/Clock.h"
#include "qbclient/app/base/identity/BootstrapProfile.h"
#include "qbclient/core/diagnostics/Logger.h"

#include <cstdint>

CCloudCtrlController::CCloudCtrlController() : m_thread(new CCloudConfigRequestThread(this))
{
    QB_LOG_DEBUG(u"CCloudCtrlController::ctor: %08x\n", qb::AddressForLog(this));
}

CCloudCtrlController::~CCloudCtrlController()
{
    QB_LOG_DEBUG(u"CCloudCtrlController::dtor: %08x\n", qb::AddressForLog(this));
    Stop();
    m_thread.Reset();
}

bool CCloudCtrlController::LoadConfig(const CCloudConfigSeed& seed)
{
    QB_LOG_DEBUG(u"CCloudCtrlController::LoadConfig\n");
    m_info.LoadLocalConfig(seed);
    return false;
}

bool CCloudCtrlController::IsRequestRunning() const
{
    return m_thread && m_thread->IsRunning();
}

bool CCloudCtrlController::RequestApolloConfig()
{
    QB_LOG_DEBUG(u"CCloudCtrlController::RequestApolloConfig\n");
    if (!IsChinaProfile() || !m_thread)
        return false;
    const bool due = !m_hasSucceeded.load() || GetTickCount() - m_lastSuccess.load() > kRefreshIntervalMs - 1;
    if (!due || m_thread->IsRunning())
        return false;
    return m_thread->StartRequestCloudConfig();
}

bool CCloudCtrlController::Stop()
{
    if (!IsRequestRunning())
        return false;
    QB_LOG_DEBUG(u"CCloudCtrlController::Stop: m_bStopThread=%d\n", m_stopThread.load() ? 1 : 0);
    m_stopThread.store(true);
    // A request in flight always completes; this waits for it.
    m_thread->Stop();
    return true;
}

void CCloudCtrlController::OnRequestFinished(int code)
{
    if (code != 0)
        return;
    m_lastSuccess.store(GetTickCount());
    m_hasSucceeded.store(true);
}

void CCloudCtrlController::OnSetRequestResultData(int status, const CString& text)
{
    QB_LOG_DEBUG(u"CCloudCtrlController::OnSetRequestResultData\n");
    if (status == 200)
        QueueOnIdle(new NotifyUpdateCloudConfig(text));
}

void NotifyUpdateCloudConfig::Execute()
{
    if (CCloudCtrlController* controller = CSingletonT<CCloudCtrlController>::Instance())
        controller->GetConfigInfo().SetCloudConfig(m_text);
}
