#include "qbclient/sync/locking/NoteLockingController.h"

#include "qbclient/app/base/program/Global.h"
#include "qbclient/core/dates/DateTime.h"
#include "qbclient/core/diagnostics/Logger.h"
#include "qbclient/store/notedb/BaseController.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/values/UidVector.h"
#include "qbclient/sync/base/BlockProfile.h"
#include "qbclient/sync/single/SingleNoteHooks.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace qbnotelocking {

namespace {

constexpr double kSecondsPerDay = 86400.0;
constexpr UINT kUiOptionNoLocking = 0x8;
constexpr UINT kSharedNotebookTypeFlags = 12;
constexpr UINT kChatAttachmentLinkFlags = 0x60;
constexpr DWORD kNoActivityFlag = 0x8000;

unsigned Address(const void* object)
{
    return static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(object));
}

double SecondsSince(double date, double now)
{
    return (now - date) * kSecondsPerDay;
}

}  // namespace

long NoteLockEntry::MaxDelegateUseCount() const
{
    long most = 0;
    for (const auto& [address, delegate] : delegates)
        most = std::max(most, delegate.use_count());
    return most;
}

CNoteLockingController::CNoteLockingController()
{
    qb::ProcessLogger().LogDebug(u"CNoteLockingController::ctor: %08x\n", Address(this));
    if (CBaseController* controller = CBaseController::Instance())
        controller->AddListener(this, u"NoteLockingController", 0x803);
    ReadMyUserId();
    m_loop = CMessageLoop::Current();
    if (m_loop)
        m_loop->AddIdleHandler(this);
}

CNoteLockingController::~CNoteLockingController()
{
    qb::ProcessLogger().LogDebug(u"CNoteLockingController::dtor: %08x\n", Address(this));
    if (m_loop && CMessageLoop::Current() == m_loop)
        m_loop->RemoveIdleHandler(this);
    if (CBaseController* controller = CBaseController::Peek())
        controller->RemoveListener(this);
    m_worker.StopWorker();
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_entries.clear();
}

void CNoteLockingController::ReadMyUserId()
{
    if (CQBBase* base = CBaseController::GetOpenNoteDatabase())
        m_myUserId.store(static_cast<int32_t>(base->GetUInt(base->GetBaseItemUid(), base->Aid(AttrDict::SYNC_USERID))));
}

bool CNoteLockingController::IsClosing() const
{
    CBaseController* controller = CBaseController::Peek();
    return controller && controller->IsClosing();
}

// ---- lockability ----

bool CNoteLockingController::IsNotebookShared(UINT notebookUid)
{
    CQBBase* base = CBaseController::GetOpenNoteDatabase();
    if (notebookUid == 0 || !base)
        return false;
    if (base->IsInList(notebookUid, base->Aid(AttrDict::LINKED_NOTEBOOKS))) {
        return !base->GetText(notebookUid, base->Aid(AttrDict::LINKEDNOTEBOOK_SHAREKEY)).IsEmpty() ||
               !base->GetText(notebookUid, base->Aid(AttrDict::LINKEDNOTEBOOK_SHAREDNOTEBOOKGLOBALID)).IsEmpty() ||
               base->GetText(notebookUid, base->Aid(AttrDict::LINKEDNOTEBOOK_URI)).IsEmpty();
    }
    return base->GetNotebookTypeFlags(notebookUid) == kSharedNotebookTypeFlags;
}

