#include "qbclient/app/base/ipc/LogListenerController.h"

#include "qbclient/core/diagnostics/Logger.h"

#include <cstdint>

namespace {

UINT AddressForLog(const void* object)
{
    return static_cast<UINT>(reinterpret_cast<std::uintptr_t>(object));
}

}  // namespace

CLogListenerController::CLogListenerController()
{
    QB_LOG_DEBUG(u"CLogListenerController::ctor: %08x\n", AddressForLog(this));
}

CLogListenerController::~CLogListenerController()
{
    m_thread.Stop();
}
