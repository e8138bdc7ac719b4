// CQBBase: the names, business tests and loaded-item reads that the note,
// notebook, user and resource attribute tables bind.

#include "qbclient/store/notedb/QBBase.h"

#include "qbclient/store/items/BaseLastError.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/tables/ItemAttrAccessors.h"
#include "qbclient/store/items/Tran.h"

namespace {

constexpr UINT kNoteLinkAfl = 0xD0;   // a note's side of its tag links
constexpr UINT kOfflineNotebook = 0x800000;

bool ItemInList(const CItem* item, UINT list)
{
    return ItemIsInList(item, list, list);
}

}  // namespace

// ---- tags text ----

bool CQBBase::GetNoteCategoriesText(UINT note, CString& text, const char16_t* separator)
{
    CReadHold hold(*this);
    if (!hold.Held())
        return false;
    const bool trashed =
        IsInList(note, Aid(AttrDict::DELETED_NOTES)) || IsInList(note, Aid(AttrDict::DELETED_LINKED_NOTES));
    std::vector<UINT> tags;
    CBase::GetLinks(note, Aid(trashed ? AttrDict::CATEGORYOLD : AttrDict::CATEGORY), kNoteLinkAfl, tags);
    if (tags.empty())
        return false;
    std::vector<CString> names;
    for (UINT tag : tags) {
        CString name = GetItemNameString(tag, false);
        if (!name.IsEmpty())
            names.push_back(std::move(name));
    }
    text = JoinNames(std::move(names), separator);
    return !text.IsEmpty();
}

bool CQBBase::GetNoteCategoriesTextInTran(CTran& tran, UINT note, CString& text, const char16_t* separator)
{
    CItem* item = LoadInTran(tran, note);
    if (!item)
        return false;
    const bool trashed =
        ItemInList(item, Aid(AttrDict::DELETED_NOTES)) || ItemInList(item, Aid(AttrDict::DELETED_LINKED_NOTES));
    std::vector<UINT> tags;
    item->GetLinks(Aid(trashed ? AttrDict::CATEGORYOLD : AttrDict::CATEGORY), kNoteLinkAfl, tags);
    if (tags.empty())
        return false;
    std::vector<CString> names;
    for (UINT uid : tags) {
        CString name = GetItemTextAttr(LoadInTran(tran, uid), 0);
        if (!name.IsEmpty())
            names.push_back(std::move(name));
    }
    text = JoinNames(std::move(names), separator);
    return !text.IsEmpty();
}

// ---- business notebooks ----

bool CQBBase::IsBusinessNotebookInTran(CTran& tran, UINT notebook)
{
    CItem* item = LoadInTran(tran, notebook);
    if (!ItemInList(item, Aid(AttrDict::LINKED_NOTEBOOKS)))
        return false;
    const UINT own = GetItemUIntAttr(item, Aid(AttrDict::LINKEDNOTEBOOK_BUSINESSID));
    UINT business = GetItemUIntAttr(LoadBaseItem(tran), Aid(AttrDict::BUSINESS_ID));
    if (business != 0)
        return own == business;
    business = GetUInt(GetBaseItemUid(), Aid(AttrDict::BUSINESS_ID), 1);
    return business != 0 && own == business;
}

// ---- loaded notes and notebooks ----

CString CQBBase::GetNotebookStack(const CItem* item)
{
    return GetItemTextAttr(item, Aid(AttrDict::NOTEBOOK_STACK));
}

double CQBBase::GetNotebookLastChosenDate(const CItem* item)
{
    return GetItemDoubleAttr(item, Aid(AttrDict::DATE_LASTCHOSEN));
}

bool CQBBase::GetBusinessNotebookOwner(const CItem* item, CString& owner)
{
    owner = GetItemTextAttr(item, Aid(AttrDict::BUSINESSNOTEBOOK_OWNERDISPLAYNAME));
    return !owner.IsEmpty();
}

bool CQBBase::GetLinkedNotebookUsername(const CItem* item, CString& name)
{
    name = GetItemTextAttr(item, Aid(AttrDict::LINKEDNOTEBOOK_USERNAME));
    return !name.IsEmpty();
}

bool CQBBase::IsOfflineNotebook(const CItem* item)
{
    return (GetItemUIntAttr(item, Aid(AttrDict::FLAGS)) & kOfflineNotebook) != 0;
}

bool CQBBase::IsWorkspaceBackingNotebook(const CItem* item)
{
    return item && item->GetLinkCount(Aid(AttrDict::WORKSPACE_BACKINGNOTEBOOK), 0x20) != 0;
}

