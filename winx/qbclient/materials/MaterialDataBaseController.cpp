#include "qbclient/materials/MaterialDataBaseController.h"


#include "qbclient/store/notedb/BaseController.h"

#include "qbclient/core/diagnostics/Logger.h"

CMaterialDataBaseController::CMaterialDataBaseController()
{
    QB_LOG_DEBUG(u"CMaterialDataBaseController::ctor: %08x\n", qb::AddressForLog(this));
    if (CBaseController* controller = CBaseController::Instance()) {
        m_enabled = controller->IsDatabaseOpen();
        controller->AddListener(this, u"MaterialInsertToDb", BASE_INTEREST_OPENED | BASE_INTEREST_CLOSING);
    }
}

CMaterialDataBaseController::~CMaterialDataBaseController()
{
    QB_LOG_DEBUG(u"CMaterialDataBaseController::dtor: %08x\n", qb::AddressForLog(this));
    SetWorker(nullptr);
    if (CBaseController* controller = CBaseController::Peek())
        controller->RemoveListener(this);
}

void CMaterialDataBaseController::SetWorker(std::shared_ptr<IMaterialInsertWorker> worker)
{
    std::shared_ptr<IMaterialInsertWorker> previous;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        previous = std::exchange(m_worker, worker);
        if (worker)
            worker->SetEnabled(m_enabled);
    }
    if (previous && previous != worker)
        previous->ExtThread();
}

bool CMaterialDataBaseController::AddInsertTask(const MaterialInsertTask& task)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_worker || !m_enabled || task.IsEmpty())
        return false;
    if (!m_worker->IsRunning()) {
        m_worker->SetEnabled(m_enabled);
        m_worker->StartThread();
    }
    m_worker->PushTask(task);
    return true;
}

bool CMaterialDataBaseController::IsEnabled() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_enabled;
}

void CMaterialDataBaseController::OnBaseOpened()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_enabled = true;
    if (m_worker)
        m_worker->SetEnabled(true);
}

void CMaterialDataBaseController::OnBaseClosing()
{
    std::shared_ptr<IMaterialInsertWorker> worker;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_enabled = false;
        worker = m_worker;
        if (worker)
            worker->SetEnabled(false);
    }
    // Waiting for the thread happens outside the lock: its last task may
    // still be finishing.
    if (worker)
        worker->ExtThread();
}
