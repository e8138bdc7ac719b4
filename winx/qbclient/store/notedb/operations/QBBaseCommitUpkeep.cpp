// CQBBase: the upkeep a commit does before it writes: counters of removals,
// the variants of created items' types, unread chat threads, the derived
// details of changed notes, the storage form of resource data and the
// clean-up of deleted materials.

#include "qbclient/store/notedb/QBBase.h"

#include "qbclient/store/items/BaseLastError.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/notedb/NoteDetailsScanner.h"
#include "qbclient/store/search/NoteTextBuilder.h"
#include "qbclient/store/tables/ItemAttrAccessors.h"

#include "qbclient/core/threads/Lock.h"

#include "platform/File.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr UINT kNameAid = 0;
constexpr UINT kNoteType = 1;
constexpr UINT kTagType = 2;
constexpr UINT kResourceType = 4;
constexpr UINT kNotebookType = 5;
constexpr UINT kMaterialType = 21;
constexpr UINT kThreadType = 52;
constexpr UINT kLinkedNoteType = 0x101;
constexpr UINT kSharedNoteType = 0x201;
constexpr UINT kLinkedTagType = 0x102;
constexpr UINT kLinkedNoteResourceType = 0x104;
constexpr UINT kSharedNoteResourceType = 0x204;
constexpr UINT kOwnerAfl = 0xA0;
constexpr UINT kNoteTagAfl = 0xD0;
constexpr UINT kMessagesAfl = 0x60;
constexpr UINT kUnreadThread = 0x1;

UINT TypeByte(const CItem& item)
{
    return item.GetType() & 0xFF;
}

bool IsNewOrChanged(const CItem& item)
{
    return item.GetState() == CItem::stateCreated || item.GetState() == CItem::stateChanged;
}

// The attribute has a new or changed value in the item, or one of its keys
// was removed.
bool IsAttrChanged(const CItem& item, UINT aid)
{
    for (const auto& value : item.GetAttrs()) {
        if (value->GetAid() == aid && (value->GetStatus() == asCreated || value->GetStatus() == asUpdated))
            return true;
    }
    return item.HasRemovedAttrId(aid);
}

// The UINT counter grows by one (a missing or short value counts as 0).
void RaiseCounter(CItem& item, UINT aid)
{
    CBaseLastErrorKeeper keep;
    UINT value = 0;
    item.GetUIntAttr(aid, value);
    item.SetUIntAttr(aid, value + 1);
}

LONGLONG RowIdOf(CAttr* longForm)
{
    LONGLONG rowid = 0;
    if (longForm && longForm->GetSize() >= sizeof rowid)
        std::memcpy(&rowid, longForm->GetData(), sizeof rowid);
    return rowid;
}

}  // namespace

bool CQBBase::UpdateRemovalCounters(CTran& tran)
{
    const UINT category = Aid(AttrDict::CATEGORY);
    const UINT workspaceLink = Aid(AttrDict::WORKSPACE_NOTEBOOKLINK);
    for (const auto& [uid, held] : tran.GetLoadedItems().Items()) {
        CItem& item = *held;
        const UINT type = TypeByte(item);
        if (type == kNoteType && IsNewOrChanged(item) && item.HasRemovedAttr(category, kNoteTagAfl) &&
            item.GetLinkCount(category, kNoteTagAfl) == 0)
            RaiseCounter(item, Aid(AttrDict::SYNC_REQUIRED));
        else if (type == kNotebookType && item.GetState() == CItem::stateChanged &&
                 item.HasRemovedAttr(workspaceLink, kOwnerAfl) && item.GetLinkCount(workspaceLink, kOwnerAfl) == 0)
            RaiseCounter(item, Aid(AttrDict::NOTEBOOK_MOVED_FROM_WORKSPACE));
    }
    return true;
}

void CQBBase::RefineCreatedItemTypes(CTran& tran)
{
    CBaseLastErrorKeeper keep;
    const auto inList = [&](const CItem& item, AttrDict list) { return ItemIsInList(&item, Aid(list), Aid(list)); };
    for (const auto& [uid, held] : tran.GetLoadedItems().Items()) {
        CItem& item = *held;
        if (item.GetState() != CItem::stateCreated)
            continue;
        UINT refined = item.GetType();
        switch (item.GetType()) {
        case kTagType:
            if (inList(item, AttrDict::LINKED_TAGS))
                refined = kLinkedTagType;
            break;
        case kNoteType:
            if (inList(item, AttrDict::LINKED_NOTES))
                refined = kLinkedNoteType;
            else if (inList(item, AttrDict::SHARED_NOTES))
                refined = kSharedNoteType;
            break;
        case kResourceType:
            if (IsLinkedNoteResourceInTran(tran, item))
                refined = kLinkedNoteResourceType;
            else if (IsSharedNoteResourceInTran(tran, item))
                refined = kSharedNoteResourceType;
            break;
        default:
            break;
        }
        item.SetType(refined);
    }
}

