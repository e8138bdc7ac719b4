// CQBBase: putting a note into one of the five note lists, moving it to
// another notebook (between the personal, linked and business worlds, with
// the loss of its service identity and the re-mapping of its tags), and
// restoring it from the trash.

#include "qbclient/store/notedb/QBBase.h"

#include "qbclient/store/items/BaseLastError.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/tables/ItemAttrAccessors.h"
#include "qbclient/store/items/Tran.h"

#include "qbclient/core/dates/DateTime.h"
#include "qbclient/core/threads/Lock.h"

#include <algorithm>
#include <cassert>

namespace {

constexpr UINT kMemberAfl = 0xA0;
constexpr UINT kNotebookAfl = 0x90;
constexpr UINT kTagLinkAfl = 0xD0;
constexpr UINT kNoteResourcesAfl = 0x50;
constexpr UINT kLocalNotebook = 0x2;
constexpr UINT kGroupspacesBackingNotebook = 0x4000000;
constexpr UINT kCannotCreateTags = 0x2000;

void SetError(UINT* error, UINT code)
{
    if (error)
        *error = code;
}

}  // namespace

// Takes the note out of one list and into another, both with reciprocals.
static bool ChangeList(CQBBase& base, CTran& tran, CItem* note, AttrDict from, AttrDict to)
{
    const UINT oldList = base.Aid(from);
    const UINT newList = base.Aid(to);
    return tran.RemoveLinkTarget(note, oldList, kMemberAfl, oldList) &&
           tran.AddLink(note, newList, kMemberAfl, newList, true) != nullptr;
}

static bool AddToList(CQBBase& base, CTran& tran, CItem* note, AttrDict to)
{
    const UINT list = base.Aid(to);
    return tran.AddLink(note, list, kMemberAfl, list, true) != nullptr;
}

bool CQBBase::SetNoteListInTran(CTran& tran, CItem* note, UINT listKind)
{
    if (!note || listKind < 1 || listKind > std::size(kNoteLists))
        return false;
    CSharedLockGuard hold(&GetLock());
    const UINT notebook = GetItemNoteNotebook(note);
    {
        CBaseLastErrorKeeper keep;
        for (AttrDict list : kNoteLists) {
            const UINT uid = Aid(list);
            if (ItemIsInList(note, uid, uid))
                tran.RemoveLinkTarget(note, uid, kMemberAfl, uid);
        }
    }
    if (!AddToList(*this, tran, note, kNoteLists[listKind - 1]))
        return false;
    // The notebook link follows the trash state.
    if (notebook != 0)
        MoveNoteToNotebook(tran, note, notebook, nullptr);
    return true;
}

