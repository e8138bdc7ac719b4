#include "qbclient/app/base/ipc/LogListenerController.h"

#include "qbclient/core/diagnostics/Logger.h"

#include <cstdint>

CLogListenerController::CLogListenerController()
{
    QB_LOG_DEBUG(u"CLogListenerController::ctor: %08x\n", qb::AddressForLog(this));
}

CLogListenerController::~CLogListenerController()
{
    m_thread.Stop();
}
