// CQBBase: construction, callbacks, closing, the commit hooks and the small
// accessors.

#include "qbclient/store/notedb/QBBase.h"

#include "qbclient/store/tables/AttrTable.h"
#include "qbclient/store/items/BaseLastError.h"
#include "qbclient/store/sql/DBException.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/sql/SQLiteConnectionRef.h"
#include "qbclient/store/sql/SQLiteStatement.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/tables/ItemAttrAccessors.h"

#include "qbclient/core/threads/CriticalSectionLock.h"
#include "qbclient/core/threads/Lock.h"
#include "qbclient/core/diagnostics/Logger.h"

#include "platform/Thread.h"

#include <algorithm>
#include <exception>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <list>
#include <set>
#include <mutex>

namespace {

// MULTI and REVMULTI: the kind bits a link look-up ignores.
constexpr UINT kLinkKindBits = 0xC0;
constexpr UINT kMemberAfl = 0xA0;
constexpr UINT kListAfl = 0x50;

// How long a removal waits for a call to the callback on another thread.
constexpr std::chrono::milliseconds kCallEndWait{3000};

}  // namespace

// ---- ICallback ----

void CQBBase::ICallback::OnBaseUpgrade(CTran*, bool*) {}
void CQBBase::ICallback::OnBaseOpening(CQBBase*, bool*) {}
void CQBBase::ICallback::OnBaseOpened(CQBBase*) {}
void CQBBase::ICallback::OnBaseClosing(CQBBase*) {}
void CQBBase::ICallback::OnBaseQuotaExceeded(CQBBase*) {}
void CQBBase::ICallback::OnBaseTranCommitted(CTran*, DWORD) {}
void CQBBase::ICallback::OnBaseException(CTran*, DWORD, const char16_t*, DWORD) {}
void CQBBase::ICallback::OnBaseEvent(const char16_t*, const char16_t*) {}

// ---- the callback registry ----

// A delivery walks a copy of the list without the lock. Registrations made
// meanwhile wait in the pending sets until no delivery runs; a callback
// being removed is skipped by every delivery from then on, and its removal
// waits (within limits, see RemoveCallback) for a call that another thread
// is making to it, so that its owner may go away as soon as RemoveCallback
// returns.
struct CQBBase::CallbackRegistry {
    std::mutex lock;
    std::condition_variable callEnded;
    std::list<ICallback*> callbacks;
    int deliveries = 0;
    std::set<ICallback*> pendingAdds;
    std::set<ICallback*> pendingRemovals;
    // Calls in progress: the callback and the calling thread.
    std::multiset<std::pair<ICallback*, DWORD>> calls;

    bool IsListed(ICallback* callback) const
    {
        return std::find(callbacks.begin(), callbacks.end(), callback) != callbacks.end();
    }
    bool IsCalledByOtherThread(ICallback* callback, DWORD self) const
    {
        for (auto it = calls.lower_bound({callback, 0}); it != calls.end() && it->first == callback; ++it) {
            if (it->second != self)
                return true;
        }
        return false;
    }
};

bool CQBBase::AddCallback(ICallback* callback)
{
    if (!callback)
        return false;
    std::lock_guard guard(m_callbacks->lock);
    CallbackRegistry& registry = *m_callbacks;
    // Removed and added again while a delivery runs: it simply stays.
    if (registry.pendingRemovals.erase(callback) != 0)
        return true;
    if (registry.IsListed(callback) || registry.pendingAdds.count(callback) != 0)
        return false;
    if (registry.deliveries > 0)
        registry.pendingAdds.insert(callback);
    else
        registry.callbacks.push_back(callback);
    return true;
}