bool CQBBase::ThreadUnreadStep(CTran& tran)
{
    CBaseLastErrorKeeper keep;
    const UINT flagsAid = Aid(AttrDict::FLAGS);
    const UINT deletedThreads = Aid(AttrDict::DELETED_THREADS);
    for (const auto& [uid, held] : tran.GetLoadedItems().Items()) {
        CItem& thread = *held;
        if (TypeByte(thread) != kThreadType || !IsNewOrChanged(thread))
            continue;
        const LONGLONG max = GetItemLongAttr(&thread, Aid(AttrDict::THREAD_MAXMESSAGEID));
        const LONGLONG lastRead = GetItemLongAttr(&thread, Aid(AttrDict::THREAD_LASTREADMESSAGEID));
        const bool unread = lastRead < max;
        const bool marked = (GetItemUIntValue(&thread, flagsAid) & kUnreadThread) != 0;
        if (unread != marked)
            ModifyItemFlags(&thread, flagsAid, unread ? 0 : kUnreadThread, unread ? kUnreadThread : 0);
        if (ItemIsInList(&thread, deletedThreads, deletedThreads) &&
            thread.GetLinkCount(Aid(AttrDict::MESSAGE_THREAD), kMessagesAfl) != 0)
            (void)MoveThreadToList(tran, &thread, 0);
    }
    return true;
}

bool CQBBase::FixNoteAttributes(CTran& tran, DWORD flags)
{
    const bool contentUpdates = (flags & QBBASE_COMMIT_NO_CONTENT_UPDATES) == 0;
    CUidVector rebuild;
    CNoteDetailsUpdater details(*this);
    for (const auto& [uid, held] : tran.GetLoadedItems().Items()) {
        CItem& item = *held;
        if (!IsNewOrChanged(item))
            continue;
        const UINT type = TypeByte(item);
        if (type == kNoteType) {
            if (IsAttrChanged(item, Aid(AttrDict::NOTEBOOK)) && !ItemIsSharedNote(&item) &&
                GetItemNoteNotebook(&item) == 0) {
                if ((flags & QBBASE_COMMIT_SYNC) != 0) {
                    CBaseLastError::SetError(BaseError::TRAN_SYNC_ERROR);
                    return false;
                }
                CString name;
                item.GetTextAttr(kNameAid, name);
                CString message;
                message.Format(u"CQBBase::FixNoteAttributes: note=\"%s\" (%u), GUID=%s: notebook is set to 0",
                               name.GetString(), uid, winx::GuidToString(item.GetGuid()).GetString());
                CBaseLastError::SetError(BaseError::INTERNAL_ERROR, message);
                FireBaseException(&tran, flags, message, 2);
                return false;
            }
            if (IsAttrChanged(item, GetContentAttrUid())) {
                if (contentUpdates) {
                    CBaseLastErrorKeeper keep;
                    RefreshContentLength(&item);
                    RefreshContentMd5(&item);
                    details.UpdateNoteDetails(item);
                    rebuild.Insert(uid);
                }
                if (tran.GetSecureDeleteState() == 0 &&
                    (GetItemUIntValue(&item, Aid(AttrDict::FLAGS)) & NOTE_FLAG_ENCRYPTED) != 0) {
                    CBaseLastErrorKeeper keep;
                    if (SetSecureDelete(true))
                        tran.MarkSecureDeleteOn();
                }
            } else if (IsAttrChanged(item, kNameAid)) {
                details.UpdateNoteTitle(item);
                rebuild.Insert(uid);
            }
        } else if (type == kResourceType && contentUpdates) {
            if (!IsAttrChanged(item, kNameAid) && !IsAttrChanged(item, Aid(AttrDict::RECODATA)) &&
                !IsAttrChanged(item, Aid(AttrDict::SEARCHTEXT)))
                continue;
            CBaseLastErrorKeeper keep;
            UINT note = 0;
            std::vector<UINT> owners;
            if (item.GetLinks(Aid(AttrDict::RESOURCE), kOwnerAfl, owners) && owners.front() != 0)
                note = owners.front();
            else
                note = GetNoteOfAltResourceInTran(tran, &item);
            if (note != 0)
                rebuild.Insert(note);
        }
    }
    if ((flags & QBBASE_COMMIT_NO_TAS_INDEX) == 0 && !rebuild.IsEmpty()) {
        CBaseLastErrorKeeper keep;
        CSharedLockGuard hold(&GetLock());
        CNoteTextBuilder builder(*this);
        for (const UINT uid : rebuild) {
            if (CItem* note = tran.GetItem(uid))
                builder.BuildNoteText(tran, *note);
        }
    }
    return true;
}

