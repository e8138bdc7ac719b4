// CQBBase: creating items: each kind gets its item type, its membership in
// the list of its kind and its creation time; a creator whose later step
// fails kills the item it made.

#include "qbclient/store/notedb/QBBase.h"

#include "qbclient/store/items/BaseLastError.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/tables/ItemAttrAccessors.h"
#include "qbclient/store/search/NameCompare.h"
#include "qbclient/store/items/Tran.h"

#include "qbclient/core/dates/DateTime.h"
#include "qbclient/core/threads/Lock.h"
#include "qbclient/core/crypto/Md5.h"

#include <algorithm>
#include <map>
#include <utility>

namespace {

constexpr UINT kMemberAfl = 0xA0;   // member to list, the list keeps 0x50
constexpr UINT kChildrenAfl = 0x50; // a parent's list of children
constexpr UINT kRecentSearchLimit = 100;

enum ItemType : UINT {
    kNote = 1,
    kTag = 2,
    kResource = 4,
    kNotebook = 5,
    kSavedSearch = 6,
    kShortcutStack = 9,
    kRecentSearch = 10,
    kSharedNotebook = 11,
    kUser = 13,
    kExtUser = 15,
    kWorkspace = 16,
    kWorkspaceInvitation = 17,
    kWorkspaceMembership = 18,
    kNoteSharedNote = 19,
    kDiscoverableWorkspace = 20,
    kMaterial = 21,
    kGroupspace = 26,
    kGroupspaceMembership = 28,
    kMessage = 50,
    kAttachment = 51,
    kThread = 52,
    kIdentity = 53,
    kContact = 54,
    kThreadChange = 55,
};

// Notebook FLAGS of a linked notebook.
constexpr UINT kLinkedNotebookFlags = 8;

// Kills a new item unless the creation got through; keeps the last error
// of the step that failed.
class CCreationGuard {
public:
    CCreationGuard(CTran& tran, CItem* item) : m_tran(tran), m_item(item) {}
    ~CCreationGuard()
    {
        if (m_item) {
            CBaseLastErrorKeeper keep;
            static_cast<void>(m_tran.KillItem(m_item));  // clean-up: the failed step's error is the one kept
        }
    }
    CCreationGuard(const CCreationGuard&) = delete;
    CCreationGuard& operator=(const CCreationGuard&) = delete;

    CItem* Keep() { return std::exchange(m_item, nullptr); }

private:
    CTran& m_tran;
    CItem* m_item;
};

}  // namespace

CItem* CQBBase::CreateItem(CTran& tran, const char16_t* name, UINT type, const GUID* guid)
{
    CReadHold hold(*this);
    if (!hold.Held())
        return nullptr;
    CItem* item = tran.CreateItem(guid ? *guid : GUID_NULL, type);
    if (!item)
        return nullptr;
    CCreationGuard guard(tran, item);
    if (name && *name && !item->AddTextAttr(0, name))
        return nullptr;
    return guard.Keep();
}

// An item of the type, a member of the list, stamped with its creation time.
static CItem* CreateListMember(CQBBase& base, CTran& tran, const char16_t* name, UINT type, AttrDict list,
                               const GUID* guid)
{
    CSharedLockGuard hold(&base.GetLock());
    CItem* item = base.CreateItem(tran, name, type, guid);
    if (!item)
        return nullptr;
    CCreationGuard guard(tran, item);
    const UINT listAid = base.Aid(list);
    if (!tran.AddLink(item, listAid, kMemberAfl, listAid, true) ||
        !item->AddDateAttr(base.Aid(AttrDict::DATE_CREATED), GetCurrentUtcDate()))
        return nullptr;
    return guard.Keep();
}

#define QB_LIST_ITEM_CREATOR(Name, type, list)                                                 \
    CItem* CQBBase::Name(CTran& tran, const char16_t* name, const GUID* guid)                \
    {                                                                                          \
        return CreateListMember(*this, tran, name, type, AttrDict::list, guid);               \
    }

