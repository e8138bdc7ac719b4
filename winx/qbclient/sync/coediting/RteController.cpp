#include "qbclient/sync/coediting/RteController.h"

#include "qbclient/api/values/OrbisConversions.h"
#include "qbclient/app/base/program/Global.h"
#include "qbclient/core/text/MessageText.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/notedb/BaseController.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/sql/SQLiteConnectionRef.h"
#include "qbclient/sync/base/SyncLog.h"
#include "qbclient/sync/download/ServiceNoteBuilder.h"

#include "platform/Clock.h"
#include "platform/Thread.h"

#include <algorithm>
#include <optional>

using qbsync::SyncLogDebug;

namespace {

// The commit flags of the editors' resource changes with co-editing on.
constexpr DWORD kRteCommitFlags = 7;

unsigned AddressText(const void* object) { return static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(object)); }

bool ApplicationEnding() { return Global::Instance().GetTerminating().IsSet(); }

}  // namespace

// ---------------------------------------------------------------------------
// The upload delegate

CAddResourceToNoteDelegate::CAddResourceToNoteDelegate(UINT note, UINT resource, CQBBase& base,
                                                       CRteControllerThread* owner)
    : m_note(note), m_resource(resource), m_base(base), m_database(base), m_owner(owner)
{
    SyncLogDebug(u"CAddResourceToNoteDelegate::ctor: %08x\n", AddressText(this));
}

CAddResourceToNoteDelegate::~CAddResourceToNoteDelegate()
{
    SyncLogDebug(u"CAddResourceToNoteDelegate::dtor: %08x\n", AddressText(this));
}

bool CAddResourceToNoteDelegate::Execute(qbsync::CUtilityStoreClient& client)
{
    if (!m_owner)
        return false;
    m_client = &client;
    const UINT notebook = m_base.GetNoteNotebook(m_note);
    if (m_base.IsBusinessNote(m_note)) {
        if (!client.ConnectToBusinessShard(&m_database))
            return false;
    } else if (m_base.IsInList(m_note, m_base.Aid(AttrDict::LINKED_NOTES))) {
        if (!client.ConnectToSharedNotebookShard(&m_database, notebook))
            return false;
    }
    return UploadResource();
}

bool CAddResourceToNoteDelegate::UploadResource()
{
    quillbox::orbis::Note note;
    quillbox::orbis::Resource resource;
    if (!qbsync::CServiceNoteBuilder(&m_base, qbsync::kBuildModeDownload).BuildResource(resource, m_resource))
        return false;
    if (!resource.__isset.active || !resource.active || resource.data.body.empty())
        return true;  // deleted, or nothing to send
    resource.__isset.active = false;
    try {
        m_client->addResourceToNote(note, resource);
    } catch (const quillbox::orbis::OrbisUserException& failure) {
        SetError(failure);
        throw;  // the connection reports it
    }

    const std::string& sent = resource.data.bodyHash;
    const auto match = std::find_if(note.resources.begin(), note.resources.end(),
                                    [&](const quillbox::orbis::Resource& r) { return r.data.bodyHash == sent; });
    if (match == note.resources.end())
        return true;  // not the resource we sent: nothing is stored
    const GUID guid = ParseGuid(match->guid);
    CTran tran(&m_base);
    m_base.SetItemGuid(m_resource, guid);
    if (!tran.Commit(kRteCommitFlags))
        SyncLogDebug(u"CAddResourceToNoteDelegate::UploadResource: commit failed\n");
    m_base.SetUInt(m_resource, m_base.Aid(AttrDict::FLAGS), 0);
    return true;
}

// ---------------------------------------------------------------------------
// The worker

CRteControllerThread::CRteControllerThread() { m_thread.SetName(u"RteContollerThread"); }

CRteControllerThread::~CRteControllerThread() { Stop(); }

bool CRteControllerThread::EnqueueRequest(UINT note, UINT resource)
{
    std::lock_guard<std::mutex> guard(m_queueLock);
    const bool queued = std::any_of(m_requests.begin(), m_requests.end(),
                                    [&](const std::pair<UINT, UINT>& request) { return request.second == resource; });
    if (queued)
        return false;
    m_requests.emplace_back(note, resource);
    return true;
}

bool CRteControllerThread::Start(UINT note, UINT resource)
{
    std::lock_guard<std::mutex> guard(m_startLock);
    if (!m_wakeEvent.IsValid())
        m_wakeEvent.Reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    if (!EnqueueRequest(note, resource))
        return true;
    if (m_thread.IsRunning()) {
        SyncLogDebug(u"CRteControllerThread::Start: reusing running thread\n");
        SetEvent(m_wakeEvent.Get());
        return true;
    }
    m_bStopThread.store(false);
    if (m_thread.Start(&ThreadProc, this))
        return true;
    CString error;
    GetErrorText(error, GetLastError());
    SyncLogDebug(u"CRteControllerThread::Start: can't create thread, error: %s\n", error.GetString());
    return false;
}

