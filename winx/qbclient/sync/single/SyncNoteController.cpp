#include "qbclient/sync/single/SyncNoteController.h"

#include "qbclient/app/base/program/Global.h"
#include "qbclient/core/dates/DateTime.h"
#include "qbclient/core/diagnostics/Logger.h"
#include "qbclient/store/notedb/BaseController.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/sql/SQLiteConnectionRef.h"
#include "qbclient/store/sql/SQLiteStatement.h"
#include "qbclient/store/values/UidVector.h"
#include "qbclient/sync/base/SyncContext.h"
#include "qbclient/sync/base/SyncLog.h"
#include "qbclient/sync/controller/SyncController.h"
#include "qbclient/sync/single/SyncNote.h"

#include "platform/Sync.h"

#include <algorithm>
#include <cstdint>

namespace qbsyncnote {

using qbsync::SyncLogDebug;
using qbsync::SyncLogInfo;

namespace {

constexpr double kSecondsPerDay = 86400.0;
// Day numbers that differ by less (a tenth of a millisecond) name one
// instant: a due time and the clock's reading of it may differ in the last
// bits.
constexpr double kSameInstant = 0.0001 / kSecondsPerDay;

unsigned Address(const void* object)
{
    return static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(object));
}

CString UidList(const CUidVector& uids)
{
    CString text;
    for (UINT uid : uids)
        text.AppendFormat(u"%d;", static_cast<int>(uid));
    return text;
}

// The delegate of SyncNoteNow: an event set when the note's sync ran or
// its request was dropped.
class CWaitingDelegate : public CSyncNoteDelegate {
public:
    CWaitingDelegate() : m_event(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}
    void OnSyncDone(UINT, int result) override
    {
        m_result.store(result);
        SetEvent(m_event.Get());
    }
    HANDLE GetEvent() const { return m_event.Get(); }
    int GetResult() const { return m_result.load(); }

private:
    winx::CHandle m_event;
    std::atomic<int> m_result{0};
};

void NotifyDropped(const CSyncNoteThread::SyncNoteRequest& request)
{
    for (const auto& delegate : request.delegates)
        delegate->OnSyncDone(request.uid, kSyncNoteFailed);
}

}  // namespace

// ---------------------------------------------------------------------------
// The thread

CSyncNoteThread::CSyncNoteThread(ISyncNoteThreadCallback& callback)
    : CIdleExitThread(u"syncNoteThread"), m_callback(callback)
{
}

CSyncNoteThread::~CSyncNoteThread()
{
    StopWorker();
    DropRequests();
}

DWORD CSyncNoteThread::IdleLimitMs() const
{
    return m_callback.GetIdleLimitSeconds() * 1000;
}

bool CSyncNoteThread::HasQueuedWorkLocked() const
{
    return !m_requests.empty() || m_callback.HasDelayedNotes();
}

bool CSyncNoteThread::ShouldHoldBack()
{
    CSyncController* controller = CSyncController::Peek();
    if (!controller || !controller->IsSyncRunning())
        return false;
    SyncLogDebug(u"CSyncNoteThread::Run: waiting for background sync to finish\n");
    return true;
}

bool CSyncNoteThread::AddRequest(UINT uid, std::shared_ptr<CSyncNoteDelegate> delegate)
{
    {
        std::lock_guard<std::mutex> guard(m_queueLock);
        auto& request = m_requests[uid];
        if (!request) {
            request = std::make_shared<SyncNoteRequest>();
            request->uid = uid;
        }
        request->delegates.insert(std::move(delegate));
        OnWorkQueuedLocked();
    }
    EnsureRunning();
    return true;
}

void CSyncNoteThread::DropRequests()
{
    std::map<UINT, std::shared_ptr<SyncNoteRequest>> dropped;
    {
        std::lock_guard<std::mutex> guard(m_queueLock);
        dropped.swap(m_requests);
    }
    for (const auto& [uid, request] : dropped)
        NotifyDropped(*request);
}

void CSyncNoteThread::DropRequest(UINT uid)
{
    std::shared_ptr<SyncNoteRequest> dropped;
    {
        std::lock_guard<std::mutex> guard(m_queueLock);
        const auto found = m_requests.find(uid);
        if (found == m_requests.end())
            return;
        dropped = found->second;
        m_requests.erase(found);
    }
    NotifyDropped(*dropped);
}

bool CSyncNoteThread::HasRequests() const
{
    std::lock_guard<std::mutex> guard(m_queueLock);
    return !m_requests.empty();
}

