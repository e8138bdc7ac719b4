#include "qbclient/sync/realtime/PushChannelController.h"

#include "qbclient/store/notedb/BaseController.h"

namespace qbsync {

CPushChannelController::CPushChannelController(CBaseController& controller, const char16_t* name,
                                               IPushChannelThread& thread, std::function<bool()> allowed)
    : m_controller(controller), m_thread(thread), m_allowed(std::move(allowed))
{
    m_controller.AddListener(this, name, kInterestMask);
}

CPushChannelController::~CPushChannelController()
{
    m_controller.RemoveListener(this);
}

void CPushChannelController::Restart()
{
    if (m_allowed())
        m_thread.Start();
}

void CPushChannelController::OnBaseOpened()
{
    Restart();
}

void CPushChannelController::OnBaseClosing()
{
    m_thread.Stop();
}

void CPushChannelController::StartIfIdle()
{
    if (m_allowed() && !m_thread.IsRunning())
        m_thread.Start();
}

void CPushChannelController::OnThreadsCreated(const CUidVector&, DWORD)
{
    StartIfIdle();
}

void CPushChannelController::OnMessagesCreated(const CUidVector&, DWORD)
{
    StartIfIdle();
}

void CPushChannelController::OnIdentitiesCreated(const CUidVector&, DWORD)
{
    StartIfIdle();
}

}  // namespace qbsync
