// CQBBase: setters of notebooks (the default and the groupspaces' backing
// notebook, stacks), tags (the parent), saved searches, the shortcut bar,
// chat threads and messages, materials and resources.

#include "qbclient/store/notedb/QBBase.h"

#include "qbclient/store/account/AccountQueries.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/tables/ItemAttrAccessors.h"
#include "qbclient/store/values/Attr.h"

#include "qbclient/core/threads/Lock.h"

#include "platform/File.h"

#include <set>

using account::IndexedAfl;
using account::kBackingNotebookFlag;
using account::kDefaultNotebookFlag;
using account::kNoDefaultRestriction;
using account::kOneAfl;
using account::kPlainLinkAfl;

namespace {

constexpr UINT kQueryFormatBits = 0xF;
constexpr UINT kAttachmentLinkAfl = 0x10;

}  // namespace

// ---- notebooks ----

// Moves a flag that one notebook of a kind holds from `current` to `target`.
static void MoveNotebookFlag(CQBBase& base, CTran& tran, UINT current, CItem* target, UINT flag)
{
    if (!target || current == target->GetUid())
        return;
    if (current != 0) {
        CSharedLockGuard hold(base.GetLock());
        base.ModifyItemFlags(tran.GetItem(current), base.Aid(AttrDict::FLAGS), flag, 0);
    }
    base.ModifyItemFlags(target, base.Aid(AttrDict::FLAGS), 0, flag);
}

bool CQBBase::MakeDefaultNotebookInTran(CTran& tran, CItem* notebook)
{
    MoveNotebookFlag(*this, tran, GetDefaultNotebookInTran(tran, true), notebook, kDefaultNotebookFlag);
    return true;
}

bool CQBBase::SetDefaultNotebookInTran(CTran& tran, UINT notebook)
{
    CItem* item = LoadInTran(tran, notebook);
    if (!item || !ItemIsInList(item, Aid(AttrDict::NOTEBOOKS), Aid(AttrDict::NOTEBOOKS)))
        return false;
    return MakeDefaultNotebookInTran(tran, item);
}

bool CQBBase::SetDefaultNotebook(UINT notebook)
{
    CTran tran(this);
    return SetDefaultNotebookInTran(tran, notebook) && tran.Commit(0);
}

bool CQBBase::SetDefaultBusinessNotebook(UINT notebook)
{
    if (!IsBusinessNotebook(notebook))
        return false;
    CTran tran(this);
    CItem* item = LoadInTran(tran, notebook);
    if (!item || (GetItemNotebookRestrictions(item) & kNoDefaultRestriction))
        return false;
    MoveNotebookFlag(*this, tran, GetDefaultLinkedNotebookInTran(tran, true), item, kDefaultNotebookFlag);
    return tran.Commit(0);
}

bool CQBBase::SetGroupspacesBackingNotebookInTran(CTran& tran, CItem* notebook)
{
    MoveNotebookFlag(*this, tran, GetGroupspacesBackingNotebookInTran(tran), notebook, kBackingNotebookFlag);
    return true;
}

bool CQBBase::SetGroupspacesBackingLinkedNotebookInTran(CTran& tran, CItem* notebook)
{
    if (!notebook || (GetItemNotebookRestrictions(notebook) & kNoDefaultRestriction))
        return false;
    MoveNotebookFlag(*this, tran, GetGroupspacesBackingLinkedNotebookInTran(tran), notebook, kBackingNotebookFlag);
    return true;
}

bool CQBBase::RenameStackInTran(CTran& tran, const char16_t* oldName, const char16_t* newName)
{
    std::vector<UINT> notebooks;
    if (!GetLinkedStackNotebooksInTran(tran, oldName, notebooks))
        return false;
    for (UINT notebook : notebooks)
        SetItemTextAttr(LoadInTran(tran, notebook), Aid(AttrDict::NOTEBOOK_STACK), newName);
    return true;
}

// ---- tags and saved searches ----