bool CNoteLockingController::IsNoteLockable(UINT noteUid)
{
    if ((static_cast<DWORD>(Global::Instance().UIOptions) & kUiOptionNoLocking) != 0)
        return false;
    if (!qbsync::SingleNoteHooks().IsInternetConnected())
        return false;
    CQBBase* base = CBaseController::GetOpenNoteDatabase();
    if (noteUid == 0 || !base)
        return false;
    const auto inList = [&](AttrDict list) { return base->IsInList(noteUid, base->Aid(list)); };
    if (!inList(AttrDict::ACTIVE_NOTES) && !inList(AttrDict::DELETED_NOTES) && !inList(AttrDict::LINKED_NOTES) &&
        !inList(AttrDict::DELETED_LINKED_NOTES) && !inList(AttrDict::SHARED_NOTES))
        return false;
    if (base->IsRteNote(noteUid) || inList(AttrDict::DELETED_NOTES) || inList(AttrDict::DELETED_LINKED_NOTES))
        return false;
    if (!base->HasGuid(noteUid))
        return false;
    if (base->GetUInt(noteUid, base->Aid(AttrDict::SHAREDVIAMESSAGING)) != 0)
        return true;
    if (base->GetLinkCount(noteUid, base->Aid(AttrDict::ATTACHMENT_ITEM), kChatAttachmentLinkFlags) != 0)
        return true;
    return IsNotebookShared(base->GetNoteNotebook(noteUid));
}

// ---- the clients' operations ----

NoteLockEntry& CNoteLockingController::GetOrCreateEntry(UINT noteUid)
{
    NoteLockEntry& entry = m_entries[noteUid];
    entry.uid = noteUid;
    return entry;
}

void CNoteLockingController::EraseEntry(UINT noteUid)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_entries.erase(noteUid);
}

bool CNoteLockingController::GetEntry(UINT noteUid, NoteLockEntry& entry)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    const auto found = m_entries.find(noteUid);
    if (found == m_entries.end())
        return false;
    entry = found->second;
    return true;
}

bool CNoteLockingController::AcquireNoteLock(UINT noteUid, NoteLockingDelegatePtr delegate)
{
    qb::ProcessLogger().LogDebug(u"CNoteLockingController::AcquireNoteLock: %u\n", noteUid);
    if (IsClosing() || !IsNoteLockable(noteUid))
        return false;
    NoteLockState state;
    bool held = false;
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        m_currentNoteUid = noteUid;
        NoteLockEntry& entry = GetOrCreateEntry(noteUid);
        entry.delegates.emplace(delegate.get(), delegate);
        entry.lastActivityTime = GetCurrentUtcDate();
        state = entry.state;
        held = entry.lockHeld;
    }
    if (!state.IsEmpty())
        delegate->OnStatusReceived(noteUid, state);
    if (!held)
        QueueAcquireRequest(noteUid);
    return true;
}

bool CNoteLockingController::GetNoteLockStatus(UINT noteUid, NoteLockingDelegatePtr delegate)
{
    qb::ProcessLogger().LogDebug(u"CNoteLockingController::GetNoteLockStatus: %u\n", noteUid);
    if (IsClosing() || !IsNoteLockable(noteUid))
        return false;
    NoteLockState state;
    bool fresh = false;
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        m_currentNoteUid = noteUid;
        NoteLockEntry& entry = GetOrCreateEntry(noteUid);
        entry.delegates.emplace(delegate.get(), delegate);
        state = entry.state;
        fresh = entry.statusKnown && SecondsSince(entry.statusTime, GetCurrentUtcDate()) <= kFreshSeconds;
    }
    if (!state.IsEmpty()) {
        delegate->OnStatusReceived(noteUid, state);
        if (fresh)
            return true;
    }
    return QueueStatusRequest(noteUid);
}

bool CNoteLockingController::ReleaseNoteLock(UINT noteUid, NoteLockingDelegatePtr delegate)
{
    qb::ProcessLogger().LogDebug(u"CNoteLockingController::ReleaseNoteLock: %u\n", noteUid);
    if (!IsNoteLockable(noteUid))
        return false;
    NoteLockState state;
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        NoteLockEntry& entry = GetOrCreateEntry(noteUid);
        entry.delegates.emplace(delegate.get(), delegate);
        state = entry.state;
    }
    if (!state.IsEmpty())
        delegate->OnStatusReceived(noteUid, state);
    QueueReleaseRequest(noteUid);
    return true;
}

bool CNoteLockingController::ReleaseNoteLock(UINT noteUid)
{
    return ReleaseNoteLock(noteUid, std::make_shared<CNoteLockingClientDelegate>());
}

bool CNoteLockingController::IsNoteLocked(UINT noteUid)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    const auto found = m_entries.find(noteUid);
    return found != m_entries.end() && found->second.state.lockHolderUserId != 0;
}