bool CQBBase::StoreResourceData(CTran& tran, DWORD)
{
    std::vector<UINT> deleted;
    for (const auto& [uid, item] : tran.GetKilledItems().Items()) {
        if (TypeByte(*item) == kResourceType)
            deleted.push_back(uid);
    }
    if (!deleted.empty()) {
        CBaseLastErrorKeeper keep;
        DeleteResourceRows(deleted);
    }

    const UINT dataAid = Aid(AttrDict::RESOURCE_DATA);
    const UINT blobAfl = TypedAttrAfl(0, atBlob);
    const UINT longAfl = TypedAttrAfl(0, atLong);
    const UINT textAfl = TypedAttrAfl(0, atText);
    for (const auto& [uid, held] : tran.GetLoadedItems().Items()) {
        CItem& resource = *held;
        if (TypeByte(resource) != kResourceType || !IsNewOrChanged(resource))
            continue;
        CAttr* blob = resource.GetAttrs().FindByKey(dataAid, blobAfl);
        if (!blob)
            continue;
        CBaseLastErrorKeeper keep;
        CAttr* longForm = resource.GetAttrs().FindByKey(dataAid, longAfl);
        CAttr* fileForm = resource.GetAttrs().FindByKey(dataAid, textAfl);
        const UINT size = blob->GetSize();
        if (size >= m_inlineDataLimit) {
            LONGLONG rowid = RowIdOf(longForm);
            if (WriteResourcesRow(uid, blob->GetData(), size, rowid)) {
                const bool linked = longForm || resource.AddLongAttr(dataAid, rowid) != nullptr;
                if (linked) {
                    resource.RemoveAttr(dataAid, blobAfl);
                    // The file stays where it is: only the item stops naming it.
                    if (fileForm)
                        resource.RemoveAttr(dataAid, textAfl);
                } else if (fileForm) {
                    resource.RemoveAttr(dataAid, textAfl);
                }
                continue;
            }
        }
        // The data stays inline: the other forms go.
        if (longForm) {
            DeleteResourceRow(*longForm);
            resource.RemoveAttr(dataAid, longAfl);
        }
        if (fileForm) {
            CString path;
            resource.GetTextAttr(dataAid, path);
            // Deleted once the commit has written the item without it.
            if (!path.IsEmpty())
                RemoveResourceFileAfterCommit(resource, path);
            resource.RemoveAttr(dataAid, textAfl);
        }
    }
    return true;
}

bool CQBBase::MoveInlineDataToResourcesTable(CItem& item, AttrDict key, AttrDict data)
{
    UINT rowUid = 0;
    {
        CBaseLastErrorKeeper keep;
        item.GetUIntAttr(Aid(key), rowUid);
    }
    if (rowUid == 0)
        return true;
    const UINT dataAid = Aid(data);
    CAttr* blob = item.GetAttrs().FindByKey(dataAid, TypedAttrAfl(0, atBlob));
    if (!blob)
        return true;
    CAttr* longForm = item.GetAttrs().FindByKey(dataAid, TypedAttrAfl(0, atLong));
    LONGLONG rowid = RowIdOf(longForm);
    if (blob->GetSize() != 0 && WriteResourcesRow(rowUid, blob->GetData(), blob->GetSize(), rowid)) {
        item.RemoveAttr(dataAid, TypedAttrAfl(0, atBlob));
        return true;
    }
    if (longForm) {
        DeleteResourceRow(*longForm);
        item.RemoveAttr(dataAid, TypedAttrAfl(0, atLong));
    }
    return true;
}

bool CQBBase::CleanUpMaterials(CTran& tran, DWORD)
{
    CBaseLastErrorKeeper keep;
    std::vector<UINT> rows;
    for (const auto& [uid, item] : tran.GetKilledItems().Items()) {
        if (TypeByte(*item) != kMaterialType)
            continue;
        for (const AttrDict key : {AttrDict::MATERIALRESOURCEID, AttrDict::MATERIALTHUMBNAILID}) {
            if (const UINT row = GetUInt(uid, Aid(key)); row != 0)
                rows.push_back(row);
        }
        CollectMaterialFiles(item->GetGuid(), m_committedMaterialFiles);
    }
    if (!rows.empty())
        DeleteResourceRows(rows);
    for (const auto& [uid, held] : tran.GetLoadedItems().Items()) {
        CItem& material = *held;
        if (TypeByte(material) != kMaterialType || !IsNewOrChanged(material))
            continue;
        MoveInlineDataToResourcesTable(material, AttrDict::MATERIALRESOURCEID, AttrDict::RESOURCE_DATA);
        MoveInlineDataToResourcesTable(material, AttrDict::MATERIALTHUMBNAILID, AttrDict::MATERIALTHUMBNAILDATA);
    }
    return true;
}

void CQBBase::CollectMaterialFiles(const GUID& guid, std::vector<CString>& paths)
{
    CString prefix;
    if (!GetMaterialFilePathByGuid(guid, u"", prefix))
        return;
    CString folder = prefix;
    const int separator = std::max(folder.ReverseFind(u'\\'), folder.ReverseFind(u'/'));
    if (separator < 0)
        return;
    folder.Truncate(separator + 1);
    WIN32_FIND_DATAW found{};
    HANDLE find = FindFirstFileW((prefix + u"*").GetString(), &found);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            paths.push_back(folder + found.cFileName);
    } while (FindNextFileW(find, &found));
    FindClose(find);
}

void CQBBase::DeleteCommittedMaterialFiles()
{
    for (const CString& path : m_committedMaterialFiles) {
        if (DeleteFileW(path.GetString()) || GetFileAttributesW(path.GetString()) == INVALID_FILE_ATTRIBUTES)
            continue;
        SetFileAttributesW(path.GetString(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(path.GetString());
    }
    m_committedMaterialFiles.clear();
}
