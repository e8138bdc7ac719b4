#include "qbclient/core/files/TempFileController.h"

#include "qbclient/core/diagnostics/Logger.h"

#include <cstdint>

CTempFileController::CTempFileController()
{
    QB_LOG_DEBUG(u"CTempFileController::ctor: %08x\n", static_cast<UINT>(reinterpret_cast<std::uintptr_t>(this)));
}

CTempFileController::~CTempFileController() = default;
