#include "qbclient/sync/ondemand/DownloadNoteResourcesController.h"

#include "qbclient/sync/ondemand/BlockingWait.h"
#include "qbclient/sync/ondemand/DownloadMessages.h"

#include "qbclient/core/threads/OnIdleHandler.h"
#include "qbclient/store/notedb/BaseController.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/readers/NoteLoader.h"
#include "qbclient/sync/base/SyncLog.h"
#include "qbclient/sync/download/ServiceNoteBuilder.h"

#include "platform/Handle.h"
#include "platform/Window.h"

#include <algorithm>
#include <memory>
#include <mutex>

namespace qbsync {

namespace {

const OnDemandThreadLines kResourceLines = {
    u"downloadNoteResourcesThread",
    u"CDownloadNoteResourcesThread::Start: \n",
    u"CDownloadNoteResourcesThread::Start: can't create thread, error: %s\n",
    u"CDownloadNoteResourcesThread::Run: STARTING tid=%04x\n",
    u"CDownloadNoteResourcesThread::Run: FINISHED tid=%04x\n",
    u"CDownloadNoteResourcesThread::Run: exiting thread\n",
    u"CDownloadNoteResourcesThread::RequestNote: uid=%u is being loaded\n",
    u"CDownloadNoteResourcesThread::RequestDownload: uid=%u load has failed recently\n",
    u"CDownloadNoteResourcesThread::Run: uid=%u waiting for the semaphore\n",
    u"CDownloadNoteResourcesThread::Run: uid=%u acquired semaphore\n",
};

constexpr DWORD kDownloadResourcesSliceMs = 20;

// The linked notebook the note's resources come from; 0 for the account's.
int ResourceScope(CQBBase& base, UINT note)
{
    const UINT notebook = base.GetNoteNotebook(note);
    return notebook != 0 && base.IsInList(notebook, base.Aid(AttrDict::LINKED_NOTEBOOKS)) ? static_cast<int>(notebook)
                                                                                          : 0;
}

std::unique_ptr<quillbox::orbis::Resource> BuildResource(CQBBase& base, UINT uid)
{
    auto resource = std::make_unique<quillbox::orbis::Resource>();
    if (!CServiceNoteBuilder(&base, kBuildModeDownload).BuildResource(*resource, uid))
        return nullptr;
    return resource;
}

// One blocking DownloadNotesResources: wants the notes it waits for. A
// failure is shown by an idle-time call on the user-interface thread,
// which then ends the wait; that call holds the waiter weakly.
class DownloadNoteResourcesCallback : public IDownloadNoteResourcesCallback,
                                      public std::enable_shared_from_this<DownloadNoteResourcesCallback> {
public:
    DownloadNoteResourcesCallback(CDownloadNoteResourcesController& controller, std::vector<UINT> notes)
        : m_controller(controller), m_wait(std::move(notes))
    {
        m_controller.AddCallback(this);
    }
    ~DownloadNoteResourcesCallback() override { m_controller.RemoveCallback(this); }
    DownloadNoteResourcesCallback(const DownloadNoteResourcesCallback&) = delete;
    DownloadNoteResourcesCallback& operator=(const DownloadNoteResourcesCallback&) = delete;

    bool IsNoteWanted(UINT uid) override { return m_wait.IsWanted(uid); }

    void OnNoteResourcesDownloaded(UINT uid, bool succeeded) override
    {
        if (!m_wait.IsPending(uid))
            return;  // an editor's download, or a note not waited for
        if (succeeded) {
            m_wait.NoteDone(uid);
            return;
        }
        std::weak_ptr<DownloadNoteResourcesCallback> weak = weak_from_this();
        QueueOnIdle(
            [uid, weak] {
                ShowNoteDownloadFailure(CBaseController::GetOpenNoteDatabase(), uid);
                if (auto waiter = weak.lock())
                    waiter->m_wait.Fail();
            },
            u"NoteDownloadResourcesFailure");
    }

    bool IsCancelled() const { return m_wait.IsCancelled(); }
    BlockingWaitResult Wait() { return m_wait.Wait(kDownloadResourcesSliceMs); }
    bool Succeeded() { return m_wait.Succeeded(); }

private:
    CDownloadNoteResourcesController& m_controller;
    CPendingNotesWait m_wait;
};

}  // namespace

// ---------------------------------------------------------------------------
// The worker

CDownloadNoteResourcesThread::CDownloadNoteResourcesThread(CDownloadNoteResourcesController& controller)
    : COnDemandDownloadThread(kResourceLines), m_controller(controller)
{
}

CDownloadNoteResourcesThread::~CDownloadNoteResourcesThread() { Stop(); }

bool CDownloadNoteResourcesThread::SubmitRequest(UINT uid, int /*priority*/)
{
    CQBBase* base = CBaseController::GetOpenNoteDatabase();
    if (!base)
        return false;
    if (base->IsNote(uid)) {
        if (UpdateNoteResources(uid))
            return true;
        SyncLogDebug(u"CDownloadNoteResourcesThread::Run: UpdateNoteResources uid=%u released semaphore\n", uid);
        return false;
    }
    if (base->IsInList(uid, base->Aid(AttrDict::RESOURCES))) {
        if (UpdateResources(uid))
            return true;
        SyncLogDebug(u"CDownloadNoteResourcesThread::Run: UpdateResources uid=%u released semaphore\n", uid);
    }
    return false;
}

bool CDownloadNoteResourcesThread::UpdateNoteResources(UINT note)
{
    CQBBase* base = CBaseController::GetOpenNoteDatabase();
    if (!base)
        return false;
    std::vector<UINT> uids;
    base->GetNoteResources(note, uids);
    ResourceList resources;
    for (const UINT uid : uids) {
        if (base->IsResourceDataAvailable(uid))
            continue;
        if (auto resource = BuildResource(*base, uid))
            resources.push_back(std::move(resource));
    }
    if (resources.empty()) {
        SyncLogDebug(u"CDownloadNoteResourcesThread::UpdateNoteResources: uid=%u DONT NEED UPDATE\n", note);
        // Complete meanwhile: a waiting download would otherwise never end.
        if (m_controller.IsNoteWanted(note))
            m_controller.NotifyDownloadFinished(note, static_cast<int>(SyncTaskState::Completed));
        return false;
    }
    if (!m_controller.IsNoteWanted(note))
        return false;
    return Submit(note, note, std::move(resources), u"CDownloadNoteResourcesThread::UpdateNoteResources: uid=%u UPDATED\n");
}

bool CDownloadNoteResourcesThread::UpdateResources(UINT resource)
{
    CQBBase* base = CBaseController::GetOpenNoteDatabase();
    if (!base || base->IsResourceDataAvailable(resource))
        return false;
    auto built = BuildResource(*base, resource);
    if (!built || !m_controller.IsNoteWanted(resource))
        return false;
    ResourceList resources;
    resources.push_back(std::move(built));
    return Submit(resource, base->GetResourceNote(resource), std::move(resources),
                  u"CDownloadNoteResourcesThread::UpdateResources: uid=%u UPDATED\n");
}

bool CDownloadNoteResourcesThread::Submit(UINT uid, UINT note, ResourceList resources, const char16_t* updatedLine)
{
    CQBBase* base = CBaseController::GetOpenNoteDatabase();
    CSyncThreadPool* pool = GetSyncThreadPool();
    if (!base || !pool)
        return false;
    CRefCountPtr<CSyncGetResourcesTask> task(
        new CSyncGetResourcesTask(base, nullptr, std::move(resources), ResourceScope(*base, note), this, true));
    if (!AddLoadingTask(uid, task.Get()))
        return false;
    pool->Submit(task.Get(), CSyncLog::GetThreadSyncLogValue());
    if (CSyncLog* log = GetSyncLog())
        log->AddProgressTotal(1);
    SyncLogDebug(updatedLine, uid);
    return true;
}

void CDownloadNoteResourcesThread::OnSyncGetResourcesTaskStarted(CSyncGetResourcesTask& task)
{
    SyncLogDebug(u"CDownloadNoteResourcesThread::OnSyncGetResourcesTaskStarted: uid=%u\n", FindLoadingUid(task));
}

void CDownloadNoteResourcesThread::OnSyncGetResourcesTaskStopped(CSyncGetResourcesTask& task)
{
    SyncLogDebug(u"CDownloadNoteResourcesThread::OnSyncGetResourcesTaskStopped: uid=%u releasing semaphore\n",
                 FindLoadingUid(task));
    const UINT uid = FinishLoadingTask(task);
    m_controller.NotifyDownloadFinished(uid, static_cast<int>(task.GetState()));
}

// ---------------------------------------------------------------------------
// The controller

CDownloadNoteResourcesController::CDownloadNoteResourcesController() : m_resourceThread(*this)
{
    if (CBaseController* controller = CBaseController::Instance())
        controller->AddListener(this, u"DownloadNoteResources", BASE_INTEREST_OPENED | BASE_INTEREST_CLOSING);
}

CDownloadNoteResourcesController::~CDownloadNoteResourcesController()
{
    if (CBaseController* controller = CBaseController::Peek())
        controller->RemoveListener(this);
    m_resourceThread.Stop();
}

void CDownloadNoteResourcesController::OnBaseClosing()
{
    m_resourceThread.ClearRequests();
    m_resourceThread.ClearFailures();
    m_resourceThread.Stop();
}

bool CDownloadNoteResourcesController::RequestNote(UINT uid, int priority)
{
    m_resourceThread.RequestNote(uid, priority);
    return true;
}

bool CDownloadNoteResourcesController::IsDownloadPending(UINT uid) const
{
    return m_resourceThread.IsRequested(uid) || m_resourceThread.IsLoading(uid);
}

bool CDownloadNoteResourcesController::IsNoteWanted(UINT uid)
{
    return AnyCallbackWants(m_downloadCallbacks, uid);
}

void CDownloadNoteResourcesController::NotifyDownloadFinished(UINT uid, int result)
{
    const bool succeeded = result == static_cast<int>(SyncTaskState::Completed);
    m_downloadCallbacks.Deliver([&] { return m_downloadCallbacks.Snapshot(); },
                                [&](IDownloadNoteResourcesCallback& callback) {
                                    callback.OnNoteResourcesDownloaded(uid, succeeded);
                                });
}

bool CDownloadNoteResourcesController::DownloadNotesResources(const std::vector<UINT>& notes)
{
    CQBBase* base = CBaseController::GetOpenNoteDatabase();
    if (!base)
        return false;
    std::vector<UINT> partial;
    if (!CNoteLoader(base).GetPartialSyncResourceNotes(notes, partial) || partial.empty())
        return true;
    return DownloadNoteResources(partial);
}

bool CDownloadNoteResourcesController::DownloadNoteResources(const std::vector<UINT>& notes)
{
    if (!IsOnline()) {
        ShowNotesDownloadNoInternet();
        return false;
    }
    auto waiter = std::make_shared<DownloadNoteResourcesCallback>(*this, notes);
    for (const UINT uid : notes) {
        if (waiter->IsCancelled())
            break;
        RequestNote(uid, COnDemandDownloadThread::kPriorityNow);
    }
    if (waiter->Wait() != BlockingWaitResult::Signalled)
        return false;  // cancelled: no message
    if (waiter->Succeeded())
        return true;
    ShowNotesDownloadFailure();
    return false;
}

}  // namespace qbsync
