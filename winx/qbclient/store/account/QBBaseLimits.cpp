// CQBBase: the account's limits as stored on the base item and on linked
// notebooks, each with its default, and the maximum note and resource
// sizes that apply to an item.

#include "qbclient/store/notedb/QBBase.h"

#include "qbclient/store/account/DefaultLimits.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/tables/ItemAttrAccessors.h"

#include <cstdint>

namespace {


// A stored 64-bit size as a 32-bit one: larger sizes are the largest.
UINT SizeOrDefault(LONGLONG size, UINT fallback)
{
    if (size == 0)
        return fallback;
    if (size > static_cast<LONGLONG>(UINT32_MAX))
        return UINT32_MAX;
    return static_cast<UINT>(size);
}

// The attributes that give one kind of maximum size.
struct SizeLimit {
    AttrDict account;
    AttrDict business;
    AttrDict owner;
    UINT topDefault;
    UINT otherDefault;
};

constexpr SizeLimit kNoteSizeLimit{AttrDict::NOTESIZEMAX, AttrDict::LEGACYBUSINESS_NOTESIZEMAX,
                                   AttrDict::LINKEDNOTEBOOK_OWNERLIMITS_NOTESIZEMAX, defaultlimits::kNoteSizeTop,
                                   defaultlimits::kNoteSize};
constexpr SizeLimit kResourceSizeLimit{AttrDict::RESOURCESIZEMAX, AttrDict::LEGACYBUSINESS_RESOURCESIZEMAX,
                                       AttrDict::LINKEDNOTEBOOK_OWNERLIMITS_RESOURCESIZEMAX,
                                       defaultlimits::kResourceSizeTop, defaultlimits::kResourceSize};

}  // namespace

// ---- counts ----

// The base item's count, or the default when it is missing or 0.
static UINT StoredCount(CQBBase& base, AttrDict attr, UINT fallback)
{
    const UINT stored = base.GetUInt(base.GetBaseItemUid(), base.Aid(attr));
    return stored != 0 ? stored : fallback;
}

UINT CQBBase::GetUserNotebookCountMax()
{
    return StoredCount(*this, AttrDict::USERNOTEBOOKCOUNTMAX, defaultlimits::kUserNotebookCount);
}

UINT CQBBase::GetUserNoteCountMax()
{
    return StoredCount(*this, AttrDict::USERNOTECOUNTMAX, defaultlimits::kUserNoteCount);
}

UINT CQBBase::GetUserTagCountMax()
{
    return StoredCount(*this, AttrDict::USERTAGCOUNTMAX, defaultlimits::kUserTagCount);
}

UINT CQBBase::GetUserSavedSearchesMax()
{
    return StoredCount(*this, AttrDict::USERSAVEDSEARCHESMAX, defaultlimits::kUserSavedSearches);
}

UINT CQBBase::GetNoteTagCountMax()
{
    return StoredCount(*this, AttrDict::NOTETAGCOUNTMAX, defaultlimits::kNoteTagCount);
}

UINT CQBBase::GetNoteResourceCountMax()
{
    return StoredCount(*this, AttrDict::NOTERESOURCECOUNTMAX, defaultlimits::kNoteResourceCount);
}

UINT CQBBase::GetUserWorkspaceCountMax()
{
    return StoredCount(*this, AttrDict::USERWORKSPACECOUNTMAX, defaultlimits::kUserWorkspaceCount);
}

UINT CQBBase::GetUserLinkedNotebookMax()
{
    return StoredCount(*this, AttrDict::USERLINKEDNOTEBOOKMAX, IsTier2OrClosed() ? defaultlimits::kUserLinkedNotebooksTop
                                            : defaultlimits::kUserLinkedNotebooks);
}

UINT CQBBase::GetLegacyBusinessUserNotebookCountMax()
{
    return StoredCount(*this, AttrDict::LEGACYBUSINESS_USERNOTEBOOKCOUNTMAX, defaultlimits::kBusinessUserNotebookCount);
}

UINT CQBBase::GetLegacyBusinessUserWorkspaceCountMax()
{
    return StoredCount(*this, AttrDict::LEGACYBUSINESS_USERWORKSPACECOUNTMAX, defaultlimits::kBusinessUserWorkspaceCount);
}

UINT CQBBase::GetLegacyBusinessMindMapNodeCountMax()
{
    return StoredCount(*this, AttrDict::LEGACYBUSINESS_MINDMAPNODECOUNTMAX, IsTier2OrClosed() ? defaultlimits::kMindMapNodeCountTop : defaultlimits::kMindMapNodeCount);
}

