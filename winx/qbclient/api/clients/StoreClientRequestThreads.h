#pragma once
// The request threads of the three store connections, for the single
// service calls of features outside the sync run (publishing a note, a note
// version, account limits, workspace calls ...). A feature packs its call
// into a delegate and hands it to the endpoint's controller:
//
//     CRefCountPtr<CMyDelegate> call(new CMyDelegate(...));
//     CSingletonT<CNoteStoreClientController>::Instance()->GetRequestThread().AddDelegate(call.Get());
//     // then wait on call->GetDoneEvent() together with the application's
//     // terminating event, or let the delegate report by itself
//
// Each controller runs its delegates one at a time, in queue order, on one
// thread and one store connection. The thread starts on the first
// AddDelegate; after a delegate it waits for the next wake-up, so further
// queued delegates run one per AddDelegate or one per second. When the note
// database closes, the queued delegates of every controller are completed
// with false (so that a waiting feature goes on and sees failure) and the
// thread stops.

#include "qbclient/api/clients/NoteStoreClient.h"
#include "qbclient/api/clients/UserStoreClient.h"
#include "qbclient/api/clients/UtilityStoreClient.h"

#include "qbclient/store/items/BaseNotificationListener.h"

#include "qbclient/core/lifetime/Singleton.h"
#include "qbclient/core/threads/LockedRefList.h"
#include "qbclient/core/threads/QBThread.h"

#include "platform/Handle.h"
#include "platform/String.h"

#include <functional>

namespace qbsync {

// What the three threads differ in.
struct RequestThreadNames {
    const char16_t* threadName;  // "noteStoreClientThread"
    // The debug lines of Start, a failed start, and the loop's start and end.
    const char16_t* startLine;
    const char16_t* startFailedLine;
    const char16_t* runStartingLine;
    const char16_t* runFinishedLine;
};

template <class Client, class Delegate>
class CStoreClientRequestThreadT : public CQBThread {
public:
    // Runs one delegate on the thread's connection; the result is not used.
    using ConnectFunction = std::function<void(Client&, Delegate&)>;

    CStoreClientRequestThreadT(RequestThreadNames names, Client& client, ConnectFunction connect,
                               bool completeQueuedOnStop);
    ~CStoreClientRequestThreadT() override;

    // Queues the delegate (one reference) and wakes the thread, or starts
    // it when it does not run. From any thread.
    void AddDelegate(Delegate* delegate);
    // Starts the thread (stopping a running one first). False, with the
    // line logged, when no thread could be created.
    bool StartThread();
    // Stops a running thread (the running delegate finishes first); false
    // when none ran.
    bool StopThread();
    // Completes every queued delegate with false and releases it.
    void CompleteQueued();

    size_t GetQueuedCount() const { return m_queue.GetCount(); }

private:
    static DWORD ThreadProc(void* argument);
    DWORD Run();

    const RequestThreadNames m_names;
    Client& m_client;
    const ConnectFunction m_connect;
    const bool m_completeQueuedOnStop;
    CLockedRefList<Delegate> m_queue;
};

using CUserStoreClientThread = CStoreClientRequestThreadT<CUserStoreClient, CUserStoreClientDelegate>;
using CNoteStoreClientThread = CStoreClientRequestThreadT<CNoteStoreClient, CNoteStoreClientDelegate>;
using CUtilityStoreClientThread = CStoreClientRequestThreadT<CUtilityStoreClient, CUtilityStoreClientDelegate>;

// The controllers: the singleton owners of one connection and its thread,
// listening to the database's opening and closing.
class CUserStoreClientController : public CSingletonT<CUserStoreClientController>,
                                   public IBaseNotificationListener,
                                   public IUserStoreClientCallback {
public:
    CUserStoreClientController();
    virtual ~CUserStoreClientController();
    CUserStoreClientThread& GetRequestThread() { return m_requestThread; }

    void OnBaseOpened() override {}
    void OnBaseClosing() override;
    void OnRunBegin(CUserStoreClient&, CUserStoreClientDelegate&) override {}
    void OnRunEnd(CUserStoreClient&, CUserStoreClientDelegate&) override {}

private:
    CUserStoreClient m_storeClient;
    CUserStoreClientThread m_requestThread;
};

class CNoteStoreClientController : public CSingletonT<CNoteStoreClientController>,
                                   public IBaseNotificationListener,
                                   public INoteStoreClientCallback {
public:
    CNoteStoreClientController();
    virtual ~CNoteStoreClientController();
    CNoteStoreClientThread& GetRequestThread() { return m_requestThread; }

    void OnBaseOpened() override {}
    void OnBaseClosing() override;
    void OnRunBegin(CNoteStoreClient&, CNoteStoreClientDelegate&) override {}
    void OnRunEnd(CNoteStoreClient&, CNoteStoreClientDelegate&) override {}

private:
    CNoteStoreClient m_storeClient;
    CNoteStoreClientThread m_requestThread;
};

class CUtilityStoreClientController : public CSingletonT<CUtilityStoreClientController>,
                                      public IBaseNotificationListener,
                                      public IUtilityStoreClientCallback {
public:
    CUtilityStoreClientController();
    virtual ~CUtilityStoreClientController();
    CUtilityStoreClientThread& GetRequestThread() { return m_requestThread; }

    void OnBaseOpened() override {}
    void OnBaseClosing() override;
    void OnRunBegin(CUtilityStoreClient&, CUtilityStoreClientDelegate&) override {}
    void OnRunEnd(CUtilityStoreClient&, CUtilityStoreClientDelegate&) override {}

private:
    CUtilityStoreClient m_storeClient;
    CUtilityStoreClientThread m_requestThread;
};

}  // namespace qbsync
