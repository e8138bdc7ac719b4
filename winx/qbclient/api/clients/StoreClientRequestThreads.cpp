#include "qbclient/api/clients/StoreClientRequestThreads.h"

#include "qbclient/api/clients/MacroServiceClient.h"

#include "qbclient/sync/base/QBBaseNoteDatabase.h"
#include "qbclient/sync/base/SyncLog.h"

#include "qbclient/store/notedb/BaseController.h"
#include "qbclient/store/sql/SQLiteConnectionRef.h"

#include "qbclient/app/base/program/Global.h"

#include "qbclient/core/diagnostics/Logger.h"
#include "qbclient/core/text/MessageText.h"

#include <memory>

namespace qbsync {

namespace {

constexpr DWORD kWakeWaitMs = 1000;

bool IsApplicationTerminating()
{
    return Global::Instance().GetTerminating().IsSet();
}

CQBBase* OpenNoteDatabase()
{
    CBaseController* controller = CBaseController::Instance();
    CQBBase* base = controller ? controller->GetNoteDatabase() : nullptr;
    return base && base->IsOpen() ? base : nullptr;
}

// A connection with the local note database, when one is open.
template <class Client, class Delegate>
void ConnectWithNoteDatabase(Client& client, Delegate& delegate)
{
    CQBBase* base = OpenNoteDatabase();
    if (!base) {
        delegate.Complete(false);
        return;
    }
    CQBBaseNoteDatabase database(*base);
    client.Connect(&database, &delegate, std::string());
}

void RegisterListener(IBaseNotificationListener* listener, const char16_t* name)
{
    if (CBaseController* controller = CBaseController::Instance())
        controller->AddListener(listener, name, BASE_INTEREST_OPENED | BASE_INTEREST_CLOSING);
}

void UnregisterListener(IBaseNotificationListener* listener)
{
    if (CBaseController* controller = CBaseController::Instance())
        controller->RemoveListener(listener);
}

}  // namespace

// ---------------------------------------------------------------------------
// The thread

template <class Client, class Delegate>
CStoreClientRequestThreadT<Client, Delegate>::CStoreClientRequestThreadT(RequestThreadNames names, Client& client,
                                                                         ConnectFunction connect,
                                                                         bool completeQueuedOnStop)
    : m_names(names), m_client(client), m_connect(std::move(connect)), m_completeQueuedOnStop(completeQueuedOnStop)
{
}

template <class Client, class Delegate>
CStoreClientRequestThreadT<Client, Delegate>::~CStoreClientRequestThreadT()
{
    StopThread();
    CompleteQueued();
}

template <class Client, class Delegate>
void CStoreClientRequestThreadT<Client, Delegate>::AddDelegate(Delegate* delegate)
{
    if (!delegate)
        return;
    m_queue.Add(delegate);
    if (IsRunning())
        Wake();
    else
        StartThread();
}

template <class Client, class Delegate>
bool CStoreClientRequestThreadT<Client, Delegate>::StartThread()
{
    SyncLogDebug(m_names.startLine);
    if (IsRunning() && !IsCurrentThread())
        StopThread();
    SetName(m_names.threadName);
    if (Start(&CStoreClientRequestThreadT::ThreadProc, this))
        return true;
    CString error;
    GetErrorText(error, GetLastError());
    SyncLogDebug(m_names.startFailedLine, error.GetString());
    return false;
}

template <class Client, class Delegate>
bool CStoreClientRequestThreadT<Client, Delegate>::StopThread()
{
    if (!IsRunning())
        return false;
    Stop();
    if (m_completeQueuedOnStop)
        CompleteQueued();
    return true;
}

template <class Client, class Delegate>
void CStoreClientRequestThreadT<Client, Delegate>::CompleteQueued()
{
    for (CRefCountPtr<Delegate>& delegate : m_queue.TakeAll())
        delegate->Complete(false);
}

template <class Client, class Delegate>
DWORD CStoreClientRequestThreadT<Client, Delegate>::ThreadProc(void* argument)
{
    return static_cast<CStoreClientRequestThreadT*>(argument)->Run();
}

template <class Client, class Delegate>
DWORD CStoreClientRequestThreadT<Client, Delegate>::Run()
{
    SyncLogDebug(m_names.runStartingLine, GetCurrentThreadId());
    std::unique_ptr<CSQLiteConnectionRef> connection;
    const auto holdConnection = [&] {
        if (!connection)
            if (CQBBase* base = OpenNoteDatabase())
                connection = std::make_unique<CSQLiteConnectionRef>(base);
    };
    holdConnection();
    for (;;) {
        if (IsStopRequested() || IsApplicationTerminating())
            break;
        WaitForStopEvent(kWakeWaitMs);
        if (IsStopRequested() || IsApplicationTerminating())
            break;
        CRefCountPtr<Delegate> delegate = m_queue.TakeFirst();
        if (!delegate)
            continue;
        holdConnection();
        m_connect(m_client, *delegate);
    }
    connection.reset();
    if (m_completeQueuedOnStop)
        CompleteQueued();
    SyncLogDebug(m_names.runFinishedLine, GetCurrentThreadId());
    return 0;
}

template class CStoreClientRequestThreadT<CUserStoreClient, CUserStoreClientDelegate>;
template class CStoreClientRequestThreadT<CNoteStoreClient, CNoteStoreClientDelegate>;
template class CStoreClientRequestThreadT<CUtilityStoreClient, CUtilityStoreClientDelegate>;
template class CStoreClientRequestThreadT<CMacroServiceClient, CMacroServiceClientDelegate>;

// ---------------------------------------------------------------------------
// The controllers

CUserStoreClientController::CUserStoreClientController()
    : m_storeClient(this),
      m_requestThread({u"userStoreClientThread", u"CUserStoreClientThread::Start: \n",
                       u"CUserStoreClientThread::Start: can't create thread, error: %s\n",
                       u"CUserStoreClientThread::Run: STARTING tid=%04x\n", u"CUserStoreClientThread::Run: FINISHED tid=%04x\n"}, m_storeClient,
                      [](CUserStoreClient& client, CUserStoreClientDelegate& delegate) { client.Connect(&delegate); },
                      false)
{
    SyncLogDebug(u"CUserStoreClientController::ctor: %08x\n", qb::AddressForLog(this));
    RegisterListener(this, u"UserStoreClientController");
}

CUserStoreClientController::~CUserStoreClientController()
{
    SyncLogDebug(u"CUserStoreClientController::dtor: %08x\n", qb::AddressForLog(this));
    UnregisterListener(this);
    m_requestThread.StopThread();
    m_requestThread.CompleteQueued();
}

void CUserStoreClientController::OnBaseClosing()
{
    m_requestThread.CompleteQueued();
    m_requestThread.StopThread();
}

CNoteStoreClientController::CNoteStoreClientController()
    : m_storeClient(this),
      m_requestThread({u"noteStoreClientThread", u"CNoteStoreClientThread::Start: \n",
                       u"CNoteStoreClientThread::Start: can't create thread, error: %s\n",
                       u"CNoteStoreClientThread::Run: STARTING tid=%04x\n", u"CNoteStoreClientThread::Run: FINISHED tid=%04x\n"}, m_storeClient,
                      ConnectWithNoteDatabase<CNoteStoreClient, CNoteStoreClientDelegate>, true)
{
    SyncLogDebug(u"CNoteStoreClientController::ctor: %08x\n", qb::AddressForLog(this));
    RegisterListener(this, u"NoteStoreClientController");
}

CNoteStoreClientController::~CNoteStoreClientController()
{
    SyncLogDebug(u"CNoteStoreClientController::dtor: %08x\n", qb::AddressForLog(this));
    UnregisterListener(this);
    m_requestThread.StopThread();
    m_requestThread.CompleteQueued();
}

void CNoteStoreClientController::OnBaseClosing()
{
    m_requestThread.CompleteQueued();
    m_requestThread.StopThread();
}

CUtilityStoreClientController::CUtilityStoreClientController()
    : m_storeClient(this),
      m_requestThread({u"utilityStoreClientThread", u"CUtilityStoreClientThread::Start: \n",
                       u"CUtilityStoreClientThread::Start: can't create thread, error: %s\n",
                       u"CUtilityStoreClientThread::Run: STARTING tid=%04x\n", u"CUtilityStoreClientThread::Run: FINISHED tid=%04x\n"}, m_storeClient,
                      ConnectWithNoteDatabase<CUtilityStoreClient, CUtilityStoreClientDelegate>, true)
{
    SyncLogDebug(u"CUtilityStoreClientController::ctor: %08x\n", qb::AddressForLog(this));
    RegisterListener(this, u"UtilityStoreClientController");
}

CUtilityStoreClientController::~CUtilityStoreClientController()
{
    SyncLogDebug(u"CUtilityStoreClientController::dtor: %08x\n", qb::AddressForLog(this));
    UnregisterListener(this);
    m_requestThread.StopThread();
    m_requestThread.CompleteQueued();
}

void CUtilityStoreClientController::OnBaseClosing()
{
    m_requestThread.CompleteQueued();
    m_requestThread.StopThread();
}

}  // namespace qbsync