void CSyncNoteThread::RunQueuedWork()
{
    m_callback.SubmitQueuedNotes();
    for (;;) {
        std::shared_ptr<SyncNoteRequest> request;
        {
            std::lock_guard<std::mutex> guard(m_queueLock);
            if (m_requests.empty())
                break;
            request = m_requests.begin()->second;
            m_requests.erase(m_requests.begin());
        }
        const bool result = Process(*request);
        SyncLogDebug(u"CSyncNoteThread::Run() Process(%d) return %s", static_cast<int>(request->uid),
                     result ? u"true" : u"false");
        TouchActivity();
        if (IsStopRequested() || IsTerminating())
            break;
    }
}

bool CSyncNoteThread::Process(const SyncNoteRequest& request)
{
    const bool wanted = std::any_of(request.delegates.begin(), request.delegates.end(),
                                    [&](const auto& delegate) { return delegate->WantsSync(request.uid); });
    if (!wanted) {
        NotifyDropped(request);
        return false;
    }
    int result = kSyncNoteFailed;
    int errorDetail = 0;
    // Whatever the sync or an observer does, the observers hear that it
    // finished: a starting full sync waits for that.
    try {
        m_callback.OnSyncNoteStarted(request.uid);
        CQBBase* base = CBaseController::GetOpenNoteDatabase();
        qbsync::CSyncNote note(base, nullptr);
        if (base && note.Sync(request.uid))
            result = kSyncNoteDone;
        else
            errorDetail = note.GetFailureReason();
    } catch (const std::exception& failure) {
        SyncLogInfo(u"CSyncNoteThread::Process: %u failed: %S", request.uid, failure.what());
    } catch (...) {
        SyncLogInfo(u"CSyncNoteThread::Process: %u failed", request.uid);
    }
    for (const auto& delegate : request.delegates)
        delegate->OnSyncDone(request.uid, result);
    m_callback.OnSyncNoteFinished(request.uid, result, result == kSyncNoteDone ? 0 : errorDetail);
    return true;
}

// ---------------------------------------------------------------------------
// The controller

CSyncNoteController::CSyncNoteController() : m_thread(*this)
{
    SyncLogDebug(u"CSyncNoteController::ctor: %08x\n", Address(this));
    if (CBaseController* controller = CBaseController::Instance())
        controller->AddListener(this, u"SyncNoteController", 0x803);
    if (COptionsController* options = CSingletonT<COptionsController>::Instance())
        options->AddListener(this);
}

CSyncNoteController::~CSyncNoteController()
{
    SyncLogDebug(u"CSyncNoteController::dtor: %08x\n", Address(this));
    if (CBaseController* controller = CBaseController::Peek())
        controller->RemoveListener(this);
    if (COptionsController* options = CSingletonT<COptionsController>::Peek())
        options->RemoveListener(this);
    {
        std::lock_guard<std::mutex> guard(m_observerLock);
        m_observers.clear();
    }
    {
        std::lock_guard<std::mutex> guard(m_delayLock);
        m_delayQueue.clear();
    }
    m_thread.StopWorker();
    m_thread.DropRequests();
}

bool CSyncNoteController::IsInstantSyncEnabled()
{
    Global& global = Global::Instance();
    CQBBase* base = CBaseController::GetOpenNoteDatabase();
    return global.EnableInstantSync != 0 && global.DisableAutoSync == 0 && base &&
           base->GetUInt(base->GetBaseItemUid(), base->Aid(AttrDict::SYNC_PERIOD)) == 0;
}

double CSyncNoteController::GetNotesSyncDelaySeconds()
{
    const int overrideSeconds = static_cast<int>(static_cast<DWORD>(Global::Instance().InstantSyncDelayOverride));
    double seconds = 0;
    if (overrideSeconds > 0) {
        seconds = overrideSeconds;
    } else if (overrideSeconds == 0) {
        std::int64_t millis = qbsync::SyncContext().m_updateNoteWhenIdleForMillis.load();
        if (millis == 0)
            millis = 5000;
        seconds = static_cast<double>(millis / 1000);
    }
    CString text;
    text.Format(u"%.0f s", seconds);
    SyncLogDebug(u"CSyncNoteController::GetNotesSyncDelaySeconds: delay=%s\n", text.GetString());
    return seconds;
}

