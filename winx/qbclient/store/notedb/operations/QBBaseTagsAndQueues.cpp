// CQBBase: links in groups, the tags of notes with their three assignment
// kinds, the reindex queues and the small operations that drop attributes
// or bookkeeping values.

#include "qbclient/store/notedb/QBBase.h"

#include "qbclient/store/items/BaseLastError.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/tables/ItemAttrAccessors.h"

#include "qbclient/core/threads/Lock.h"

#include <set>

namespace {

constexpr UINT kManyAfl = 0x50;
constexpr UINT kMemberAfl = 0xA0;
constexpr UINT kNoteTagAfl = 0xD0;
constexpr UINT kTagNoteAfl = 0xE0;
constexpr UINT kQueueAfl = 0x1050;        // local-only: never a change to sync
constexpr UINT kQueuedAfl = 0x10A0;
constexpr DWORD kQueueCommitFlags = 0x41;  // no csn, no commit hooks
constexpr UINT kAccessibleNotebooksReset = 0x100;

constexpr UINT KindAfl(UINT kind, UINT side)
{
    return (kind << 16) | side;
}

}  // namespace

// ---- links in groups ----

bool CQBBase::AddLinksToItem(CTran& tran, CItem& item, UINT aid, UINT afl, const std::vector<UINT>& uids)
{
    return uids.empty() || tran.AddLinks(&item, aid, afl, uids.data(), static_cast<UINT>(uids.size())) != nullptr;
}

bool CQBBase::RemoveLinksFromItem(CTran& tran, CItem& item, UINT aid, UINT afl, const std::vector<UINT>& uids)
{
    return uids.empty() || tran.RemoveLinkTargets(&item, aid, afl, uids.data(), static_cast<UINT>(uids.size()));
}

bool CQBBase::RemoveAllLinksOfItem(CTran& tran, CItem& item, UINT aid, UINT afl)
{
    std::vector<UINT> uids;
    return item.GetLinks(aid, afl, uids) && RemoveLinksFromItem(tran, item, aid, afl, uids);
}

bool CQBBase::RemoveAllLinks(CTran& tran, UINT uid, UINT aid, UINT afl)
{
    CSharedLockGuard hold(&GetLock());
    CItem* item = LoadInTran(tran, uid);
    return item && RemoveAllLinksOfItem(tran, *item, aid, afl);
}

bool CQBBase::RemoveAllLinksNow(UINT uid, UINT aid, UINT afl)
{
    return InOwnTran([&](CTran& tran) { return RemoveAllLinks(tran, uid, aid, afl); });
}

// ---- tags ----

UINT CQBBase::CreateTag(CTran& tran, const char16_t* name)
{
    CItem* tag = CreateTagItem(tran, name);
    return tag ? tag->GetUid() : 0;
}

bool CQBBase::AddTagsToLoadedNote(CTran& tran, CItem& note, const std::vector<UINT>& tags, UINT kind)
{
    if (ItemIsDeletedNote(&note) || ItemIsDeletedLinkedNote(&note) || ItemIsSharedNote(&note))
        return false;
    const UINT category = Aid(AttrDict::CATEGORY);
    if (!AddLinksToItem(tran, note, category, KindAfl(kind, kNoteTagAfl), tags))
        return false;
    if (kind != 1)
        return true;
    // Kind 2 overrides kind 1.
    std::vector<UINT> overriding;
    if (!note.GetLinks(category, KindAfl(2, kNoteTagAfl), overriding))
        return true;
    return RemoveLinksFromItem(tran, note, category, KindAfl(1, kNoteTagAfl), overriding);
}

bool CQBBase::AddTagsToNote(CTran& tran, UINT note, const std::vector<UINT>& tags, UINT kind)
{
    CSharedLockGuard hold(&GetLock());
    CItem* item = LoadInTran(tran, note);
    return item && AddTagsToLoadedNote(tran, *item, tags, kind);
}

bool CQBBase::AddTagsToNoteNow(UINT note, const std::vector<UINT>& tags, UINT kind)
{
    return InOwnTran([&](CTran& tran) { return AddTagsToNote(tran, note, tags, kind); });
}

bool CQBBase::AddTagToNotes(CTran& tran, UINT tag, const std::vector<UINT>& notes, UINT kind)
{
    CSharedLockGuard hold(&GetLock());
    CItem* item = LoadInTran(tran, tag);
    const UINT category = Aid(AttrDict::CATEGORY);
    if (!item || !AddLinksToItem(tran, *item, category, KindAfl(kind, kTagNoteAfl), notes))
        return false;
    std::vector<UINT> overriding;
    if (kind != 1 || !item->GetLinks(category, KindAfl(2, kTagNoteAfl), overriding))
        return true;
    return RemoveLinksFromItem(tran, *item, category, KindAfl(1, kTagNoteAfl), overriding);
}

bool CQBBase::AddTagToNotesNow(UINT tag, const std::vector<UINT>& notes, UINT kind)
{
    return InOwnTran([&](CTran& tran) { return AddTagToNotes(tran, tag, notes, kind); });
}

