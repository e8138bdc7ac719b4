// CQBBase: what an item is by its list memberships, business ids and flag
// bits: linked, shared, business and personal notes, notebooks, tags,
// workspaces and groupspaces, groupspace ownership, the notebook type bits
// and read-only state, and which notes are synchronised.

#include "qbclient/store/notedb/QBBase.h"

#include "qbclient/store/items/BaseLastError.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/tables/ItemAttrAccessors.h"
#include "qbclient/store/sql/SQLiteConnectionRef.h"
#include "qbclient/store/sql/SQLiteStatement.h"
#include "qbclient/store/items/Tran.h"

#include "qbclient/core/threads/Lock.h"

namespace {

constexpr UINT kMemberAfl = 0xA0;
constexpr UINT kTagNotebooksAfl = 0xE0;   // the linked notebooks of a tag
constexpr UINT kLocalNotebook = 0x2;
constexpr UINT kNotebookTypeBits = 0xE;
constexpr UINT kReadOnlyNotebook = 0x80000;
constexpr UINT kSharePrivilegeBits = 0x60000;
constexpr UINT kReadOnlyPrivilege = 0x20000;
// LOCAL_FLAGS bits that keep a note on this device.
constexpr UINT kKeptLocal = 0x1 | 0x2 | 0x4;

}  // namespace

// ---- membership ----

bool CQBBase::IsLinkedNote(UINT uid)
{
    return IsInList(uid, Aid(AttrDict::LINKED_NOTES));
}

bool CQBBase::IsDeletedLinkedNote(UINT uid)
{
    return IsInList(uid, Aid(AttrDict::DELETED_LINKED_NOTES));
}

bool CQBBase::IsSharedNote(UINT uid)
{
    return IsInList(uid, Aid(AttrDict::SHARED_NOTES));
}

bool CQBBase::IsResource(UINT uid)
{
    return IsInList(uid, Aid(AttrDict::RESOURCES));
}

bool CQBBase::IsDiscoverableGroupspace(UINT uid)
{
    return IsInList(uid, Aid(AttrDict::DISCOVERABLEGROUPSPACES));
}

bool CQBBase::IsDiscoverableWorkspace(UINT uid)
{
    return IsInList(uid, Aid(AttrDict::DISCOVERABLEWORKSPACES));
}

#define QB_ITEM_LIST_TEST(Name, list)                                   \
    bool CQBBase::Name(const CItem* item)                               \
    {                                                                   \
        return ItemIsInList(item, Aid(AttrDict::list), Aid(AttrDict::list)); \
    }

QB_ITEM_LIST_TEST(ItemIsActiveNote, ACTIVE_NOTES)
QB_ITEM_LIST_TEST(ItemIsDeletedNote, DELETED_NOTES)
QB_ITEM_LIST_TEST(ItemIsDeletedLinkedNote, DELETED_LINKED_NOTES)
QB_ITEM_LIST_TEST(ItemIsLinkedNote, LINKED_NOTES)
QB_ITEM_LIST_TEST(ItemIsSharedNote, SHARED_NOTES)
QB_ITEM_LIST_TEST(ItemIsLinkedNotebook, LINKED_NOTEBOOKS)
QB_ITEM_LIST_TEST(ItemIsNotebook, NOTEBOOKS)

#undef QB_ITEM_LIST_TEST

bool CQBBase::IsSharedNoteInTran(CTran& tran, UINT uid)
{
    return ItemIsSharedNote(LoadInTran(tran, uid));
}

bool CQBBase::IsForeignNoteKind(UINT listKind)
{
    return listKind >= 2 && listKind <= 4;
}

// The note of a loaded resource, or of the resource it is an alternate of.
static UINT ResourceNoteInTran(CQBBase& base, CTran& tran, const CItem& resource)
{
    if (!ItemIsInList(&resource, base.Aid(AttrDict::RESOURCES), base.Aid(AttrDict::RESOURCES)))
        return 0;
    if (const UINT note = GetFirstItemLink(&resource, base.Aid(AttrDict::RESOURCE), kMemberAfl))
        return note;
    const UINT owner = GetFirstItemLink(&resource, base.Aid(AttrDict::ALT_RESOURCE), kMemberAfl);
    CItem* main = owner ? tran.GetItem(owner) : nullptr;
    return GetFirstItemLink(main, base.Aid(AttrDict::RESOURCE), kMemberAfl);
}

bool CQBBase::IsLinkedNoteResourceInTran(CTran& tran, const CItem& resource)
{
    CReadHold hold(*this);
    const UINT note = hold.Held() ? ResourceNoteInTran(*this, tran, resource) : 0;
    return note != 0 && ItemIsLinkedNote(tran.GetItem(note));
}

