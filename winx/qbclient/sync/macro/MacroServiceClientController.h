#pragma once
// The process's one runner of macro-service delegates: the worker thread
// "macroServiceClientThread" with its queue and its client. Any thread
// queues a delegate (AddDelegate at the tail) and drops its reference; the
// worker, started by the first AddDelegate, runs the delegates one at a
// time in queue order, and after each waits for the next wake-up (up to
// 1000 ms) before it takes the next.
//
// When the note database closes, the exchange in progress is aborted, the
// queued delegates are completed with false without running (their done
// events are set, so no waiter is left hanging) and the worker stops; the
// next AddDelegate starts a new one. At shutdown the worker completes what
// is still queued the same way.

#include "qbclient/api/clients/MacroServiceClient.h"
#include "qbclient/api/clients/StoreClientRequestThreads.h"

#include "qbclient/store/items/BaseNotificationListener.h"

#include "qbclient/core/lifetime/Singleton.h"

namespace qbsync {

using CMacroServiceClientThread = CStoreClientRequestThreadT<CMacroServiceClient, CMacroServiceClientDelegate>;

}  // namespace qbsync

class CMacroServiceClientController : public CSingletonT<CMacroServiceClientController>,
                                      public IBaseNotificationListener,
                                      public qbsync::IMacroServiceClientCallback {
public:
    CMacroServiceClientController();
    virtual ~CMacroServiceClientController();

    qbsync::CMacroServiceClientThread& GetRequestThread() { return m_requestThread; }

    void OnBaseOpened() override {}
    void OnBaseClosing() override;
    void OnDelegateStarting(qbsync::CMacroServiceClient&, qbsync::CMacroServiceClientDelegate&) override {}
    void OnDelegateFinished(qbsync::CMacroServiceClient&, qbsync::CMacroServiceClientDelegate&) override {}

private:
    qbsync::CMacroServiceClient m_client;
    qbsync::CMacroServiceClientThread m_requestThread;
};