bool CQBBase::RemoveTagsFromLoadedNote(CTran& tran, CItem& note, const std::vector<UINT>& tags, UINT kind)
{
    return RemoveLinksFromItem(tran, note, Aid(AttrDict::CATEGORY), KindAfl(kind, kNoteTagAfl), tags);
}

bool CQBBase::RemoveTagsFromNote(CTran& tran, UINT note, const std::vector<UINT>& tags, UINT kind)
{
    CSharedLockGuard hold(&GetLock());
    CItem* item = LoadInTran(tran, note);
    return item && RemoveTagsFromLoadedNote(tran, *item, tags, kind);
}

bool CQBBase::RemoveTagFromNotes(CTran& tran, CItem& tag, const std::vector<UINT>& notes, UINT kind)
{
    return RemoveLinksFromItem(tran, tag, Aid(AttrDict::CATEGORY), KindAfl(kind, kTagNoteAfl), notes);
}

bool CQBBase::RemoveTagFromNotesNow(UINT tag, const std::vector<UINT>& notes, UINT kind)
{
    return InOwnTran([&](CTran& tran) {
        CItem* item = LoadInTran(tran, tag);
        return item && RemoveTagFromNotes(tran, *item, notes, kind);
    });
}

bool CQBBase::UntagNote(CTran& tran, UINT note)
{
    CSharedLockGuard hold(&GetLock());
    CItem* item = LoadInTran(tran, note);
    if (!item)
        return false;
    CBaseLastErrorKeeper keep;
    RemoveAllLinksOfItem(tran, *item, Aid(AttrDict::CATEGORY), kNoteTagAfl);
    RemoveAllLinksOfItem(tran, *item, Aid(AttrDict::CATEGORYOLD), kNoteTagAfl);
    return true;
}

bool CQBBase::IsTagUnder(UINT tag, UINT ancestor)
{
    // A stored chain that comes back to a tag already seen ends the walk.
    std::set<UINT> seen;
    for (UINT current = tag; current != 0 && seen.insert(current).second; current = GetTagParent(current)) {
        if (current == ancestor)
            return true;
    }
    return false;
}

// ---- resource and sharing links ----

bool CQBBase::RemoveResourceFromLoadedNote(CTran& tran, CItem& note, UINT resource)
{
    return RemoveLinksFromItem(tran, note, Aid(AttrDict::RESOURCE), kManyAfl, {resource});
}

bool CQBBase::RemoveResourceFromNote(CTran& tran, UINT note, UINT resource)
{
    CSharedLockGuard hold(&GetLock());
    CItem* item = LoadInTran(tran, note);
    return item && RemoveResourceFromLoadedNote(tran, *item, resource);
}

bool CQBBase::RemoveAllResourceLinks(CTran& tran, CItem& note)
{
    return tran.RemoveLink(&note, Aid(AttrDict::RESOURCE), kManyAfl);
}

bool CQBBase::RemoveSharedNotebookLinks(CTran& tran, CItem& item, const std::vector<UINT>& uids)
{
    return RemoveLinksFromItem(tran, item, Aid(AttrDict::SHAREDNOTEBOOK), kManyAfl, uids);
}

// ---- the reindex queues ----

bool CQBBase::QueueItems(AttrDict queue, const std::vector<UINT>& uids)
{
    if (uids.empty())
        return false;
    CSharedLockGuard hold(&GetLock());
    CTran tran(this);
    CItem* list = LoadWellKnownItem(tran, queue);
    return list && AddLinksToItem(tran, *list, Aid(queue), kQueueAfl, uids) && tran.Commit(kQueueCommitFlags);
}

bool CQBBase::QueueForReindex(const std::vector<UINT>& uids)
{
    return QueueItems(AttrDict::REINDEXQUEUE, uids);
}

bool CQBBase::QueueForTasReindex(const std::vector<UINT>& uids)
{
    return QueueItems(AttrDict::TASREINDEXQUEUE, uids);
}

bool CQBBase::DequeueReindex(UINT uid)
{
    CSharedLockGuard hold(&GetLock());
    CTran tran(this);
    CItem* item = tran.GetItem(uid);
    const UINT queue = Aid(AttrDict::REINDEXQUEUE);
    if (!item || !item->HasLink(queue, kQueuedAfl, queue))
        return false;
    return tran.RemoveLinkTarget(item, queue, kQueuedAfl, queue) && tran.Commit(kQueueCommitFlags);
}

bool CQBBase::DequeueTasReindex(const std::vector<UINT>& uids)
{
    CSharedLockGuard hold(&GetLock());
    CTran tran(this);
    const UINT queue = Aid(AttrDict::TASREINDEXQUEUE);
    CBaseLastErrorKeeper keep;
    for (const UINT uid : uids) {
        CItem* item = tran.GetItem(uid);
        if (item && item->HasLink(queue, kQueuedAfl, queue))
            tran.RemoveLinkTarget(item, queue, kQueuedAfl, queue);
    }
    return tran.Commit(kQueueCommitFlags);
}

