#pragma once
// The messaging push channel's owner: its thread "webSocketThread", started
// with the note database when option "EnableMessaging" is on and stopped
// when the database is closing. The channel connects only while the second
// switch beside it ("EnableMessagingWebSocket", never loaded from the
// registry) is on as well.

#include "qbclient/sync/realtime/PushChannelController.h"
#include "qbclient/sync/realtime/WebSocketThread.h"

class CBaseController;
class CQBBase;
class Options;

namespace qbsync {

class CSyncContext;

// The handler in use until the messaging sync supplies its own: every
// notification is dropped (the next sync run brings its data).
class CDroppingNotificationHandler : public qbmessaging::INotificationHandler {
public:
    void HandleNotification(const quillbox::orbis::RealTimeNotification&) override {}
};

class CWebSocketController {
public:
    // None is owned; all outlive the controller.
    CWebSocketController(CBaseController& controller, CQBBase& base, const Options& options, CSyncContext& context,
                         qbmessaging::INotificationHandler& handler);
    ~CWebSocketController();
    CWebSocketController(const CWebSocketController&) = delete;
    CWebSocketController& operator=(const CWebSocketController&) = delete;

    // Called when the signed-in account's first session token arrives.
    void Restart() { m_listener.Restart(); }
    CWebSocketThread& GetThread() { return m_thread; }

private:
    CWebSocketThread m_thread;
    CPushChannelController m_listener;
};

}  // namespace qbsync