bool CNoteLockingController::IsNoteLockedByMe(UINT noteUid)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    const auto found = m_entries.find(noteUid);
    return found != m_entries.end() && found->second.lockHeld;
}

// ---- requests ----

UINT CNoteLockingController::GetPendingRequestKinds(UINT noteUid)
{
    return m_worker.GetPendingKinds(noteUid);
}

void CNoteLockingController::QueueAcquireRequest(UINT noteUid)
{
    if ((GetPendingRequestKinds(noteUid) & kAcquireRequest) == 0)
        m_worker.AddRequest(std::make_shared<CAcquireNoteLockRequest>(noteUid));
}

void CNoteLockingController::QueueReleaseRequest(UINT noteUid)
{
    if ((GetPendingRequestKinds(noteUid) & kReleaseRequest) == 0)
        m_worker.AddRequest(std::make_shared<CReleaseNoteLockRequest>(noteUid));
}

bool CNoteLockingController::QueueStatusRequest(UINT noteUid)
{
    if (!IsNoteLockable(noteUid))
        return false;
    if (GetPendingRequestKinds(noteUid) == 0)
        m_worker.AddRequest(std::make_shared<CNoteLockStatusRequest>(noteUid));
    return true;
}

std::vector<NoteLockingDelegatePtr> CNoteLockingController::CollectDelegates(UINT noteUid)
{
    std::vector<NoteLockingDelegatePtr> delegates;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    const auto found = m_entries.find(noteUid);
    if (found != m_entries.end()) {
        for (const auto& [address, delegate] : found->second.delegates)
            delegates.push_back(delegate);
    }
    return delegates;
}

bool CNoteLockingController::AskAcquireLockNeeded(UINT noteUid)
{
    for (const auto& delegate : CollectDelegates(noteUid)) {
        if (delegate->IsAcquireLockNeeded(noteUid))
            return true;
    }
    return false;
}

bool CNoteLockingController::AskStatusUpdateNeeded(UINT noteUid)
{
    for (const auto& delegate : CollectDelegates(noteUid)) {
        if (delegate->IsStatusUpdateNeeded(noteUid))
            return true;
    }
    return false;
}

// ---- results ----

bool CNoteLockingController::StoreStatus(UINT noteUid, const NoteLockState& state)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    NoteLockEntry& entry = GetOrCreateEntry(noteUid);
    const double now = GetCurrentUtcDate();
    entry.statusTime = now;
    if (entry.state == state)
        return false;
    entry.state = state;
    entry.statusKnown = !state.IsEmpty();
    if (state.lockHolderUserId != 0) {
        entry.lockHeld = state.lockHolderUserId == m_myUserId.load();
        if (entry.lockHeld && entry.lastActivityTime == 0)
            entry.lastActivityTime = now;
    } else {
        entry.lockHeld = false;
    }
    return true;
}

void CNoteLockingController::NotifyStatus(UINT noteUid)
{
    NoteLockState state;
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        const auto found = m_entries.find(noteUid);
        if (found == m_entries.end())
            return;
        state = found->second.state;
    }
    for (const auto& delegate : CollectDelegates(noteUid))
        delegate->OnStatusReceived(noteUid, state);
}

void CNoteLockingController::DropOwnPresenceElsewhere(UINT noteUid)
{
    std::vector<UINT> changed;
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        const int32_t me = m_myUserId.load();
        for (auto& [uid, entry] : m_entries) {
            if (uid == noteUid)
                continue;
            bool touched = false;
            if (entry.lockHeld) {
                entry.lockHeld = false;
                entry.state.lockHolderUserId = 0;
                touched = true;
            }
            if (entry.state.viewingUserIds.erase(me) != 0)
                touched = true;
            if (touched)
                changed.push_back(uid);
        }
    }
    for (UINT uid : changed)
        NotifyStatus(uid);
}

bool CNoteLockingController::ApplyExclusiveStatus(UINT noteUid, const NoteLockState& state)
{
    DropOwnPresenceElsewhere(noteUid);
    return ApplyStatus(noteUid, state);
}