bool CQBBase::IsGroupspaceBackingNotebook(const CItem* item)
{
    return item && item->GetLinkCount(Aid(AttrDict::GROUPSPACE_BACKINGNOTEBOOK), 0x20) != 0;
}

// ---- loaded users ----

CString CQBBase::GetLoadedItemName(const CItem* item)
{
    return GetItemTextAttr(item, 0);
}

CString CQBBase::GetLoadedUserEmail(const CItem* item)
{
    return GetItemTextAttr(item, Aid(AttrDict::USER_EMAIL));
}

CString CQBBase::GetLoadedUserFullName(const CItem* item)
{
    return GetItemTextAttr(item, Aid(AttrDict::USER_FULLNAME));
}

CString CQBBase::GetUserBusinessTitle(const CItem* item)
{
    return GetItemTextAttr(item, Aid(AttrDict::USER_BUSINESSTITLE));
}

CString CQBBase::GetUserShardId(const CItem* item)
{
    return GetItemTextAttr(item, Aid(AttrDict::USER_SHARDID));
}

double CQBBase::GetUserImageUpdated(const CItem* item)
{
    return GetItemDoubleAttr(item, Aid(AttrDict::USER_IMAGEUPDATED));
}

UINT CQBBase::GetUserNotebooksCount(const CItem* item)
{
    return item ? item->GetLinkCount(Aid(AttrDict::LINKEDNOTEBOOK_SHAREDNOTEBOOKUSERS), 0xE0) : 0;
}

// ---- loaded resources ----

CString CQBBase::GetLoadedSourceUrl(const CItem* item)
{
    return GetItemTextAttr(item, Aid(AttrDict::SOURCEURL));
}

CString CQBBase::GetLoadedItemMime(const CItem* item)
{
    return GetItemTextAttr(item, Aid(AttrDict::RESOURCE_DATA_TYPE));
}

bool CQBBase::IsAttachmentResource(const CItem* item)
{
    return GetItemUIntAttr(item, Aid(AttrDict::ATTACHMENT)) != 0;
}

CString CQBBase::GetResourceCameraMake(const CItem* item)
{
    return GetItemTextAttr(item, Aid(AttrDict::CAMERA_MAKE));
}

CString CQBBase::GetResourceCameraModel(const CItem* item)
{
    return GetItemTextAttr(item, Aid(AttrDict::CAMERA_MODEL));
}

CString CQBBase::GetResourceRecoType(const CItem* item)
{
    return GetItemTextAttr(item, Aid(AttrDict::RECO_TYPE));
}

UINT CQBBase::GetResourceWidth(const CItem* item)
{
    return GetItemUIntAttr(item, Aid(AttrDict::RESOURCE_WIDTH));
}

UINT CQBBase::GetResourceHeight(const CItem* item)
{
    return GetItemUIntAttr(item, Aid(AttrDict::RESOURCE_HEIGHT));
}

UINT CQBBase::GetResourceDuration(const CItem* item)
{
    return GetItemUIntAttr(item, Aid(AttrDict::RESOURCE_DURATION));
}

UINT CQBBase::GetResourceIsDeleted(const CItem* item)
{
    return GetItemUIntAttr(item, Aid(AttrDict::RESOURCE_IS_DELETED));
}

double CQBBase::GetResourceTimestamp(const CItem* item)
{
    return GetItemDoubleAttr(item, Aid(AttrDict::TIMESTAMP));
}

bool CQBBase::HasResourceSearchText(const CItem* item)
{
    return !GetItemTextAttr(item, Aid(AttrDict::SEARCHTEXT)).IsEmpty();
}

bool CQBBase::IsResourcePartialSync(const CItem* item)
{
    CBaseLastErrorKeeper keep;
    return !item || !item->FindAttr(Aid(AttrDict::RESOURCE_DATA));
}

bool CQBBase::GetAllNoteUids(std::vector<UINT>& uids)
{
    for (AttrDict list : kNoteLists) {
        const UINT aid = Aid(list);
        GetForwardLinks(uids, aid, aid);
    }
    std::sort(uids.begin(), uids.end());
    return !uids.empty();
}

bool CQBBase::GetAllNoteUidsInTran(CTran& tran, std::vector<UINT>& uids)
{
    for (AttrDict list : kNoteLists)
        GetListMembersInTran(tran, uids, Aid(list));
    std::sort(uids.begin(), uids.end());
    return !uids.empty();
}
