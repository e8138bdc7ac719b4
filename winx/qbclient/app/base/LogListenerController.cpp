#include "qbclient/app/base/LogListenerController.h"

#include "qbclient/core/Logger.h"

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