// ---- attribute clean-up ----

bool CQBBase::DeleteAttrsOf(CTran& tran, UINT uid, UINT aid)
{
    CSharedLockGuard hold(&GetLock());
    CItem* item = LoadInTran(tran, uid);
    return item && item->DeleteAttrs(aid);
}

bool CQBBase::RemoveTypedAttr(CTran& tran, UINT uid, UINT aid, UINT afl)
{
    CSharedLockGuard hold(&GetLock());
    CItem* item = LoadInTran(tran, uid);
    return item && item->GetAttrs().Contains(aid, afl) && item->RemoveAttr(aid, afl);
}

bool CQBBase::RemoveLongAttr(CTran& tran, UINT uid, UINT aid, UINT index)
{
    return RemoveTypedAttr(tran, uid, aid, TypedAttrAfl(index, atLong));
}

bool CQBBase::RemoveUIntAttr(CTran& tran, UINT uid, UINT aid, UINT index)
{
    return RemoveTypedAttr(tran, uid, aid, TypedAttrAfl(index, atUInt));
}

bool CQBBase::RemoveTextAttrNow(UINT uid, UINT aid, UINT index)
{
    return InOwnTran([&](CTran& tran) { return RemoveTypedAttr(tran, uid, aid, TypedAttrAfl(index, atText)); });
}

bool CQBBase::RemoveAttrWithLinks(CTran& tran, UINT uid, UINT aid, UINT afl)
{
    CSharedLockGuard hold(&GetLock());
    CItem* item = LoadInTran(tran, uid);
    if (!item)
        return false;
    if (!item->GetAttrs().Contains(aid, afl))
        return true;
    return AttrTypeOf(afl) == atLink ? tran.RemoveLink(item, aid, afl) : item->RemoveAttr(aid, afl);
}

bool CQBBase::ClearAppData(CTran&, CItem& item)
{
    item.DeleteAttrs(Aid(AttrDict::APPDATA_KEY));
    item.DeleteAttrs(Aid(AttrDict::APPDATA_VALUE));
    return true;
}

bool CQBBase::ClearShortcuts(CTran& tran)
{
    CSharedLockGuard hold(&GetLock());
    CItem* list = LoadInTran(tran, Aid(AttrDict::SHORTCUT_ITEMS));
    if (!list)
        return false;
    const UINT shortcut = Aid(AttrDict::SHORTCUT_ITEM);
    std::vector<UINT> afls;
    for (const auto& value : list->GetAttrs()) {
        if (value->GetAid() == shortcut && value->GetType() == atLink && (value->GetAfl() & FLINK) != 0)
            afls.push_back(value->GetAfl());
    }
    CBaseLastErrorKeeper keep;
    for (const UINT afl : afls)
        tran.RemoveLink(list, shortcut, afl);
    return true;
}

bool CQBBase::ClearBaseValue(AttrDict attribute)
{
    return InOwnTran([&](CTran& tran) {
        CItem* base = LoadBaseItem(tran);
        if (!base)
            return false;
        base->DeleteAttrs(Aid(attribute));
        return true;
    });
}

bool CQBBase::ClearSyncState()
{
    return ClearBaseValue(AttrDict::SYNC_STATE);
}

bool CQBBase::ClearBusinessSyncState()
{
    return ClearBaseValue(AttrDict::BUSINESS_SYNCSTATE);
}

bool CQBBase::ClearSyncErrorInfo(UINT uid)
{
    CSharedLockGuard hold(&GetLock());
    CTran tran(this);
    CItem* item = tran.GetItem(uid);
    return item && item->DeleteAttrs(Aid(AttrDict::SYNC_ERRORINFO)) && tran.Commit();
}

bool CQBBase::ResetAccessibleNotebooksOnce(CTran& tran)
{
    CSharedLockGuard hold(&GetLock());
    CItem* base = LoadBaseItem(tran);
    const UINT localFlags = Aid(AttrDict::LOCAL_FLAGS);
    CAttr* flags = base && base->GetAttrs().Contains(localFlags, FlagsAfl(localFlags, 0))
                       ? base->GetAttrs().FindByKey(localFlags, FlagsAfl(localFlags, 0))
                       : nullptr;
    if (!base || (flags && flags->EnsureLoaded() && flags->GetSize() == sizeof(UINT) &&
                  (flags->GetUInt() & kAccessibleNotebooksReset) != 0))
        return false;
    std::vector<UINT> notebooks;
    GetListMembersInTran(tran, notebooks, Aid(AttrDict::ACCESSIBLE_NOTEBOOKS));
    DeleteItems(tran, notebooks, nullptr);
    base->SetDateAttr(Aid(AttrDict::ABN_LASTTIME), 0.0);
    ModifyItemFlags(base, Aid(AttrDict::LOCAL_FLAGS), 0, kAccessibleNotebooksReset);
    return true;
}