bool CQBBase::MoveNoteToNotebook(CTran& tran, CItem* note, UINT notebook, UINT* error)
{
    if (!note)
        return false;
    CSharedLockGuard hold(&GetLock());
    const bool active = ItemIsActiveNote(note);
    const bool deleted = ItemIsDeletedNote(note);
    const bool linked = ItemIsLinkedNote(note);
    const bool deletedLinked = ItemIsDeletedLinkedNote(note);
    if (!active && !deleted && !linked && !deletedLinked) {
        SetError(error, moveNotInNoteList);
        return false;
    }
    const UINT current = GetItemNoteNotebook(note);
    CItem* currentNotebook = current ? tran.GetItem(current) : nullptr;
    bool listChanged = false;
    CItem* target = nullptr;
    if (notebook != 0) {
        target = tran.GetItem(notebook);
        if (!target) {
            SetError(error, moveTargetNotLoaded);
            return false;
        }
        struct Step {
            bool applies;
            AttrDict from;
            AttrDict to;
            UINT failure;
        };
        std::vector<Step> steps;
        if (IsLinkedNotebookInTran(tran, notebook)) {
            if (!linked && !deletedLinked) {
                if (active)
                    steps.push_back({true, AttrDict::ACTIVE_NOTES, AttrDict::LINKED_NOTES, moveToLinkedFailed});
                else if (deleted)
                    steps.push_back(
                        {true, AttrDict::DELETED_NOTES, AttrDict::DELETED_LINKED_NOTES, moveToDeletedLinkedFailed});
                else
                    steps.push_back({false, AttrDict::LINKED_NOTES, AttrDict::LINKED_NOTES, moveAddLinkedFailed});
            }
        } else if (ItemIsNotebook(target)) {
            if (!active && !deleted) {
                if (linked)
                    steps.push_back({true, AttrDict::LINKED_NOTES, AttrDict::ACTIVE_NOTES, moveToActiveFailed});
                else if (deletedLinked)
                    steps.push_back({true, AttrDict::DELETED_LINKED_NOTES, AttrDict::DELETED_NOTES, moveToDeletedFailed});
                else
                    steps.push_back({false, AttrDict::ACTIVE_NOTES, AttrDict::ACTIVE_NOTES, moveAddActiveFailed});
            }
        } else {
            SetError(error, moveTargetNotNotebook);
            return false;
        }
        for (const Step& step : steps) {
            const bool moved = step.applies ? ChangeList(*this, tran, note, step.from, step.to)
                                            : AddToList(*this, tran, note, step.to);
            if (!moved) {
                SetError(error, step.failure);
                return false;
            }
            listChanged = true;
        }
    }

    // The notebook link: NOTEBOOKOLD while in the trash, else NOTEBOOK.
    const bool trashed = ItemIsDeletedNote(note) || ItemIsDeletedLinkedNote(note);
    const UINT kept = Aid(trashed ? AttrDict::NOTEBOOKOLD : AttrDict::NOTEBOOK);
    const UINT other = Aid(trashed ? AttrDict::NOTEBOOK : AttrDict::NOTEBOOKOLD);
    {
        CBaseLastErrorKeeper keep;
        if (note->GetAttrs().FindLink(other, kNotebookAfl))
            tran.RemoveLink(note, other, kNotebookAfl);
    }
    if (target) {
        if (!tran.SetLinks(note, kept, kNotebookAfl, &notebook, 1)) {
            SetError(error, moveSetNotebookFailed);
            return false;
        }
    } else if (note->GetAttrs().FindLink(kept, kNotebookAfl) && !tran.RemoveLink(note, kept, kNotebookAfl)) {
        SetError(error, moveRemoveNotebookFailed);
        return false;
    }

    // The service identity: a note that changes worlds, or moves into a
    // local notebook, is created anew where it now lives.
    if (target && !note->HasNullGuid()) {
        const bool intoLocal = (GetItemNotebookTypeFlags(target) & kLocalNotebook) != 0 &&
                               !(ItemIsNotebook(target) &&
                                 (GetItemUIntAttr(target, Aid(AttrDict::FLAGS)) & kGroupspacesBackingNotebook) != 0);
        if (listChanged || intoLocal) {
            note->SetFlags(note->GetFlags() | CItem::FLAG_EXPUNGE_REPLACED_GUID);
            [[maybe_unused]] const bool cleared = tran.ChangeItemGuid(note, GUID_NULL);
            assert(cleared && "any GUID gives way to the null GUID, which no item owns alone");
            std::vector<UINT> resources;
            GetItemLinkAttr(note, Aid(AttrDict::RESOURCE), kNoteResourcesAfl, resources);
            for (UINT uid : resources) {
                CItem* resource = tran.GetItem(uid);
                if (resource && !resource->HasNullGuid()) {
                    [[maybe_unused]] const bool resourceCleared = tran.ChangeItemGuid(resource, GUID_NULL);
                    assert(resourceCleared && "any GUID gives way to the null GUID");
                }
            }
        }
    }

    // Tags of a live note.
    const UINT category = Aid(AttrDict::CATEGORY);
    if (!trashed && GetItemLinkCount(note, category, kTagLinkAfl) != 0) {
        if (!target) {
            CBaseLastErrorKeeper keep;
            tran.RemoveLink(note, category, kTagLinkAfl);
            if (note->GetAttrs().FindLink(Aid(AttrDict::CATEGORYOLD), kTagLinkAfl))
                tran.RemoveLink(note, Aid(AttrDict::CATEGORYOLD), kTagLinkAfl);
        } else if (currentNotebook) {
            const bool bothPersonal = ItemIsNotebook(currentNotebook) && ItemIsNotebook(target);
            const bool bothBusiness =
                IsBusinessNotebookInTran(tran, current) && IsBusinessNotebookInTran(tran, notebook);
            if (!bothPersonal && !bothBusiness)
                RemapNoteTags(tran, *note, *target);
        }
    }

    if (!tran.ValidateLinks(note)) {
        SetError(error, moveLinksInconsistent);
        return false;
    }
    return true;
}