bool CQBBase::RemoveCallback(ICallback* callback)
{
    std::unique_lock guard(m_callbacks->lock);
    CallbackRegistry& registry = *m_callbacks;
    if (registry.pendingAdds.erase(callback) != 0)
        return true;
    if (!registry.IsListed(callback) || registry.pendingRemovals.count(callback) != 0)
        return false;
    if (registry.deliveries > 0)
        registry.pendingRemovals.insert(callback);
    else
        registry.callbacks.remove(callback);
    // The wait lets the owner go away as soon as this returns. It must not
    // become a deadlock when the call in progress waits for this thread: a
    // remover that holds the store's lock (a commit's write hold, a read
    // hold another thread's commit is queued behind) does not wait at all,
    // since the call may need that lock; any other wait is bounded, for a
    // call that waits for this thread in some other way.
    const DWORD self = GetCurrentThreadId();
    if (GetLock().IsHeld(self))
        return true;
    const auto callEnded = [&] { return !registry.IsCalledByOtherThread(callback, self); };
    const bool ended = registry.callEnded.wait_for(guard, kCallEndWait, callEnded);
    guard.unlock();
    if (!ended)
        qb::ProcessLogger().Warning(u"CQBBase::RemoveCallback: a call on another thread still runs after %u ms",
                                    static_cast<UINT>(kCallEndWait.count()));
    return true;
}

bool CQBBase::IsRemovedListener(ICallback* callback)
{
    std::lock_guard guard(m_callbacks->lock);
    return m_callbacks->pendingRemovals.count(callback) != 0;
}

void CQBBase::ApplyPendingCallbacks()
{
    std::lock_guard guard(m_callbacks->lock);
    CallbackRegistry& registry = *m_callbacks;
    if (registry.deliveries > 0)
        return;
    for (ICallback* callback : registry.pendingRemovals)
        registry.callbacks.remove(callback);
    registry.pendingRemovals.clear();
    for (ICallback* callback : registry.pendingAdds) {
        if (!registry.IsListed(callback))
            registry.callbacks.push_back(callback);
    }
    registry.pendingAdds.clear();
}

void CQBBase::Deliver(const std::function<void(ICallback&)>& call)
{
    CallbackRegistry& registry = *m_callbacks;
    std::vector<ICallback*> copy;
    {
        std::lock_guard guard(registry.lock);
        copy.assign(registry.callbacks.begin(), registry.callbacks.end());
        ++registry.deliveries;
    }
    const DWORD self = GetCurrentThreadId();
    struct DeliveryEnd {
        CQBBase& base;
        ~DeliveryEnd()
        {
            {
                std::lock_guard guard(base.m_callbacks->lock);
                --base.m_callbacks->deliveries;
            }
            base.ApplyPendingCallbacks();
        }
    } end{*this};
    for (ICallback* callback : copy) {
        {
            std::lock_guard guard(registry.lock);
            if (registry.pendingRemovals.count(callback) != 0 || !registry.IsListed(callback))
                continue;
            registry.calls.insert({callback, self});
        }
        struct CallEnd {
            CallbackRegistry& registry;
            ICallback* callback;
            DWORD self;
            ~CallEnd()
            {
                std::lock_guard guard(registry.lock);
                registry.calls.erase(registry.calls.find({callback, self}));
                registry.callEnded.notify_all();
            }
        } callEnd{registry, callback, self};
        // A listener that throws misses this notification; the others and
        // the operation that notified go on.
        try {
            call(*callback);
        } catch (const std::exception& e) {
            qb::ProcessLogger().Error(u"CQBBase: a listener failed: %hs", e.what());
        } catch (...) {
            qb::ProcessLogger().Error(u"CQBBase: a listener failed");
        }
    }
}

void CQBBase::OnBaseEvent(const char16_t* name, const char16_t* detail)
{
    Deliver([&](ICallback& callback) { callback.OnBaseEvent(name, detail); });
}

void CQBBase::FireBaseException(CTran* tran, DWORD commitFlags, const char16_t* message, DWORD severity)
{
    Deliver([&](ICallback& callback) { callback.OnBaseException(tran, commitFlags, message, severity); });
}

// ---- construction and closing ----

CQBBase::CQBBase()
    : m_fts(this), m_tasFts(this), m_attrTables(this), m_callbacks(std::make_unique<CallbackRegistry>())
{
    ClearWellKnownUids();
}

CQBBase::~CQBBase() = default;

void CQBBase::ClearWellKnownUids()
{
    std::fill(std::begin(m_dictionaryUids), std::end(m_dictionaryUids), 0u);
}

