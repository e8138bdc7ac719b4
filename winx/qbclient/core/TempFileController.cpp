#include "qbclient/core/TempFileController.h"

#include "qbclient/core/Logger.h"

#include <cstdint>

CTempFileController::CTempFileController()
{
    QB_LOG_DEBUG(u"CTempFileController::ctor: %08x\n", static_cast<UINT>(reinterpret_cast<std::uintptr_t>(this)));
}

CTempFileController::~CTempFileController() = default;