bool CQBBase::SetTagParentInTran(CTran& tran, CItem* tag, UINT parent)
{
    if (!tag)
        return false;
    const UINT tags = Aid(AttrDict::CATEGORIES);
    const bool isQuery = ItemIsInList(tag, Aid(AttrDict::QUERIES), Aid(AttrDict::QUERIES));
    if (!isQuery && !ItemIsInList(tag, tags, tags))
        return false;
    const UINT subcategory = Aid(AttrDict::SUBCATEGORY);
    if (parent != 0) {
        const CItem* parentItem = LoadInTran(tran, parent);
        if (!parentItem || (!isQuery && !ItemIsInList(parentItem, tags, tags)))
            return false;
        // A tag under itself or under one of its descendants would make
        // the tree a loop.
        std::set<UINT> seen;
        for (const CItem* up = parentItem; up && seen.insert(up->GetUid()).second;
             up = LoadInTran(tran, GetItemTagParent(up))) {
            if (up->GetUid() == tag->GetUid())
                return false;
            if (GetItemTagParent(up) == 0)
                break;
        }
    }
    if (const UINT current = GetItemTagParent(tag); current != 0 && !LoadInTran(tran, current))
        return false;
    if (parent != 0)
        return SetLinksOfItemInTran(tran, tag, subcategory, kOneAfl, {parent});
    if (!SetLinksOfItemInTran(tran, tag, subcategory, kOneAfl, {}))
        return false;
    // The commit then writes the tag as changed, so the service learns the
    // tag has no parent any more.
    if (CAttr* name = tag->GetAttrs().FindByKey(0, TypedAttrAfl(0, atText))) {
        const CString text = GetLoadedItemNameString(tag, false);
        name->SetText(text);  // the same text, now marked as changed
    }
    tag->MarkChanged();
    return true;
}

bool CQBBase::SetTagParentByUidInTran(CTran& tran, UINT tag, UINT parent)
{
    return SetTagParentInTran(tran, LoadInTran(tran, tag), parent);
}

bool CQBBase::SetTagParent(UINT tag, UINT parent)
{
    CTran tran(this);
    return SetTagParentByUidInTran(tran, tag, parent) && tran.Commit(0);
}

bool CQBBase::SetItemSavedSearchQuery(CItem* search, const char16_t* query, UINT format)
{
    if (!SetItemTextAttr(search, Aid(AttrDict::QUERY), query))
        return false;
    ModifyItemFlags(search, Aid(AttrDict::FLAGS), kQueryFormatBits, format & kQueryFormatBits);
    return true;
}

bool CQBBase::SetSavedSearchQueryInTran(CTran& tran, UINT search, const char16_t* query, UINT format)
{
    return SetItemSavedSearchQuery(LoadInTran(tran, search), query, format);
}

bool CQBBase::SetShortcutsInTran(CTran& tran, const std::vector<UINT>& targets, double date)
{
    CItem* shortcuts = LoadInTran(tran, Aid(AttrDict::SHORTCUT_ITEMS));
    if (!shortcuts)
        return false;
    const UINT aid = Aid(AttrDict::SHORTCUT_ITEM);
    {
        CSharedLockGuard hold(GetLock());
        std::vector<UINT> positions;
        for (const auto& value : shortcuts->GetAttrs()) {
            if (value->GetAid() == aid)
                positions.push_back(value->GetAfl());
        }
        for (UINT afl : positions)
            tran.RemoveLink(shortcuts, aid, afl);
    }
    UINT position = 0;
    for (UINT target : targets) {
        if (SetLinksOfItemInTran(tran, shortcuts, aid, IndexedAfl(position, kPlainLinkAfl), {target}))
            ++position;
    }
    return SetItemDateAttr(shortcuts, Aid(AttrDict::DATE_UPDATED), date);
}

// ---- threads and messages ----

bool CQBBase::MoveThreadToList(CTran& tran, CItem* thread, UINT kind)
{
    if (!thread || kind > 1)
        return false;
    const UINT active = Aid(AttrDict::ACTIVE_THREADS);
    const UINT deleted = Aid(AttrDict::DELETED_THREADS);
    CSharedLockGuard hold(GetLock());
    tran.RemoveLink(thread, active, kOneAfl);
    tran.RemoveLink(thread, deleted, kOneAfl);
    const UINT list = kind == 0 ? active : deleted;
    return tran.AddLink(thread, list, kOneAfl, list, true) != nullptr;
}

bool CQBBase::MoveThreadToListByUid(CTran& tran, UINT thread, UINT kind)
{
    return MoveThreadToList(tran, LoadInTran(tran, thread), kind);
}