bool CNoteLockingController::ApplyStatus(UINT noteUid, const NoteLockState& state)
{
    if (!StoreStatus(noteUid, state))
        return false;
    const auto delegates = CollectDelegates(noteUid);
    for (const auto& delegate : delegates)
        delegate->OnStatusReceived(noteUid, state);
    return !delegates.empty();
}

// ---- the idle passes ----

bool CNoteLockingController::PassDue(DWORD& stamp)
{
    const DWORD now = GetTickCount();
    if (now - stamp < kPassIntervalMs)
        return false;
    stamp = now;
    return true;
}

BOOL CNoteLockingController::OnIdle()
{
    if (PassDue(m_renewTick) && GetTickCount() - qbsync::SingleNoteHooks().GetLastInputTick() <= kActiveUserMs)
        RenewOrPollCurrentNote();
    if (PassDue(m_releaseTick))
        ReleaseInactiveLocks();
    if (PassDue(m_cleanTick))
        ForgetUnusedEntries();
    return FALSE;
}

void CNoteLockingController::RenewOrPollCurrentNote()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    const auto found = m_entries.find(m_currentNoteUid);
    if (found == m_entries.end() || !found->second.HasLiveDelegate())
        return;
    const NoteLockEntry& entry = found->second;
    const double now = GetCurrentUtcDate();
    if (entry.lockHeld && now >= entry.state.lockRenewBy - kRenewAheadSeconds / kSecondsPerDay)
        QueueAcquireRequest(entry.uid);
    else if (entry.statusKnown && std::trunc(SecondsSince(entry.statusTime, now)) > kFreshSeconds)
        QueueStatusRequest(entry.uid);
}

void CNoteLockingController::ReleaseInactiveLocks()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    const double now = GetCurrentUtcDate();
    for (const auto& [uid, entry] : m_entries) {
        if (entry.lockHeld && entry.lastActivityTime != 0 &&
            now >= entry.lastActivityTime + kReleaseAfterSeconds / kSecondsPerDay)
            QueueReleaseRequest(uid);
    }
}

void CNoteLockingController::ForgetUnusedEntries()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    const double now = GetCurrentUtcDate();
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        auto current = it++;  // the entry may go
        const NoteLockEntry& entry = current->second;
        if (entry.HasLiveDelegate() || std::trunc(SecondsSince(entry.statusTime, now)) <= kForgetAfterSeconds)
            continue;
        if (entry.lockHeld)
            ReleaseNoteLock(current->first);
        else
            m_entries.erase(current);
    }
}

// ---- database notifications ----

void CNoteLockingController::OnBaseOpened()
{
    ReadMyUserId();
}

void CNoteLockingController::OnBaseClosing()
{
    ReleaseLocksAndClean();
}

void CNoteLockingController::OnNotesUpdated(const CUidVector& uids, DWORD commitFlags)
{
    if ((commitFlags & kNoActivityFlag) != 0)
        return;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    const double now = GetCurrentUtcDate();
    for (UINT uid : uids) {
        const auto found = m_entries.find(uid);
        if (found != m_entries.end())
            found->second.lastActivityTime = now;
    }
}

void CNoteLockingController::OnNotesDeleted(const CUidVector& uids, DWORD)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    for (UINT uid : uids)
        m_entries.erase(uid);
}

void CNoteLockingController::ReleaseLocksAndClean()
{
    qbsync::CBlockProfile profile(u"CNoteLockingController::ReleaseLocksAndClean: executed in ", nullptr);
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        for (const auto& [uid, entry] : m_entries) {
            if (entry.lockHeld)
                QueueReleaseRequest(uid);
        }
    }
    // The held locks are given back before the worker stops (bounded):
    // otherwise they stay on the service until they expire and nobody else
    // can edit the notes meanwhile.
    m_worker.WaitUntilDrained(kReleaseDrainMs);
    m_worker.DiscardQueuedRequests();
    m_worker.StopWorker();
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        m_entries.clear();
    }
    m_myUserId.store(0);
}

}  // namespace qbnotelocking
