// CTran: look-ups, creating and killing items, and links on both sides.

#include "qbclient/store/items/Tran.h"

#include "qbclient/store/items/Base.h"
#include "qbclient/store/items/BaseLastError.h"

#include "qbclient/core/threads/Lock.h"

#include "platform/Thread.h"

#include <algorithm>
#include <cassert>
#include <new>

namespace {

constexpr UINT kDefaultUidBlockSize = 100;

CLinkAttr* AsLink(CAttr* value)
{
    return value && value->GetType() == atLink ? static_cast<CLinkAttr*>(value) : nullptr;
}

// A link value whose targets could be read: a lazy value whose read fails
// is no empty link, and nothing may be written from it.
CLinkAttr* ReadLink(CAttr* value)
{
    CLinkAttr* link = AsLink(value);
    return link && link->EnsureLoaded() ? link : nullptr;
}

std::vector<UINT> LinkTargets(CLinkAttr& link)
{
    std::vector<UINT> uids;
    const UINT count = link.GetCount();
    uids.reserve(count);
    for (UINT position = 0; position < count; ++position)
        uids.push_back(link.GetUidAt(position));
    return uids;
}

bool Fail(DWORD code)
{
    CBaseLastError::SetError(code);
    return false;
}

}  // namespace

// ---- life ----

CTran::CTran(CBase* store, const char16_t* name, ITranCallback* callback)
    : m_store(store),
      m_name(name ? name : u""),
      m_loaded(store),
      m_killed(store),
      m_callback(callback ? callback : store->GetDefaultTranCallback())
{
    store->AddTran(this);
}

CTran::~CTran()
{
    m_store->RemoveTran(this);
    Reset();
}

void CTran::Reset()
{
    m_loaded.DeleteAll();
    m_killed.DeleteAll();
    m_absentGuids.clear();
    m_syncError = false;
    m_cancelled = false;
    m_hookResult = false;
    m_force = false;
    m_attrTablesChanged = false;
    m_savedCount = 0;
    m_killedCount = 0;
    m_uidBlockSize = 0;
    m_nextUid = 0;
    m_lastUid = 0;
    m_csn = 0;
}

void CTran::CheckLockHeld() const
{
    QB_ASSERT_OWNER_THREAD(m_affinity);
    assert(m_store->GetLock().IsHeld(GetCurrentThreadId()) &&
           "a transaction is used only while its thread holds the store's lock");
}

// ---- look-ups ----

CItem* CTran::AdoptLoaded(std::unique_ptr<CItem> item)
{
    if (!item)
        return nullptr;  // the store's error stays
    CItem* adopted = m_loaded.Insert(std::move(item));
    if (!adopted)
        CBaseLastError::SetError(BaseError::INVALID_ITEM_DATA);
    return adopted;
}

CItem* CTran::GetItem(UINT uid)
{
    CheckLockHeld();
    if (CItem* loaded = m_loaded.FindByUid(uid))
        return loaded;
    if (m_killed.FindByUid(uid)) {
        CBaseLastError::SetError(BaseError::ITEM_DELETED);
        return nullptr;
    }
    return AdoptLoaded(LoadItem(m_store, uid, false));
}

CItem* CTran::GetItemByGuid(const GUID& guid)
{
    CheckLockHeld();
    if (CItem* loaded = m_loaded.FindByGuid(guid))
        return loaded;
    if (m_killed.FindByGuid(guid)) {
        CBaseLastError::SetError(BaseError::ITEM_DELETED);
        return nullptr;
    }
    if (m_absentGuids.count(guid) != 0) {
        CBaseLastError::SetError(BaseError::ITEM_NOT_FOUND);
        return nullptr;
    }
    std::unique_ptr<CItem> stored = LoadItemByGuid(m_store, guid, false);
    if (!stored && CBaseLastError::GetError() == BaseError::ITEM_NOT_FOUND)
        m_absentGuids.insert(guid);
    return AdoptLoaded(std::move(stored));
}

CItem* CTran::FindLoadedItem(UINT uid) const
{
    CheckLockHeld();
    if (CItem* loaded = m_loaded.FindByUid(uid))
        return loaded;
    CBaseLastError::SetError(m_killed.FindByUid(uid) ? BaseError::ITEM_DELETED : BaseError::ITEM_NOT_FOUND);
    return nullptr;
}

// ---- creating and killing ----