UINT CSyncNoteController::GetIdleLimitSeconds()
{
    std::int64_t millis = qbsync::SyncContext().m_updateNoteWhenIdleForMillis.load();
    if (millis == 0)
        millis = 5000;
    const UINT seconds = static_cast<UINT>(static_cast<std::uint32_t>(millis) / 1000);
    return std::max(15u, seconds) + 5;
}

void CSyncNoteController::EnqueueNotes(const std::vector<UINT>& uids)
{
    CQBBase* base = CBaseController::GetOpenNoteDatabase();
    if (!base)
        return;
    const double now = GetCurrentUtcDate();
    const double delay = GetNotesSyncDelaySeconds() / kSecondsPerDay;
    const DWORD threshold = Global::Instance().InstantSyncDelay10xThreshold;
    for (UINT uid : uids) {
        if (!base->IsNoteModified(uid)) {
            SyncLogDebug(u"CSyncNoteController::EnqueueNotes() CheckNoteSyncRequired(uid:%d) return false",
                         static_cast<int>(uid));
            continue;
        }
        const double factor = threshold != 0 && base->GetNoteSize(uid) >= threshold ? 10 : 1;
        {
            std::lock_guard<std::mutex> guard(m_delayLock);
            m_delayQueue.push_back({uid, now + delay * factor});
            std::push_heap(m_delayQueue.begin(), m_delayQueue.end());
        }
        SyncLogDebug(u"CSyncNoteController::EnqueueNotes() uid:%d [%s] queued", static_cast<int>(uid),
                     base->GetItemNameString(uid, true).GetString());
    }
    if (HasDelayedNotes())
        m_thread.EnsureRunning();
}

bool CSyncNoteController::HasDelayedNotes()
{
    std::lock_guard<std::mutex> guard(m_delayLock);
    return !m_delayQueue.empty();
}

size_t CSyncNoteController::GetQueuedCount()
{
    std::lock_guard<std::mutex> guard(m_delayLock);
    return m_delayQueue.size();
}

bool CSyncNoteController::IsNoteBeingEdited(UINT uid)
{
    std::lock_guard<std::mutex> guard(m_observerLock);
    for (ISyncNoteCallback* observer : m_observers) {
        if (observer->OnSyncNoteCheckNoteBeingEdited(uid))
            return true;
    }
    return false;
}

void CSyncNoteController::SubmitQueuedNotes()
{
    const double now = GetCurrentUtcDate();
    for (;;) {
        UINT uid = 0;
        {
            std::lock_guard<std::mutex> guard(m_delayLock);
            if (m_delayQueue.empty() || m_delayQueue.front().due - now > kSameInstant)
                return;
            std::pop_heap(m_delayQueue.begin(), m_delayQueue.end());
            uid = m_delayQueue.back().uid;
            m_delayQueue.pop_back();
        }
        if (IsNoteBeingEdited(uid)) {
            SyncLogDebug(u"SyncNoteController::SubmitQueuedNotes() CheckNoteBeingEdited(uid:%d) return true",
                         static_cast<int>(uid));
            continue;
        }
        SyncNote(uid);
    }
}

bool CSyncNoteController::SyncNote(UINT uid)
{
    return SyncNote(uid, std::make_shared<CSyncNoteDelegate>());
}

bool CSyncNoteController::SyncNote(UINT uid, std::shared_ptr<CSyncNoteDelegate> delegate)
{
    SyncLogDebug(u"CSyncNoteController::SyncNote: %u\n", uid);
    CBaseController* controller = CBaseController::Peek();
    CQBBase* base = CBaseController::GetOpenNoteDatabase();
    if (uid == 0 || !base || !controller || controller->IsClosing())
        return false;
    if (!qbsync::CSyncNote::IsSyncableNote(*base, uid))
        return false;
    return m_thread.AddRequest(uid, std::move(delegate));
}

bool CSyncNoteController::SyncNoteNow(UINT uid)
{
    auto delegate = std::make_shared<CWaitingDelegate>();
    if (!SyncNote(uid, delegate))
        return false;
    // Bounded: a dropped request reports too, but a run that holds the
    // thread back must not freeze the caller.
    if (WaitForSingleObject(delegate->GetEvent(), kSyncNoteNowWaitMs) != WAIT_OBJECT_0)
        return false;
    return delegate->GetResult() == kSyncNoteDone;
}

void CSyncNoteController::AddSyncNoteCallback(ISyncNoteCallback* callback)
{
    std::lock_guard<std::mutex> guard(m_observerLock);
    if (callback && std::find(m_observers.begin(), m_observers.end(), callback) == m_observers.end())
        m_observers.push_back(callback);
}