bool CQBBase::SetMessageAttachmentsInTran(CTran& tran, CItem* message, const std::vector<UINT>& attachments)
{
    if (!message)
        return false;
    const UINT aid = Aid(AttrDict::MESSAGE_ATTACHMENT);
    message->DeleteAttrs(aid);
    CSharedLockGuard hold(GetLock());
    UINT position = 0;
    for (UINT attachment : attachments) {
        if (!tran.AddLink(message, aid, IndexedAfl(position++, kAttachmentLinkAfl), attachment, true))
            return false;
    }
    return true;
}

bool CQBBase::ResetMessagingDataInTran(CTran& tran)
{
    std::vector<UINT> doomed;
    for (AttrDict list : {AttrDict::ACTIVE_THREADS, AttrDict::DELETED_THREADS, AttrDict::CONTACTS,
                          AttrDict::IDENTITIES, AttrDict::THREAD_CHANGES})
        GetListMembersInTran(tran, doomed, Aid(list));
    {
        CSharedLockGuard hold(GetLock());
        for (UINT uid : doomed) {
            if (!tran.KillItemByUid(uid))
                return false;
        }
    }
    return SetItemLongAttr(LoadBaseItem(tran), Aid(AttrDict::LASTMESSAGEEVENTID), 0);
}

bool CQBBase::ResetMessagingData()
{
    CTran tran(this);
    return ResetMessagingDataInTran(tran) && tran.Commit(0);
}

// ---- materials and resources ----

bool CQBBase::ModifyMaterialStatusInTran(CTran& tran, UINT material, UINT clear, UINT set)
{
    CItem* item = LoadInTran(tran, material);
    if (!item)
        return false;
    const UINT status = GetItemUIntAttr(item, Aid(AttrDict::MATERIALSTATUS));
    return SetItemUIntAttr(item, Aid(AttrDict::MATERIALSTATUS), (status & ~clear) | set);
}

bool CQBBase::ModifyMaterialStatus(UINT material, UINT clear, UINT set)
{
    CTran tran(this);
    return ModifyMaterialStatusInTran(tran, material, clear, set) && tran.Commit(0);
}

bool CQBBase::SetMaterialThumbnail(CItem* material, const void* data, UINT size)
{
    if (!material)
        return false;
    // Written beside the file and renamed over it, so a reader never sees
    // half a thumbnail.
    CString path;
    if (GetMaterialFilePathByGuid(material->GetGuid(), u"_THUMB", path) &&
        winx::WriteWholeFileAtomically(path, data, size))
        return true;
    return material->SetBlobAttr(Aid(AttrDict::MATERIALTHUMBNAILDATA), data, size) != nullptr;
}

bool CQBBase::SetMaterialThumbnailInTran(CTran& tran, UINT material, const void* data, UINT size)
{
    return SetMaterialThumbnail(LoadInTran(tran, material), data, size);
}

bool CQBBase::SetResourceNoteInTran(CTran& tran, CItem* resource, UINT note)
{
    if (!resource)
        return false;
    if (note != 0)
        return SetLinksOfItemInTran(tran, resource, Aid(AttrDict::RESOURCE), kOneAfl, {note});
    return SetLinksOfItemInTran(tran, resource, Aid(AttrDict::RESOURCE), kOneAfl, {});
}

CItem* CQBBase::ReplaceAltResourceInTran(CTran& tran, CItem* resource, const void* data, UINT size)
{
    if (!resource)
        return nullptr;
    std::vector<UINT> alternates;
    GetItemLinkAttr(resource, Aid(AttrDict::ALT_RESOURCE), account::kManyAfl, alternates);
    for (UINT alternate : alternates) {
        CItem* item = LoadInTran(tran, alternate);
        if (!item)
            continue;
        RemoveResourceData(*item);
        CSharedLockGuard hold(GetLock());
        if (!tran.KillItem(item))
            return nullptr;
    }
    if (!data || size == 0)
        return nullptr;
    CItem* created = CreateAltResource(tran, resource, GetLoadedItemNameString(resource, false), data, size);
    if (!created)
        return nullptr;
    CString text;
    if (resource->GetTextAttr(Aid(AttrDict::RESOURCE_DATA_TYPE), text))
        created->SetTextAttr(Aid(AttrDict::RESOURCE_DATA_TYPE), text);
    if (resource->GetTextAttr(Aid(AttrDict::FILE_NAME), text))
        created->SetTextAttr(Aid(AttrDict::FILE_NAME), text);
    return created;
}