bool CQBBase::Close()
{
    if ((GetState() & BASE_STATE_OPEN) == 0 && (GetState() & BASE_STATE_NOTEDB_OPENING) == 0)
        return true;
    SetStateBits(BASE_STATE_CLOSING);
    if ((GetState() & BASE_STATE_NOTEDB_OPENING) == 0)
        Deliver([this](ICallback& callback) { callback.OnBaseClosing(this); });
    CWriteHold hold(*this);
    {
        CCriticalSectionLock guard(m_syncRequiredLock);
        m_vaidItemSyncRequired.Clear();
    }
    m_fts.Close();
    m_tasFts.Close();
    return CBase::Close();
}

// ---- the store's commit hooks ----

bool CQBBase::BeforeCommit(CTran* transaction, DWORD commitFlags)
{
    CTran& tran = *transaction;
    m_committedMaterialFiles.clear();
    // The clean-up rules and the thread step: their results stay their own.
    RunCleanupRules(tran, commitFlags);
    ThreadUnreadStep(tran);
    UpdateRemovalCounters(tran);
    RefineCreatedItemTypes(tran);
    if (!FixNoteAttributes(tran, commitFlags))
        return false;
    if ((commitFlags & QBBASE_COMMIT_NO_LIMIT_CHECK) == 0 && !CheckTranLimits(tran, commitFlags)) {
        CBaseLastError::SetError(BaseError::TRAN_LIMIT_CHECK_FAILED);
        return false;
    }
    if ((commitFlags & QBBASE_COMMIT_NO_QUOTA) == 0)
        UpdateQuotaOnCommit(tran);
    if ((commitFlags & QBBASE_COMMIT_NO_TAS_INDEX) == 0) {
        // A failing index keeps its last error; the reindex repairs it.
        CBaseLastErrorKeeper keep;
        try {
            FeedLegacyFullText(tran, commitFlags);
        } catch (const CDBException& e) {
            // The index misses these texts until the next re-index; the
            // commit goes on.
            qb::ProcessLogger().Error(u"CQBBase::FeedLegacyFullText: %s", e.GetText().GetString());
        }
        SyncNoteIndexes(tran);
    }
    // A failing table keeps its last error and misses the rest of this
    // commit; the items are committed all the same, and the table's row
    // check at the next open rebuilds it.
    m_attrTables.ForEach([&](CAttrTable& table) { table.PrepareCommit(tran, commitFlags); });
    if (!StoreResourceData(tran, commitFlags) || !CleanUpMaterials(tran, commitFlags))
        return false;
    m_quotaDeltaSumStale = true;
    return true;
}

bool CQBBase::AfterWrites(CTran* transaction, DWORD commitFlags)
{
    m_attrTables.ForEach([&](CAttrTable& table) { table.CompleteCommit(*transaction, commitFlags); });
    return true;
}

bool CQBBase::AfterCommit(CTran* transaction, DWORD commitFlags)
{
    RunResourceFileRemovals(transaction);
    DeleteCommittedMaterialFiles();
    Deliver([&](ICallback& callback) { callback.OnBaseTranCommitted(transaction, commitFlags); });
    return true;
}

bool CQBBase::IsSyncConflict(CTran*, CItem* ours, CItem* theirs)
{
    // Two transactions may change different attributes of the base item
    // (account settings, sync state) at the same time; any other item
    // changed by both is a conflict.
    if (!ours || !theirs || ours->GetUid() != GetBaseItemUid())
        return true;
    const auto changed = [](const CAttr& value) {
        return value.GetStatus() == asCreated || value.GetStatus() == asUpdated;
    };
    for (const auto& held : theirs->GetAttrs()) {
        CAttr& their = *held;
        const bool theirChange = changed(their) && their.GetSize() != 0;
        CAttr* our = ours->GetAttrs().FindByKey(their.GetAid(), their.GetAfl());
        if (!our) {
            if (their.GetStatus() != asCreated || their.GetType() == atLink)
                return true;
            auto copy = CreateAttr(their.GetAid(), their.GetAfl(), their.GetCsn(), their.GetData(), their.GetSize());
            CAttr* adopted = copy ? ours->AttachAttr(std::move(copy)) : nullptr;
            if (!adopted)
                return true;
            adopted->SetStatus(asLoaded);
            continue;
        }
        switch (our->GetStatus()) {
        case asUpdated:
            if (theirChange)
                return true;
            break;
        case asLoaded:
            if (!theirChange)
                break;
            if (their.GetStatus() != asUpdated || their.GetType() == atLink)
                return true;
            // Ours now reads their value as if from the store.
            if (!our->SetBytes(their.GetData(), their.GetSize()))
                return true;
            our->SetStatus(asLoaded);
            break;
        case asCreated:
            return true;
        default:
            break;
        }
    }
    return false;
}

