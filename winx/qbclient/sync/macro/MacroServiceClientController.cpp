#include "qbclient/sync/macro/MacroServiceClientController.h"

#include "qbclient/store/notedb/BaseController.h"

#include "qbclient/core/diagnostics/Logger.h"

CMacroServiceClientController::CMacroServiceClientController()
    : m_client(this),
      m_requestThread({u"macroServiceClientThread", u"CMacroServiceClientThread::Start: \n",
                       u"CMacroServiceClientThread::Start: can't create thread, error: %s\n",
                       u"CMacroServiceClientThread::Run: STARTING tid=%04x\n",
                       u"CMacroServiceClientThread::Run: FINISHED tid=%04x\n"},
                      m_client,
                      [](qbsync::CMacroServiceClient& client, qbsync::CMacroServiceClientDelegate& delegate) {
                          client.Connect(&delegate);
                      },
                      true)
{
    qb::ProcessLogger().LogDebug(u"CMacroServiceClientController::ctor: %08x\n", qb::AddressForLog(this));
    if (CBaseController* controller = CBaseController::Instance())
        controller->AddListener(this, u"MacroServiceClientController", BASE_INTEREST_OPENED | BASE_INTEREST_CLOSING);
}

CMacroServiceClientController::~CMacroServiceClientController()
{
    qb::ProcessLogger().LogDebug(u"CMacroServiceClientController::dtor: %08x\n", qb::AddressForLog(this));
    if (CBaseController* controller = CBaseController::Instance())
        controller->RemoveListener(this);
    m_client.CancelExchange();
    m_requestThread.StopThread();
    m_requestThread.CompleteQueued();
}

void CMacroServiceClientController::OnBaseClosing()
{
    // The queue first, so that the worker takes nothing more; then the
    // exchange in progress, so that the wait for the worker is short.
    m_requestThread.CompleteQueued();
    m_client.CancelExchange();
    m_requestThread.StopThread();
}