bool CTran::ReserveUid(UINT& uid)
{
    if (m_nextUid == 0 || m_nextUid > m_lastUid) {
        const UINT count = m_uidBlockSize != 0 ? m_uidBlockSize : kDefaultUidBlockSize;
        UINT first = 0;
        if (!m_store->AllocUids(first, count))
            return false;
        m_nextUid = first;
        m_lastUid = first + count - 1;
    }
    uid = m_nextUid++;
    return true;
}

CItem* CTran::CreateItem(const GUID& guid, UINT type)
{
    CheckLockHeld();
    if (guid != GUID_NULL) {
        const bool loadedHasIt = m_loaded.HasOtherWithGuid(guid, nullptr);
        const bool killedHere = m_killed.HasOtherWithGuid(guid, nullptr);
        const bool knownAbsent = m_absentGuids.count(guid) != 0;
        if (loadedHasIt || (!killedHere && !knownAbsent && m_store->HasItemWithGuid(guid))) {
            CBaseLastError::SetError(BaseError::ITEM_ALREADY_EXISTS);
            return nullptr;
        }
    }
    UINT uid = 0;
    if (!ReserveUid(uid))
        return nullptr;
    auto item = std::unique_ptr<CItem>(new (std::nothrow) CItem(m_store, guid, uid, type));
    if (!item) {
        CBaseLastError::SetError(BaseError::NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    CItem* created = m_loaded.Insert(std::move(item));
    if (created) {
        created->SetState(CItem::stateCreated);
        m_absentGuids.erase(guid);
    }
    return created;
}

bool CTran::KillItem(CItem* item)
{
    CheckLockHeld();
    if (m_loaded.Contains(item)) {
        if (item->GetState() == CItem::stateStale)
            return Fail(BaseError::ITEM_DATA_CHANGED);
        RemoveAllAttrs(item);
        std::unique_ptr<CItem> taken = m_loaded.Remove(item);
        if (taken->GetState() == CItem::stateCreated)
            return true;  // never stored: nothing to kill in the store
        taken->SetState(CItem::stateKilled);
        return m_killed.Insert(std::move(taken)) != nullptr;
    }
    if (m_killed.Contains(item))
        return true;
    return Fail(BaseError::ITEM_NOT_FOUND);
}

bool CTran::KillUnloaded(UINT uid)
{
    std::unique_ptr<CItem> loaded = LoadItem(m_store, uid, false);
    if (!loaded)
        return false;
    CItem* item = m_killed.Insert(std::move(loaded));
    if (!item)
        return false;
    RemoveAllAttrs(item);
    item->SetState(CItem::stateKilled);
    return true;
}

bool CTran::KillItemByUid(UINT uid)
{
    CheckLockHeld();
    if (CItem* loaded = m_loaded.FindByUid(uid))
        return KillItem(loaded);
    if (m_killed.FindByUid(uid))
        return true;
    return KillUnloaded(uid);
}

bool CTran::RemoveAllAttrs(CItem* item)
{
    CheckLockHeld();
    if (item->GetState() == CItem::stateStale)
        return Fail(BaseError::ITEM_DATA_CHANGED);
    while (!item->GetAttrs().IsEmpty()) {
        CAttr* value = item->GetAttrs().GetAt(item->GetAttrs().GetCount() - 1);
        const UINT aid = value->GetAid();
        const UINT afl = value->GetAfl();
        if (value->GetType() == atLink && !RemoveReciprocals(item, value, false))
            return false;  // targets that are gone are skipped; an unreadable value stops
        // A link of the item to itself may have taken the value already.
        if (CAttr* still = item->GetAttrs().FindByKey(aid, afl); still == value)
            item->RemoveAttrObj(value);
    }
    return true;
}

// ---- links ----

bool CTran::IsLinkAfl(UINT afl) const
{
    return AttrTypeOf(afl) == atLink;
}

bool CTran::CheckAddLink(CItem* item, UINT afl)
{
    CheckLockHeld();
    if (!IsLinkAfl(afl) || (afl & (FLINK | BLINK)) == 0)
        return Fail(BaseError::INVALID_PARAM);
    if (item->GetState() == CItem::stateStale)
        return Fail(BaseError::ITEM_DATA_CHANGED);
    return true;
}

CLinkAttr* CTran::FindOrAttachLink(CItem* item, UINT aid, UINT afl, bool& attached)
{
    attached = false;
    if (CLinkAttr* found = AsLink(item->GetAttrs().FindByKey(aid, afl)))
        return found->EnsureLoaded() ? found : nullptr;
    if (item->GetAttrs().FindLink(aid, afl)) {
        CBaseLastError::SetError(BaseError::ATTR_ALREADY_EXISTS);
        return nullptr;
    }
    auto value = std::unique_ptr<CLinkAttr>(new (std::nothrow) CLinkAttr(aid, afl, 0));
    if (!value) {
        CBaseLastError::SetError(BaseError::NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    attached = true;
    return static_cast<CLinkAttr*>(item->AttachAttr(std::move(value)));
}

void CTran::DropIfEmpty(CItem* item, CLinkAttr* value, bool attached)
{
    if (!value || !value->IsEmpty())
        return;
    if (attached)
        item->DiscardAttr(value);
    else
        item->RemoveAttrObj(value);
}

CLinkAttr* CTran::AddLink(CItem* item, UINT aid, UINT afl, UINT target, bool reciprocal)
{
    if (!CheckAddLink(item, afl))
        return nullptr;
    CItem* targetItem = GetItem(target);
    if (!targetItem) {
        CBaseLastError::SetError(BaseError::LINK_ITEM_NOT_FOUND);
        return nullptr;
    }
    bool attached = false;
    CLinkAttr* value = FindOrAttachLink(item, aid, afl, attached);
    if (!value)
        return nullptr;
    if (value->HasUid(target))
        return value;
    if (!value->IsEmpty() && (afl & MULTI) == 0) {
        CBaseLastError::SetError(BaseError::INVALID_LINK_REL_TYPE);
        return nullptr;
    }
    if (reciprocal && !AddLink(targetItem, aid, ReciprocalAfl(afl), item->GetUid(), false)) {
        CBaseLastErrorKeeper keep;
        DropIfEmpty(item, value, attached);
        return nullptr;
    }
    if (!value->AddUid(target))
        return nullptr;
    item->MarkChanged();
    return value;
}

CLinkAttr* CTran::AddLinks(CItem* item, UINT aid, UINT afl, const UINT* targets, UINT count)
{
    if (count == 0)
        return nullptr;
    if (count == 1)
        return AddLink(item, aid, afl, targets[0], true);
    if (!CheckAddLink(item, afl))
        return nullptr;
    bool attached = false;
    CLinkAttr* value = FindOrAttachLink(item, aid, afl, attached);
    if (!value)
        return nullptr;
    auto abort = [&]() -> CLinkAttr* {
        CBaseLastErrorKeeper keep;
        DropIfEmpty(item, value, attached);
        return nullptr;
    };

    // The new targets, each once, in the given order; all must be usable.
    std::vector<CItem*> added;
    for (UINT position = 0; position < count; ++position) {
        const UINT target = targets[position];
        if (value->HasUid(target) ||
            std::any_of(added.begin(), added.end(), [target](CItem* t) { return t->GetUid() == target; }))
            continue;
        CItem* targetItem = GetItem(target);
        if (!targetItem) {
            CBaseLastError::SetError(BaseError::LINK_ITEM_NOT_FOUND);
            return abort();
        }
        if (targetItem->GetState() == CItem::stateStale) {
            CBaseLastError::SetError(BaseError::ITEM_DATA_CHANGED);
            return abort();
        }
        added.push_back(targetItem);
    }
    if (value->GetCount() + added.size() >= 2 && (afl & MULTI) == 0) {
        CBaseLastError::SetError(BaseError::INVALID_LINK_REL_TYPE);
        return abort();
    }
    const UINT reciprocalAfl = ReciprocalAfl(afl);
    for (size_t done = 0; done < added.size(); ++done) {
        CItem* targetItem = added[done];
        if (value->AddUid(targetItem->GetUid()) &&
            AddLink(targetItem, aid, reciprocalAfl, item->GetUid(), false))
            continue;
        // Undo this target and every one linked before it.
        CBaseLastErrorKeeper keep;
        value->RemoveUid(targetItem->GetUid());
        for (size_t undo = 0; undo < done; ++undo) {
            RemoveReciprocalUid(added[undo], aid, reciprocalAfl, item->GetUid(), true);
            value->RemoveUid(added[undo]->GetUid());
        }
        return abort();
    }
    if (!added.empty())
        item->MarkChanged();
    return value;
}

CLinkAttr* CTran::AddLinkAttr(CItem* item, CAttr* linkValue)
{
    CLinkAttr* link = AsLink(linkValue);
    if (!link) {
        CBaseLastError::SetError(BaseError::INVALID_PARAM);
        return nullptr;
    }
    if (!link->EnsureLoaded())
        return nullptr;
    const std::vector<UINT> targets = LinkTargets(*link);
    if (targets.empty())
        return nullptr;
    if (targets.size() == 1)
        return AddLink(item, link->GetAid(), link->GetAfl(), targets[0], true);
    return AddLinks(item, link->GetAid(), link->GetAfl(), targets.data(), static_cast<UINT>(targets.size()));
}

bool CTran::SetLinks(CItem* item, UINT aid, UINT afl, const UINT* targets, UINT count)
{
    if (!CheckAddLink(item, afl))
        return false;
    std::vector<UINT> current;
    if (CAttr* held = item->GetAttrs().FindLink(aid, afl); held && !ReadLink(held))
        return false;
    item->GetLinks(aid, afl, current);
    std::vector<UINT> wanted(targets, targets + count);
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());

    std::vector<UINT> toRemove;
    std::vector<UINT> toAdd;
    std::set_difference(current.begin(), current.end(), wanted.begin(), wanted.end(), std::back_inserter(toRemove));
    std::set_difference(wanted.begin(), wanted.end(), current.begin(), current.end(), std::back_inserter(toAdd));

    if (!toRemove.empty() &&
        !RemoveLinkTargets(item, aid, afl, toRemove.data(), static_cast<UINT>(toRemove.size()), !toAdd.empty()))
        return false;
    if (!toAdd.empty())
        return AddLinks(item, aid, afl, toAdd.data(), static_cast<UINT>(toAdd.size())) != nullptr;
    return true;
}

bool CTran::RemoveLinkTarget(CItem* item, UINT aid, UINT afl, UINT target, bool keepEmpty)
{
    CheckLockHeld();
    if (!IsLinkAfl(afl))
        return Fail(BaseError::INVALID_PARAM);
    if (item->GetState() == CItem::stateStale)
        return Fail(BaseError::ITEM_DATA_CHANGED);
    CLinkAttr* value = AsLink(item->GetAttrs().FindByKey(aid, afl));
    if (!value)
        return Fail(BaseError::LINK_ATTR_NOT_FOUND);
    if (!value->EnsureLoaded())
        return false;
    if (!value->HasUid(target))
        return Fail(BaseError::LINK_NOT_FOUND);
    CItem* targetItem = GetItem(target);
    if (!targetItem)
        return Fail(BaseError::LINK_ITEM_NOT_FOUND);
    value->RemoveUid(target);
    RemoveReciprocalUid(targetItem, aid, ReciprocalAfl(afl), item->GetUid(), true);
    if (value->IsEmpty() && !keepEmpty)
        item->RemoveAttrObj(value);
    item->MarkChanged();
    return true;
}

bool CTran::RemoveLinkTargets(CItem* item, UINT aid, UINT afl, const UINT* targets, UINT count, bool keepEmpty)
{
    CheckLockHeld();
    if (!IsLinkAfl(afl))
        return Fail(BaseError::INVALID_PARAM);
    if (item->GetState() == CItem::stateStale)
        return Fail(BaseError::ITEM_DATA_CHANGED);
    CLinkAttr* value = AsLink(item->GetAttrs().FindByKey(aid, afl));
    if (!value)
        return Fail(BaseError::LINK_ATTR_NOT_FOUND);
    if (!value->EnsureLoaded())
        return false;
    std::vector<CItem*> found;
    for (UINT position = 0; position < count; ++position) {
        if (!value->HasUid(targets[position])) {
            CBaseLastError::SetError(BaseError::LINK_NOT_FOUND);
            continue;
        }
        CItem* targetItem = GetItem(targets[position]);
        if (!targetItem)
            return Fail(BaseError::LINK_ITEM_NOT_FOUND);
        if (std::find(found.begin(), found.end(), targetItem) == found.end())
            found.push_back(targetItem);
    }
    const UINT reciprocalAfl = ReciprocalAfl(afl);
    for (CItem* targetItem : found) {
        value->RemoveUid(targetItem->GetUid());
        RemoveReciprocalUid(targetItem, aid, reciprocalAfl, item->GetUid(), true);
    }
    if (!found.empty()) {
        if (value->IsEmpty() && !keepEmpty)
            item->RemoveAttrObj(value);
        item->MarkChanged();
    }
    return true;
}

bool CTran::RemoveLink(CItem* item, UINT aid, UINT afl, bool strict)
{
    CheckLockHeld();
    if (item->GetState() == CItem::stateStale)
        return Fail(BaseError::ITEM_DATA_CHANGED);
    CAttr* value = item->GetAttrs().FindByKey(aid, afl);
    return value && RemoveAttrValue(item, value, strict);
}

bool CTran::RemoveAttrValue(CItem* item, CAttr* value, bool strict)
{
    CheckLockHeld();
    if (item->GetState() == CItem::stateStale)
        return Fail(BaseError::ITEM_DATA_CHANGED);
    if (!value || item->GetAttrs().FindByKey(value->GetAid(), value->GetAfl()) != value)
        return Fail(BaseError::ATTR_NOT_FOUND);
    if (value->GetType() == atLink && !RemoveReciprocals(item, value, strict))
        return false;
    return item->RemoveAttrObj(value);
}

bool CTran::RemoveReciprocalUid(CItem* target, UINT aid, UINT afl, UINT uid, bool strict)
{
    CLinkAttr* value = AsLink(target->GetAttrs().FindByKey(aid, afl));
    if (!value) {
        CBaseLastError::SetError(BaseError::LINK_ATTR_NOT_FOUND);
        return !strict;
    }
    if (!value->EnsureLoaded())
        return false;  // the other side could not be read: nothing is written from it
    if (!value->RemoveUid(uid))
        return !strict;  // LINK_NOT_FOUND
    if (value->IsEmpty())
        target->RemoveAttrObj(value);
    target->MarkChanged();
    return true;
}

bool CTran::RemoveReciprocals(CItem* item, CAttr* linkValue, bool strict)
{
    CLinkAttr* link = AsLink(linkValue);
    if (!link)
        return Fail(BaseError::INVALID_PARAM);
    if (!link->EnsureLoaded())
        return false;
    std::vector<CItem*> targets;
    for (UINT target : LinkTargets(*link)) {
        CItem* targetItem = GetItem(target);
        if (!targetItem) {
            CBaseLastError::SetError(BaseError::LINK_ITEM_NOT_FOUND);
            if (strict)
                return false;
            continue;
        }
        targets.push_back(targetItem);
    }
    const UINT reciprocalAfl = ReciprocalAfl(link->GetAfl());
    for (CItem* targetItem : targets)
        RemoveReciprocalUid(targetItem, link->GetAid(), reciprocalAfl, item->GetUid(), strict);
    return true;
}

bool CTran::ValidateLinks(CItem* item)
{
    CheckLockHeld();
    // Copies of the links first: loading targets must not move the list.
    struct LinkInfo {
        UINT aid;
        UINT afl;
        std::vector<UINT> targets;
    };
    std::vector<LinkInfo> links;
    for (const auto& value : item->GetAttrs()) {
        if (CLinkAttr* link = AsLink(value.get())) {
            if (!link->EnsureLoaded())
                return false;
            links.push_back({link->GetAid(), link->GetAfl(), LinkTargets(*link)});
        }
    }
    for (const LinkInfo& link : links) {
        if (link.targets.empty())
            return false;
        if (link.targets.size() > 1 && (link.afl & (MULTI | REVMULTI)) == 0)
            return false;
        for (UINT target : link.targets) {
            CItem* targetItem = GetItem(target);
            if (!targetItem) {
                CBaseLastError::SetError(BaseError::LINK_ITEM_NOT_FOUND);
                return false;
            }
            CLinkAttr* back = AsLink(targetItem->GetAttrs().FindByKey(link.aid, ReciprocalAfl(link.afl)));
            if (!back || !back->HasUid(item->GetUid()))
                return false;
        }
    }
    return true;
}

// ---- other operations ----

bool CTran::ChangeItemGuid(CItem* item, const GUID& guid)
{
    CheckLockHeld();
    if (item->GetGuid() == guid)
        return false;
    CItemMap* holder = m_loaded.Contains(item) ? &m_loaded : m_killed.Contains(item) ? &m_killed : nullptr;
    if (holder && guid != GUID_NULL && holder->HasOtherWithGuid(guid, item))
        return Fail(BaseError::DUPLICATE_ITEM_NAME);
    if (!holder) {
        item->SetGuid(guid);
        return true;
    }
    std::unique_ptr<CItem> taken = holder->Remove(item);
    taken->SetGuid(guid);
    holder->Insert(std::move(taken));  // cannot fail: uid and GUID are free
    return true;
}

bool CTran::GetKilledUids(std::vector<UINT>& uids) const
{
    uids.reserve(uids.size() + m_killed.GetCount());
    for (const auto& entry : m_killed.Items())
        uids.push_back(entry.first);
    return !uids.empty();
}

UINT CTran::GetMemorySize() const
{
    UINT size = 0;
    for (const CItemMap* map : {&m_loaded, &m_killed}) {
        for (const auto& entry : map->Items())
            size += entry.second->GetSize();
    }
    return size;
}