// ---- small accessors ----

CString CQBBase::GetResourceMime(UINT uid)
{
    return GetText(uid, Aid(AttrDict::RESOURCE_DATA_TYPE));
}

CString CQBBase::GetNoteContentClass(UINT uid)
{
    return GetText(uid, Aid(AttrDict::CONTENT_CLASS));
}

CString CQBBase::GetNoteSource(UINT uid)
{
    return GetText(uid, Aid(AttrDict::SOURCE));
}

CString CQBBase::GetItemContentClass(const CItem* note) const
{
    return GetItemTextAttr(note, Aid(AttrDict::CONTENT_CLASS));
}

CString CQBBase::GetItemSource(const CItem* note) const
{
    return GetItemTextAttr(note, Aid(AttrDict::SOURCE));
}

bool CQBBase::IsNote(UINT uid)
{
    for (AttrDict list : {AttrDict::ACTIVE_NOTES, AttrDict::DELETED_NOTES, AttrDict::LINKED_NOTES,
                          AttrDict::DELETED_LINKED_NOTES, AttrDict::SHARED_NOTES}) {
        if (IsInList(uid, Aid(list)))
            return true;
    }
    return false;
}

CString CQBBase::GetItemLabel(UINT uid)
{
    return GetItemNameString(uid, false);
}

// ---- list membership and link reads ----

bool CQBBase::IsInList(UINT uid, UINT listAid)
{
    if (listAid == 0)
        return false;
    CBaseLastErrorKeeper keep;
    return HasLinkTo(uid, listAid, kMemberAfl, listAid);
}

bool CQBBase::GetForwardLinks(std::vector<UINT>& uids, UINT uid, UINT aid)
{
    CBase::GetLinks(uid, aid, kListAfl, uids);
    return !uids.empty();
}

UINT CQBBase::GetForwardLinkCount(UINT uid, UINT aid)
{
    return CBase::GetLinkCount(uid, aid, kListAfl);
}

namespace {

// The uids of the first stored link of (uid, aid) whose flags match `afl`
// with the kind bits ignored.
template <class Use>
bool ReadLinkAnyKind(CBase& base, CLock& lock, UINT uid, UINT aid, UINT afl, Use&& use)
{
    CSharedLockGuard hold(&lock);
    CSQLiteConnectionRef connection(base);
    auto statement = CAttrStatement::PrepareAll(connection, uid, aid);
    while (statement.Step()) {
        if ((statement.GetAfl() & ~kLinkKindBits) != (afl & ~kLinkKindBits))
            continue;
        const BYTE* data = nullptr;
        UINT size = 0;
        statement.GetDataColumn(data, size);
        use(data, size / static_cast<UINT>(sizeof(UINT)));
        return true;
    }
    return false;
}

}  // namespace

UINT CQBBase::GetFirstLink(UINT uid, UINT aid, UINT afl)
{
    UINT first = 0;
    ReadLinkAnyKind(*this, GetLock(), uid, aid, afl, [&](const BYTE* data, UINT count) {
        if (count > 0)
            std::memcpy(&first, data, sizeof first);
    });
    return first;
}

UINT CQBBase::GetLinkCount(UINT uid, UINT aid, UINT afl)
{
    UINT count = 0;
    ReadLinkAnyKind(*this, GetLock(), uid, aid, afl, [&](const BYTE*, UINT uids) { count = uids; });
    return count;
}