UINT CQBBase::GetLegacyBusinessMaterialSizeMax()
{
    return StoredCount(*this, AttrDict::LEGACYBUSINESS_MATERIALSIZEMAX, IsTier2OrClosed() ? defaultlimits::kMaterialSizeTop : defaultlimits::kMaterialSize);
}

// ---- sizes ----

LONGLONG CQBBase::GetNoteSizeMax()
{
    return GetLong(GetBaseItemUid(), Aid(AttrDict::NOTESIZEMAX));
}

LONGLONG CQBBase::GetNoteSizeMaxInTran(CTran& tran)
{
    return GetItemLongAttr(LoadBaseItem(tran), Aid(AttrDict::NOTESIZEMAX));
}

LONGLONG CQBBase::GetResourceSizeMax()
{
    return GetLong(GetBaseItemUid(), Aid(AttrDict::RESOURCESIZEMAX));
}

LONGLONG CQBBase::GetResourceSizeMaxInTran(CTran& tran)
{
    return GetItemLongAttr(LoadBaseItem(tran), Aid(AttrDict::RESOURCESIZEMAX));
}

// The stored size for a notebook: the account's for its own notebooks, the
// business's for business notebooks, the owner's (else the account's) for
// other linked notebooks; 0 when none is stored.
static LONGLONG StoredSizeFor(CQBBase& base, UINT notebook, const SizeLimit& limit)
{
    const UINT baseItem = base.GetBaseItemUid();
    if (notebook == 0 || !base.IsInList(notebook, base.Aid(AttrDict::LINKED_NOTEBOOKS)))
        return base.GetLong(baseItem, base.Aid(limit.account));
    if (base.IsBusinessNotebook(notebook))
        return base.GetLong(baseItem, base.Aid(limit.business));
    const LONGLONG owner = base.GetLong(notebook, base.Aid(limit.owner));
    return owner != 0 ? owner : base.GetLong(baseItem, base.Aid(limit.account));
}

// The same read through the caller's transaction; `businessInTran` picks
// the transaction's form of the business test.
static LONGLONG StoredSizeForInTran(CQBBase& base, CTran& tran, UINT notebook, const SizeLimit& limit,
                                    bool businessInTran)
{
    const LONGLONG account = GetItemLongAttr(base.LoadBaseItem(tran), base.Aid(limit.account));
    if (notebook == 0 || !base.IsLinkedNotebookInTran(tran, notebook))
        return account;
    if (businessInTran ? base.IsBusinessNotebookInTran(tran, notebook) : base.IsBusinessNotebook(notebook))
        return GetItemLongAttr(base.LoadBaseItem(tran), base.Aid(limit.business));
    const LONGLONG owner = base.GetLongInTran(tran, notebook, base.Aid(limit.owner));
    return owner != 0 ? owner : account;
}

static UINT DefaultSize(CQBBase& base, const SizeLimit& limit)
{
    return base.IsTier2OrClosed() ? limit.topDefault : limit.otherDefault;
}

UINT CQBBase::GetMaxNoteSizeForNotebook(UINT notebook)
{
    return SizeOrDefault(StoredSizeFor(*this, notebook, kNoteSizeLimit), DefaultSize(*this, kNoteSizeLimit));
}

UINT CQBBase::GetMaxNoteSizeForNotebookInTran(CTran& tran, UINT notebook)
{
    return SizeOrDefault(StoredSizeForInTran(*this, tran, notebook, kNoteSizeLimit, false),
                         DefaultSize(*this, kNoteSizeLimit));
}

UINT CQBBase::GetMaxNoteSizeForItem(UINT uid)
{
    return GetMaxNoteSizeForNotebook(GetOwningNotebook(uid));
}

UINT CQBBase::GetMaxResourceSizeForItem(UINT uid)
{
    return SizeOrDefault(StoredSizeFor(*this, GetOwningNotebook(uid), kResourceSizeLimit),
                         DefaultSize(*this, kResourceSizeLimit));
}

UINT CQBBase::GetMaxResourceSizeForItemInTran(CTran& tran, UINT uid)
{
    return SizeOrDefault(StoredSizeForInTran(*this, tran, GetOwningNotebookInTran(tran, uid), kResourceSizeLimit, true),
                         DefaultSize(*this, kResourceSizeLimit));
}