bool CQBBase::RemapNoteTags(CTran& tran, CItem& note, CItem& target)
{
    const UINT category = Aid(AttrDict::CATEGORY);
    std::vector<UINT> oldTags;
    GetItemLinkAttr(&note, category, kTagLinkAfl, oldTags);
    std::vector<CString> names;
    for (UINT tag : oldTags) {
        CString name;
        if (GetItemNameInTran(tran, tag, name, false))
            names.push_back(name);
    }
    {
        CBaseLastErrorKeeper keep;
        tran.RemoveLink(&note, category, kTagLinkAfl);
    }
    const bool linkedTarget = ItemIsLinkedNotebook(&target);
    const bool mayCreate = (GetItemNotebookRestrictions(&target) & kCannotCreateTags) == 0;
    std::vector<UINT> tags;
    for (const CString& name : names) {
        UINT tag = linkedTarget ? FindNotebookTagByNameInTran(tran, target.GetUid(), name.GetString())
                                : FindTagByNameInTran(tran, name.GetString());
        if (tag == 0 && mayCreate) {
            CItem* created = linkedTarget ? CreateLinkedTagItem(tran, name.GetString(), target.GetUid())
                                          : CreateTagItem(tran, name.GetString());
            tag = created ? created->GetUid() : 0;
        }
        if (tag != 0)
            tags.push_back(tag);
    }
    return tags.empty() || SetNoteTagsInTran(tran, &note, tags, 0);
}

bool CQBBase::MoveNoteToNotebookInTran(CTran& tran, UINT note, UINT notebook)
{
    CSharedLockGuard hold(&GetLock());
    return MoveNoteToNotebook(tran, tran.GetItem(note), notebook, nullptr);
}

bool CQBBase::MoveNoteToNotebookByUid(UINT note, UINT notebook)
{
    CTran tran(this);
    if (!MoveNoteToNotebookInTran(tran, note, notebook))
        return false;
    return tran.Commit(0);
}

// ---- restoring from the trash ----

bool CQBBase::RestoreNoteInTran(CTran& tran, CItem* note, UINT options)
{
    if (!note)
        return false;
    if (ItemIsActiveNote(note) || ItemIsLinkedNote(note) || ItemIsSharedNote(note))
        return true;
    CSharedLockGuard hold(&GetLock());
    const UINT notebook = GetFirstItemLink(note, Aid(AttrDict::NOTEBOOKOLD), kNotebookAfl);
    const AttrDict from = ItemIsDeletedLinkedNote(note) ? AttrDict::DELETED_LINKED_NOTES : AttrDict::DELETED_NOTES;
    const UINT fromList = Aid(from);
    if (!tran.RemoveLinkTarget(note, fromList, kMemberAfl, fromList))
        return false;
    const bool linked = notebook != 0 && IsLinkedNotebookInTran(tran, notebook);
    if (!AddToList(*this, tran, note, linked ? AttrDict::LINKED_NOTES : AttrDict::ACTIVE_NOTES))
        return false;

    const UINT oldCategory = Aid(AttrDict::CATEGORYOLD);
    std::vector<UINT> tags;
    GetItemLinkAttr(note, oldCategory, kTagLinkAfl, tags);
    if (!tags.empty()) {
        CBaseLastErrorKeeper keep;
        tran.RemoveLink(note, oldCategory, kTagLinkAfl);
    }
    if ((options & 0x1) == 0 && !tags.empty())
        SetNoteTagsInTran(tran, note, tags, 0);

    if ((options & 0x2) != 0) {
        CBaseLastErrorKeeper keep;
        if (note->GetAttrs().FindLink(Aid(AttrDict::NOTEBOOKOLD), kNotebookAfl))
            tran.RemoveLink(note, Aid(AttrDict::NOTEBOOKOLD), kNotebookAfl);
    } else {
        MoveNoteToNotebook(tran, note, notebook, nullptr);
    }
    {
        CBaseLastErrorKeeper keep;
        note->DeleteAttrs(Aid(AttrDict::DATE_DELETED));
    }
    note->SetDateAttr(Aid(AttrDict::DATE_RESTORED), GetCurrentUtcDate());
    return true;
}

bool CQBBase::RestoreNoteByUidInTran(CTran& tran, UINT note, UINT options)
{
    CSharedLockGuard hold(&GetLock());
    return RestoreNoteInTran(tran, tran.GetItem(note), options);
}
