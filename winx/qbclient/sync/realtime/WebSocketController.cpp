#include "qbclient/sync/realtime/WebSocketController.h"

#include "qbclient/sync/base/SyncLog.h"

#include "qbclient/app/base/options/Options.h"

namespace qbsync {

CWebSocketController::CWebSocketController(CBaseController& controller, CQBBase& base, const Options& options,
                                           CSyncContext& context, qbmessaging::INotificationHandler& handler)
    : m_thread(base, context, handler,
               [&options] { return options.EnableMessaging != 0u && options.EnableMessagingWebSocket != 0u; }),
      m_listener(controller, u"WebSocketController", m_thread, [&options] { return options.EnableMessaging != 0u; })
{
    SyncLogDebug(u"CWebSocketController::ctor: %08x\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)));
}

CWebSocketController::~CWebSocketController()
{
    SyncLogDebug(u"CWebSocketController::dtor: %08x\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)));
}

}  // namespace qbsync