bool CQBBase::IsSharedNoteResourceInTran(CTran& tran, const CItem& resource)
{
    CReadHold hold(*this);
    const UINT note = hold.Held() ? ResourceNoteInTran(*this, tran, resource) : 0;
    return note != 0 && ItemIsSharedNote(tran.GetItem(note));
}

bool CQBBase::IsNotebook(UINT uid)
{
    return IsInList(uid, Aid(AttrDict::NOTEBOOKS)) || IsInList(uid, Aid(AttrDict::LINKED_NOTEBOOKS)) ||
           IsBusinessNotebook(uid);
}

bool CQBBase::IsLinkedNotebookInTran(CTran& tran, UINT notebook)
{
    return ItemIsLinkedNotebook(LoadInTran(tran, notebook));
}

// ---- the account ----

UINT CQBBase::GetBusinessId()
{
    const UINT business = GetUInt(GetBaseItemUid(), Aid(AttrDict::BUSINESS_ID));
    return business != 0 ? business : GetUInt(GetBaseItemUid(), Aid(AttrDict::BUSINESS_ID), 1);
}

UINT CQBBase::GetAccountUserId()
{
    return GetUInt(GetBaseItemUid(), Aid(AttrDict::SYNC_USERID));
}

UINT CQBBase::GetAccountUserIdInTran(CTran& tran)
{
    return GetItemUIntAttr(LoadBaseItem(tran), Aid(AttrDict::SYNC_USERID));
}

// ---- business and personal ----

bool CQBBase::IsBusinessNote(UINT note)
{
    CReadHold hold(*this);
    const UINT notebook = hold.Held() ? GetNoteNotebook(note) : 0;
    return notebook != 0 && IsBusinessNotebook(notebook);
}

bool CQBBase::IsBusinessNoteInTran(CTran& tran, UINT note)
{
    const UINT notebook = GetNoteNotebookInTran(tran, note);
    return notebook != 0 && IsBusinessNotebookInTran(tran, notebook);
}

bool CQBBase::IsDeletedBusinessNote(UINT note)
{
    return IsDeletedLinkedNote(note) && IsBusinessNote(note);
}

// A member of the list whose business id (at `idAttr`) is the account's.
static bool CarriesAccountBusiness(CQBBase& base, UINT uid, AttrDict list, AttrDict idAttr)
{
    if (!base.IsInList(uid, base.Aid(list)))
        return false;
    const UINT own = base.GetUInt(uid, base.Aid(idAttr));
    // The index-0 id decides when it is set, whatever index 1 holds.
    UINT business = base.GetUInt(base.GetBaseItemUid(), base.Aid(AttrDict::BUSINESS_ID));
    if (business == 0)
        business = base.GetUInt(base.GetBaseItemUid(), base.Aid(AttrDict::BUSINESS_ID), 1);
    return business != 0 && own == business;
}

bool CQBBase::IsBusinessNotebook(UINT notebook)
{
    return CarriesAccountBusiness(*this, notebook, AttrDict::LINKED_NOTEBOOKS, AttrDict::LINKEDNOTEBOOK_BUSINESSID);
}

bool CQBBase::IsBusinessWorkspace(UINT workspace)
{
    return CarriesAccountBusiness(*this, workspace, AttrDict::WORKSPACES, AttrDict::WORKSPACE_BUSINESSID);
}

bool CQBBase::IsBusinessGroupspace(UINT groupspace)
{
    return CarriesAccountBusiness(*this, groupspace, AttrDict::GROUPSPACES, AttrDict::GROUPSPACE_BUSINESSID);
}

UINT CQBBase::GetWorkspaceBusinessId(UINT workspace)
{
    return GetUInt(workspace, Aid(AttrDict::WORKSPACE_BUSINESSID));
}

bool CQBBase::IsBusinessTag(UINT tag)
{
    return QueryUidsOf(u"SELECT uid FROM tag_attr WHERE uid = %u AND business_id IS NOT NULL", tag, nullptr);
}

bool CQBBase::IsNonBusinessTag(UINT tag)
{
    return QueryUidsOf(u"SELECT uid FROM tag_attr WHERE uid = %u AND (is_linked IS NULL OR business_id IS NULL)", tag,
                       nullptr);
}

bool CQBBase::IsNonBusinessNotebook(UINT notebook)
{
    if (IsInList(notebook, Aid(AttrDict::NOTEBOOKS)))
        return true;
    return IsInList(notebook, Aid(AttrDict::LINKED_NOTEBOOKS)) &&
           GetUInt(notebook, Aid(AttrDict::LINKEDNOTEBOOK_BUSINESSID)) == 0;
}

bool CQBBase::IsNonBusinessNote(UINT note)
{
    const UINT notebook = GetNoteNotebook(note);
    return notebook != 0 && IsNonBusinessNotebook(notebook);
}