QB_LIST_ITEM_CREATOR(CreateTagItem, kTag, CATEGORIES)
QB_LIST_ITEM_CREATOR(CreateNotebookItem, kNotebook, NOTEBOOKS)
QB_LIST_ITEM_CREATOR(CreateResourceItem, kResource, RESOURCES)
QB_LIST_ITEM_CREATOR(CreateSavedSearchItem, kSavedSearch, SAVED_SEARCHES)
QB_LIST_ITEM_CREATOR(CreateShortcutStackItem, kShortcutStack, SHORTCUT_STACKS)
QB_LIST_ITEM_CREATOR(CreateUserItem, kUser, USERS)
QB_LIST_ITEM_CREATOR(CreateExtUserItem, kExtUser, EXTUSERS)
QB_LIST_ITEM_CREATOR(CreateWorkspaceItem, kWorkspace, WORKSPACES)
QB_LIST_ITEM_CREATOR(CreateWorkspaceInvitationItem, kWorkspaceInvitation, WORKSPACEINVITATIONS)
QB_LIST_ITEM_CREATOR(CreateWorkspaceMembershipItem, kWorkspaceMembership, WORKSPACEMEMBERSHIPS)
QB_LIST_ITEM_CREATOR(CreateDiscoverableWorkspaceItem, kDiscoverableWorkspace, DISCOVERABLEWORKSPACES)
QB_LIST_ITEM_CREATOR(CreateMaterialItem, kMaterial, MATERIALS)
QB_LIST_ITEM_CREATOR(CreateGroupspaceItem, kGroupspace, GROUPSPACES)
QB_LIST_ITEM_CREATOR(CreateGroupspaceMembershipItem, kGroupspaceMembership, GROUPSPACEMEMBERSHIPS)
QB_LIST_ITEM_CREATOR(CreateMessageItem, kMessage, MESSAGES)
QB_LIST_ITEM_CREATOR(CreateAttachmentItem, kAttachment, ATTACHMENTS)
QB_LIST_ITEM_CREATOR(CreateIdentityItem, kIdentity, IDENTITIES)
QB_LIST_ITEM_CREATOR(CreateContactItem, kContact, CONTACTS)
QB_LIST_ITEM_CREATOR(CreateThreadChangeItem, kThreadChange, THREAD_CHANGES)

#undef QB_LIST_ITEM_CREATOR

CItem* CQBBase::CreateNote(CTran& tran, const char16_t* title, const GUID* guid, UINT listKind)
{
    if (listKind >= std::size(kNoteLists))
        return nullptr;
    return CreateListMember(*this, tran, title, kNote, kNoteLists[listKind], guid);
}

CItem* CQBBase::CreateThreadItem(CTran& tran, const char16_t* name, const GUID* guid, UINT deleted)
{
    if (deleted > 1)
        return nullptr;
    return CreateListMember(*this, tran, name, kThread, deleted ? AttrDict::DELETED_THREADS : AttrDict::ACTIVE_THREADS,
                            guid);
}

CItem* CQBBase::CreateLinkedNotebookItem(CTran& tran, const char16_t* name, const GUID* guid)
{
    CSharedLockGuard hold(&GetLock());
    CItem* notebook = CreateListMember(*this, tran, name, kNotebook, AttrDict::LINKED_NOTEBOOKS, guid);
    if (!notebook)
        return nullptr;
    CCreationGuard guard(tran, notebook);
    if (!notebook->SetUIntAttr(Aid(AttrDict::FLAGS), kLinkedNotebookFlags))
        return nullptr;
    return guard.Keep();
}

CItem* CQBBase::CreateBusinessNotebookItem(CTran& tran, const char16_t* name, const GUID* guid)
{
    CSharedLockGuard hold(&GetLock());
    const UINT business = GetItemUIntAttr(LoadBaseItem(tran), Aid(AttrDict::BUSINESS_ID));
    if (business == 0)
        return nullptr;
    CItem* notebook = CreateLinkedNotebookItem(tran, name, guid);
    if (!notebook)
        return nullptr;
    // The linked notebook stays in the transaction when its business id
    // cannot be set.
    if (!notebook->SetUIntAttr(Aid(AttrDict::LINKEDNOTEBOOK_BUSINESSID), business))
        return nullptr;
    return notebook;
}

CItem* CQBBase::CreateLinkedTagItem(CTran& tran, const char16_t* name, UINT linkedNotebook, const GUID* guid)
{
    CSharedLockGuard hold(&GetLock());
    CItem* tag = CreateItem(tran, name, kTag, guid);
    if (!tag)
        return nullptr;
    CCreationGuard guard(tran, tag);
    const UINT list = Aid(AttrDict::LINKED_TAGS);
    if (!tran.AddLink(tag, list, kMemberAfl, list, true))
        return nullptr;
    if (linkedNotebook != 0 && !IsBusinessNotebookInTran(tran, linkedNotebook) &&
        !tran.AddLink(tag, Aid(AttrDict::LINKEDNOTEBOOK_TAGS), 0xE0, linkedNotebook, true))
        return nullptr;
    if (!tag->AddDateAttr(Aid(AttrDict::DATE_CREATED), GetCurrentUtcDate()))
        return nullptr;
    return guard.Keep();
}

// A record without name or GUID, a member of its list, linked to the item
// it is about.
static CItem* CreateRecord(CQBBase& base, CTran& tran, UINT type, AttrDict list, AttrDict link, UINT target)
{
    CSharedLockGuard hold(&base.GetLock());
    CItem* record = CreateListMember(base, tran, nullptr, type, list, nullptr);
    if (!record)
        return nullptr;
    CCreationGuard guard(tran, record);
    if (!tran.AddLink(record, base.Aid(link), kMemberAfl, target, true))
        return nullptr;
    return guard.Keep();
}

CItem* CQBBase::CreateNoteSharedNoteItem(CTran& tran, UINT note)
{
    return CreateRecord(*this, tran, kNoteSharedNote, AttrDict::NOTE_SHAREDNOTES, AttrDict::NOTE_SHAREDNOTE, note);
}