void CSyncNoteController::RemoveSyncNoteCallback(ISyncNoteCallback* callback)
{
    std::lock_guard<std::mutex> guard(m_observerLock);
    m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), callback), m_observers.end());
}

void CSyncNoteController::ClearPending()
{
    {
        std::lock_guard<std::mutex> guard(m_delayLock);
        m_delayQueue.clear();
    }
    m_thread.DropRequests();
}

void CSyncNoteController::OnSyncNoteStarted(UINT uid)
{
    ForEachObserver([&](ISyncNoteCallback& observer) { observer.OnSyncNoteStartProcessingNote(uid); });
}

void CSyncNoteController::OnSyncNoteFinished(UINT uid, int result, int errorDetail)
{
    ForEachObserver(
        [&](ISyncNoteCallback& observer) { observer.OnSyncNoteFinishedProcessingNote(uid, result, errorDetail); });
}

void CSyncNoteController::ForEachObserver(const std::function<void(ISyncNoteCallback&)>& call)
{
    std::lock_guard<std::mutex> guard(m_observerLock);
    for (ISyncNoteCallback* observer : m_observers) {
        // One observer's failure must not keep the others (the full sync's
        // monitor among them) from hearing.
        try {
            call(*observer);
        } catch (...) {
            SyncLogInfo(u"CSyncNoteController: an observer of single-note sync failed");
        }
    }
}

void CSyncNoteController::OnNotesCreated(const CUidVector& uids, DWORD)
{
    if (IsInstantSyncEnabled())
        EnqueueNotes(uids.GetUids());
    else
        SyncLogDebug(u"CSyncNoteController::OnNotesUpdated(%s) OnNotesCreated() return false", UidList(uids).GetString());
}

void CSyncNoteController::OnNotesUpdated(const CUidVector& uids, DWORD)
{
    if (IsInstantSyncEnabled())
        EnqueueNotes(uids.GetUids());
    else
        SyncLogDebug(u"CSyncNoteController::OnNotesUpdated(%s) IsInstantSyncEnabled() return false",
                     UidList(uids).GetString());
}

void CSyncNoteController::OnNotesDeleted(const CUidVector& uids, DWORD)
{
    for (UINT uid : uids)
        m_thread.DropRequest(uid);
}

void CSyncNoteController::OnOptionsChange(const COptionChangeSet& keys)
{
    if ((!keys.count(u"syncPeriod") && !keys.count(u"bDisableAutoSync")) || !IsInstantSyncEnabled())
        return;
    CQBBase* base = CBaseController::GetOpenNoteDatabase();
    if (!base)
        return;
    std::vector<UINT> pending;
    CSQLiteConnectionRef connection(base);
    CSQLiteStatement statement(connection, u"SELECT uid FROM note_attr WHERE sync_required = 1 ORDER BY uid");
    statement.FetchUids(pending, 0);
    EnqueueNotes(pending);
}

void CSyncNoteController::OnBaseClosing()
{
    {
        std::lock_guard<std::mutex> guard(m_delayLock);
        m_delayQueue.clear();
    }
    // The requests still waiting get a bounded chance to run; what is left
    // then is dropped (and its waiters told).
    if (m_thread.HasRequests()) {
        m_thread.EnsureRunning();
        m_thread.WaitUntilDrained(kClosingDrainMs);
    }
    m_thread.StopWorker();
    m_thread.DropRequests();
}

// ---------------------------------------------------------------------------
// The monitor

CSyncNoteMonitor::CSyncNoteMonitor(std::function<void(bool)> onBusy)
    : m_event(CreateEventW(nullptr, TRUE, TRUE, nullptr)), m_onBusy(std::move(onBusy))
{
    if (CSyncNoteController* controller = CSyncNoteController::Instance())
        controller->AddSyncNoteCallback(this);
}

CSyncNoteMonitor::~CSyncNoteMonitor()
{
    if (CSyncNoteController* controller = CSyncNoteController::Peek())
        controller->RemoveSyncNoteCallback(this);
}

void CSyncNoteMonitor::OnSyncNoteStartProcessingNote(UINT)
{
    ResetEvent(m_event.Get());
    if (m_onBusy)
        m_onBusy(true);
}

void CSyncNoteMonitor::OnSyncNoteFinishedProcessingNote(UINT, int, int)
{
    SetEvent(m_event.Get());
    if (m_onBusy)
        m_onBusy(false);
}

}  // namespace qbsyncnote