bool CQBBase::IsLinkedNotebookTag(UINT tag)
{
    return GetLinkCount(tag, Aid(AttrDict::LINKEDNOTEBOOK_TAGS), kTagNotebooksAfl) != 0;
}

bool CQBBase::IsTagOfLinkedNotebook(UINT tag, UINT notebook)
{
    return HasLinkTo(tag, Aid(AttrDict::LINKEDNOTEBOOK_TAGS), kTagNotebooksAfl, notebook);
}

bool CQBBase::IsLinkedNotebookTagInTran(CTran& tran, UINT tag)
{
    return GetItemLinkCount(LoadInTran(tran, tag), Aid(AttrDict::LINKEDNOTEBOOK_TAGS), kTagNotebooksAfl) != 0;
}

bool CQBBase::IsOrphanLinkedTagInTran(CTran& tran, UINT tag)
{
    const UINT list = Aid(AttrDict::LINKED_TAGS);
    return ItemIsInList(LoadInTran(tran, tag), list, list) && !IsLinkedNotebookTagInTran(tran, tag);
}

// ---- groupspaces ----

bool CQBBase::ItemIsInJoinedGroupspace(const CItem* notebook)
{
    const UINT groupspace = GetFirstItemLink(notebook, Aid(AttrDict::GROUPSPACE_NOTEBOOKLINK), kMemberAfl);
    return groupspace != 0 && !IsDiscoverableGroupspace(groupspace);
}

bool CQBBase::IsNoteInJoinedGroupspace(UINT note)
{
    if (!IsNote(note))
        return false;
    const UINT notebook = GetNoteNotebook(note);
    return notebook != 0 && IsInJoinedGroupspace(notebook);
}

bool CQBBase::IsNotebookInOthersGroupspace(UINT notebook)
{
    if (!IsNotebook(notebook) || !IsInJoinedGroupspace(notebook))
        return false;
    const UINT groupspace = GetFirstLink(notebook, Aid(AttrDict::GROUPSPACE_NOTEBOOKLINK), kMemberAfl);
    return GetUInt(groupspace, Aid(AttrDict::GROUPSPACE_USERID)) != GetAccountUserId();
}

bool CQBBase::IsNoteInOthersGroupspace(UINT note)
{
    if (!IsNote(note))
        return false;
    const UINT notebook = GetNoteNotebook(note);
    return notebook != 0 && IsNotebookInOthersGroupspace(notebook);
}

bool CQBBase::IsNoteInOthersGroupspaceInTran(CTran& tran, const CItem& note)
{
    CReadHold hold(*this);
    if (!hold.Held() || !IsNote(note.GetUid()))
        return false;
    CItem* notebook = tran.GetItem(GetItemNoteNotebook(&note));
    if (!notebook || !(ItemIsNotebook(notebook) || ItemIsLinkedNotebook(notebook) ||
                       IsBusinessNotebookInTran(tran, notebook->GetUid())))
        return false;
    if (!ItemIsInJoinedGroupspace(notebook))
        return false;
    CItem* groupspace = tran.GetItem(GetFirstItemLink(notebook, Aid(AttrDict::GROUPSPACE_NOTEBOOKLINK), kMemberAfl));
    return GetItemUIntAttr(groupspace, Aid(AttrDict::GROUPSPACE_USERID)) != GetAccountUserIdInTran(tran);
}

// ---- notebook type and state ----

UINT CQBBase::GetItemNotebookTypeFlags(const CItem* notebook)
{
    const UINT flags = GetItemUIntAttr(notebook, Aid(AttrDict::FLAGS));
    // A local notebook moved into a groupspace the user has joined no
    // longer counts as local.
    if ((flags & kLocalNotebook) != 0 && ItemIsInJoinedGroupspace(notebook))
        return flags & (kNotebookTypeBits & ~kLocalNotebook);
    return flags & kNotebookTypeBits;
}

UINT CQBBase::GetNotebookTypeFlagsInTran(CTran& tran, UINT notebook)
{
    return GetItemNotebookTypeFlags(LoadInTran(tran, notebook));
}

bool CQBBase::IsReadOnlyNotebook(UINT notebook)
{
    const UINT flags = GetUInt(notebook, Aid(AttrDict::FLAGS));
    return (flags & kReadOnlyNotebook) != 0 || (flags & kSharePrivilegeBits) == kReadOnlyPrivilege;
}

bool CQBBase::IsSyncableNoteInTran(CTran& tran, const CItem& note)
{
    if ((GetItemUIntValue(&note, Aid(AttrDict::LOCAL_FLAGS)) & kKeptLocal) != 0)
        return false;
    const UINT notebook = GetItemNoteNotebook(&note);
    return notebook != 0 && GetNotebookTypeFlagsInTran(tran, notebook) != kLocalNotebook;
}

// (IsSyncableNote, GetNotebookTypeFlags and IsInJoinedGroupspace live with
// the change state, which decides by them.)