CItem* CQBBase::CreateSharedNotebookItem(CTran& tran, UINT notebook)
{
    return CreateRecord(*this, tran, kSharedNotebook, AttrDict::SHARED_NOTEBOOKS, AttrDict::SHAREDNOTEBOOK, notebook);
}

// ---- resources ----

// The resource's data, size, digest and link from the note. A resource
// without data gets no digest (every such resource would share the digest
// of empty data) and so no digest name.
static CItem* CreateResourceLinked(CQBBase& base, CTran& tran, CItem* note, const char16_t* name, const void* data,
                                   UINT size, const GUID* guid, AttrDict link, bool nameFromDigest)
{
    CSharedLockGuard hold(&base.GetLock());
    if (!note)
        return nullptr;
    CItem* resource = base.CreateResourceItem(tran, name, guid);
    if (!resource)
        return nullptr;
    CCreationGuard guard(tran, resource);
    const bool hasData = data && size != 0;
    if (hasData && !resource->AddBlobAttr(base.Aid(AttrDict::RESOURCE_DATA), data, size))
        return nullptr;
    if (!resource->AddUIntAttr(base.Aid(AttrDict::RESOURCE_DATA_SIZE), size))
        return nullptr;
    if (hasData) {
        CMd5 md5;
        md5.Compute(data, size);
        if (!resource->AddBlobAttr(base.Aid(AttrDict::RESOURCE_DATA_MD5), md5.GetDigest(), CMd5::kDigestSize))
            return nullptr;
        if (nameFromDigest && (!name || !*name)) {
            CString hex;
            Md5DigestToHex(md5.GetDigest(), hex);
            if (!resource->SetTextAttr(0, hex.GetString()))
                return nullptr;
        }
    }
    if (!tran.AddLink(note, base.Aid(link), kChildrenAfl, resource->GetUid(), true))
        return nullptr;
    return guard.Keep();
}

CItem* CQBBase::CreateResource(CTran& tran, CItem* note, const char16_t* name, const void* data, UINT size,
                               const GUID* guid)
{
    return CreateResourceLinked(*this, tran, note, name, data, size, guid, AttrDict::RESOURCE, true);
}

CItem* CQBBase::CreateResourceForNote(CTran& tran, UINT note, const char16_t* name, const void* data, UINT size,
                                      const GUID* guid)
{
    CItem* item = LoadInTran(tran, note);
    return item ? CreateResource(tran, item, name, data, size, guid) : nullptr;
}

CItem* CQBBase::CreateAltResource(CTran& tran, CItem* note, const char16_t* name, const void* data, UINT size,
                                  const GUID* guid)
{
    return CreateResourceLinked(*this, tran, note, name, data, size, guid, AttrDict::ALT_RESOURCE, false);
}

// ---- own transactions ----

UINT CQBBase::CreateShortcutStack(const char16_t* name)
{
    CReadHold hold(*this);
    if (!hold.Held())
        return 0;
    CTran tran(this);
    CItem* stack = CreateShortcutStackItem(tran, name);
    if (!stack)
        return 0;
    const UINT uid = stack->GetUid();
    return tran.Commit() ? uid : 0;
}

UINT CQBBase::AddRecentSearch(const char16_t* query)
{
    CReadHold hold(*this);
    if (!hold.Held())
        return 0;
    CTran tran(this);
    const UINT list = Aid(AttrDict::RECENT_SEARCHES);
    std::vector<UINT> members;
    GetForwardLinks(members, list, list);
    for (UINT uid : members) {
        const CString name = GetItemNameString(uid, false);
        if (CompareNamesNatural(name.GetString(), name.GetLength(), query, -1) != 0)
            continue;
        CItem* search = tran.GetItem(uid);
        if (!search || !search->SetDateAttr(Aid(AttrDict::DATE_CREATED), GetCurrentUtcDate()))
            return 0;
        return tran.Commit() ? uid : 0;
    }
    CItem* search = CreateListMember(*this, tran, query, kRecentSearch, AttrDict::RECENT_SEARCHES, nullptr);
    if (!search)
        return 0;
    const UINT uid = search->GetUid();
    TrimRecentSearchesInTran(tran, kRecentSearchLimit);
    return tran.Commit() ? uid : 0;
}

bool CQBBase::TrimRecentSearchesInTran(CTran& tran, UINT maxCount)
{
    CReadHold hold(*this);
    if (!hold.Held())
        return false;
    const UINT list = Aid(AttrDict::RECENT_SEARCHES);
    CItem* listItem = tran.GetItem(list);
    std::vector<UINT> members;
    if (!listItem || !listItem->GetLinks(list, kChildrenAfl, members) || members.size() <= maxCount)
        return false;
    // Oldest first; members of equal date count once, the last one in
    // member order standing for them.
    std::map<double, UINT> byDate;
    for (UINT uid : members)
        byDate[GetItemDoubleAttr(tran.GetItem(uid), Aid(AttrDict::DATE_CREATED))] = uid;
    size_t remaining = byDate.size();
    for (const auto& [date, uid] : byDate) {
        if (remaining <= maxCount)
            break;
        if (!tran.KillItemByUid(uid))
            return false;  // the store's error says why
        --remaining;
    }
    return true;
}