bool CRteControllerThread::Stop()
{
    std::lock_guard<std::mutex> guard(m_startLock);
    if (!m_thread.IsRunning())
        return false;
    SyncLogDebug(u"CRteControllerThread::Stop: m_bStopThread=%d\n", m_bStopThread.load() ? 1 : 0);
    m_bStopThread.store(true);
    if (m_wakeEvent.IsValid())
        SetEvent(m_wakeEvent.Get());
    m_thread.Stop();  // waits, unless called on the worker itself
    return true;
}

void CRteControllerThread::ClearRequests()
{
    std::lock_guard<std::mutex> guard(m_queueLock);
    m_requests.clear();
}

size_t CRteControllerThread::GetQueuedCount() const
{
    std::lock_guard<std::mutex> guard(m_queueLock);
    return m_requests.size();
}

DWORD CRteControllerThread::ThreadProc(void* self) { return static_cast<CRteControllerThread*>(self)->Run(); }

bool CRteControllerThread::ShouldEnd() const
{
    return m_bStopThread.load() || m_thread.IsStopRequested() || ApplicationEnding();
}

DWORD CRteControllerThread::Run()
{
    SyncLogDebug(u"CRteControllerThread::Run: STARTING tid=%04x\n", GetCurrentThreadId());
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
    std::optional<CSQLiteConnectionRef> connection;
    if (CQBBase* base = CBaseController::GetOpenNoteDatabase())
        connection.emplace(base);

    while (!ShouldEnd()) {
        std::optional<std::pair<UINT, UINT>> request;
        {
            std::lock_guard<std::mutex> guard(m_queueLock);
            if (!m_requests.empty()) {
                request = m_requests.front();
                m_requests.pop_front();
            }
        }
        if (request) {
            ProcessRequest(request->first, request->second);
        } else if (m_idleSinceTick.load() == 0) {
            m_idleSinceTick.store(GetTickCount());
            SyncLogDebug(u"CRteControllerThread::Run: keeping idle worker thread\n");
        } else if (GetTickCount() - m_idleSinceTick.load() > kIdleExitMs) {
            SyncLogDebug(u"CRteControllerThread::Run: exiting idle worker thread\n");
            break;
        } else {
            SyncLogDebug(u"CRteControllerThread::Run: keeping idle worker thread\n");
        }
        if (ShouldEnd())
            break;
        WaitForSingleObject(m_wakeEvent.Get(), kWakeWaitMs);
    }
    connection.reset();
    SyncLogDebug(u"CRteControllerThread::Run: FINISHED tid=%04x\n", GetCurrentThreadId());
    return 0;
}

void CRteControllerThread::ProcessRequest(UINT note, UINT resource)
{
    CQBBase* base = CBaseController::GetOpenNoteDatabase();
    if (!base)
        return;
    GUID guid = GUID_NULL;
    base->GetItemGuid(resource, guid);
    if (guid != GUID_NULL)
        return;  // the service knows the resource already
    UINT deleted = 0;
    base->GetUIntAttr(resource, base->Aid(AttrDict::RESOURCE_IS_DELETED), deleted);
    if (deleted != 0)
        return;
    qbsync::CUtilityStoreClient client;
    CRefCountPtr<CAddResourceToNoteDelegate> upload(new CAddResourceToNoteDelegate(note, resource, *base, this));
    qbsync::CQBBaseNoteDatabase database(*base);
    client.Connect(&database, upload.Get(), std::string());  // no retry, no report beyond the connection's
}

// ---------------------------------------------------------------------------
// The controller

CRteController::CRteController()
{
    Global::Instance().LogDebug(u"CRteController::ctor: %08x\n", AddressText(this));
    if (CBaseController* controller = CBaseController::Instance())
        controller->AddListener(this, u"RteController", BASE_INTEREST_CLOSING);
}

CRteController::~CRteController()
{
    Global::Instance().LogDebug(u"CRteController::dtor: %08x\n", AddressText(this));
    if (CBaseController* controller = CBaseController::Peek())
        controller->RemoveListener(this);
    m_thread.Stop();
}

void CRteController::RequestResourceToUploadInfo(UINT note, UINT resource)
{
    Global::Instance().LogDebug(u"CRteController::RequestResourceToUploadInfo: uidNote=%u\n", note);
    if (CBaseController::GetOpenNoteDatabase())
        m_thread.Start(note, resource);
}

void CRteController::OnBaseClosing()
{
    m_thread.ClearRequests();
    m_thread.Stop();
}
