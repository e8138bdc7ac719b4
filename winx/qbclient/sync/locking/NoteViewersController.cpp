#include "qbclient/sync/locking/NoteViewersController.h"

#include "qbclient/core/dates/DateTime.h"
#include "qbclient/store/notedb/BaseController.h"
#include "qbclient/sync/base/SyncLog.h"
#include "qbclient/sync/single/SingleNoteHooks.h"

#include <algorithm>
#include <cstdint>
#include <memory>

namespace qbnotelocking {

using qbsync::SyncLogDebug;

namespace {

unsigned Address(const void* object)
{
    return static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(object));
}

}  // namespace

CNoteViewersController::CNoteViewersController()
{
    SyncLogDebug(u"CNoteViewersController::ctor: %08x\n", Address(this));
    if (CBaseController* controller = CBaseController::Instance())
        controller->AddListener(this, u"NoteViewersController", 0x803);
    m_loop = CMessageLoop::Current();
    if (m_loop)
        m_loop->AddIdleHandler(this);
}

CNoteViewersController::~CNoteViewersController()
{
    SyncLogDebug(u"CNoteViewersController::dtor: %08x\n", Address(this));
    if (m_loop && CMessageLoop::Current() == m_loop)
        m_loop->RemoveIdleHandler(this);
    if (CBaseController* controller = CBaseController::Peek())
        controller->RemoveListener(this);
    m_worker.StopWorker();
}

bool CNoteViewersController::GetNoteViewers(UINT noteUid, std::vector<int32_t>& viewers)
{
    {
        std::lock_guard<std::mutex> guard(m_cacheLock);
        const auto found = m_cache.find(noteUid);
        if (found != m_cache.end()) {
            viewers.assign(found->second.state.viewingUserIds.begin(), found->second.state.viewingUserIds.end());
            found->second.tick = GetTickCount();
            return !viewers.empty();
        }
    }
    m_pending.Insert(noteUid);
    return false;
}

void CNoteViewersController::AddListener(INoteViewersNotificationListener* listener)
{
    std::lock_guard<std::mutex> guard(m_listenersLock);
    if (listener && std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
        m_listeners.push_back(listener);
}

void CNoteViewersController::RemoveListener(INoteViewersNotificationListener* listener)
{
    std::lock_guard<std::mutex> guard(m_listenersLock);
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener), m_listeners.end());
}

void CNoteViewersController::GetNotesOfInterest(CUidVector& notes)
{
    if (qbsync::SingleNoteHooks().GetSpecialViewKind() != 0) {
        notes.Clear();
        return;
    }
    CUidVector interest;
    {
        std::lock_guard<std::mutex> guard(m_listenersLock);
        for (INoteViewersNotificationListener* listener : m_listeners) {
            CUidVector copy = notes;
            listener->FilterNotesOfInterest(copy);
            interest.InsertAll(copy.GetUids());
        }
    }
    notes = interest;
}

bool CNoteViewersController::PrepareRequest(CUidVector& notes)
{
    GetNotesOfInterest(notes);
    const DWORD now = GetTickCount();
    std::lock_guard<std::mutex> guard(m_cacheLock);
    for (auto it = m_cache.begin(); it != m_cache.end();) {
        if (!notes.Contains(it->first) && now - it->second.tick > kKeepUnreadMs)
            it = m_cache.erase(it);
        else
            ++it;
    }
    return !notes.IsEmpty();
}

void CNoteViewersController::UpdateNotesLockStatus(const std::map<UINT, NoteLockState>& states, double expiry)
{
    CUidVector changed;
    {
        std::lock_guard<std::mutex> guard(m_cacheLock);
        const DWORD now = GetTickCount();
        for (const auto& [uid, state] : states) {
            const auto found = m_cache.find(uid);
            if (found == m_cache.end() || !found->second.state.EqualsIgnoringTimes(state))
                changed.Insert(uid);
            m_cache[uid] = {state, now};
        }
    }
    m_answerExpiry = expiry;
    if (changed.IsEmpty())
        return;
    SyncLogDebug(u"CNoteViewersController::UpdateNotesLockStatus: %u notes changed\n",
                 static_cast<UINT>(changed.GetCount()));
    std::lock_guard<std::mutex> guard(m_listenersLock);
    for (INoteViewersNotificationListener* listener : m_listeners)
        listener->OnNoteViewersChanged(changed);
}

void CNoteViewersController::RefreshAllCachedNotes()
{
    std::lock_guard<std::mutex> guard(m_cacheLock);
    for (const auto& [uid, entry] : m_cache)
        m_pending.Insert(uid);
}

void CNoteViewersController::SendPendingNotes()
{
    CUidVector notes;
    for (UINT uid : m_pending) {
        if (!m_worker.IsNoteBeingAsked(uid))
            notes.Insert(uid);
    }
    m_lastRequested = m_pending;
    m_pending.Clear();
    if (notes.IsEmpty())
        return;
    m_worker.AddRequest(std::make_shared<CNoteViewersRequest>(std::move(notes)));
    m_lastRequestTick = GetTickCount();
    m_requestedOnce = true;
}

BOOL CNoteViewersController::OnIdle()
{
    if (!m_active.load())
        return FALSE;
    const DWORD now = GetTickCount();
    if (now - qbsync::SingleNoteHooks().GetLastInputTick() > kActiveUserMs)
        return FALSE;
    if (now - m_lastRefreshTick > kRefreshMs) {
        m_lastRefreshTick = now;
        RefreshAllCachedNotes();
    }
    const bool answerValid = m_answerExpiry == 0 || m_answerExpiry > GetCurrentUtcDate();
    if (!m_pending.IsEmpty() && m_pending == m_lastRequested && m_requestedOnce &&
        now - m_lastRequestTick < kRepeatMs && answerValid) {
        m_pending.Clear();
        return FALSE;
    }
    if (now - m_lastSendTick > kSendMs) {
        m_lastSendTick = now;
        SendPendingNotes();
    }
    return FALSE;
}

void CNoteViewersController::OnActiveFrameChanged(void*, bool active)
{
    m_active.store(active);
    if (active)
        RefreshAllCachedNotes();
}

void CNoteViewersController::OnBaseClosing()
{
    m_worker.StopWorker();
    {
        std::lock_guard<std::mutex> guard(m_cacheLock);
        m_cache.clear();
    }
    m_pending.Clear();
    m_lastRequested.Clear();
    m_worker.DiscardQueuedRequests();
}

void CNoteViewersController::OnNotesDeleted(const CUidVector& uids, DWORD)
{
    std::lock_guard<std::mutex> guard(m_cacheLock);
    for (UINT uid : uids)
        m_cache.erase(uid);
}

}  // namespace qbnotelocking
