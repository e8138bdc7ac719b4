// CQBBase: how items leave the note database. Notes and chat threads go to
// the trash first (their tags and notebook kept as CATEGORYOLD and
// NOTEBOOKOLD); what is in the trash, a notebook with its notes, a linked
// notebook and any other item is deleted for good. Resources take their
// alternative resources with them, and their file once the deletion
// commits.

#include "qbclient/store/notedb/QBBase.h"

#include "qbclient/store/items/BaseLastError.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/sql/DBException.h"
#include "qbclient/store/sql/SQLiteConnectionRef.h"
#include "qbclient/store/sql/SQLiteStatement.h"
#include "qbclient/store/values/UidVector.h"
#include "qbclient/store/tables/ItemAttrAccessors.h"

#include "qbclient/core/dates/DateTime.h"
#include "qbclient/core/threads/Lock.h"

#include <cstring>

namespace {

constexpr UINT kMemberAfl = 0xA0;
constexpr UINT kManyAfl = 0x50;
constexpr UINT kReverseOneAfl = 0x60;  // the notes of a notebook, the messages of a thread
constexpr UINT kTagLinkAfl = 0xD0;

// The record a deleted business notebook leaves with its expunge record,
// for the sync to tell the business: kind, length, business id, GUID.
constexpr int kBusinessNotebookRecordKind = 2;
constexpr int kBusinessNotebookRecordLength = 28;

void Remember(std::vector<UINT>* deleted, UINT uid)
{
    if (deleted)
        deleted->push_back(uid);
}

// The bulk forms: how many of the uids the operation took.
template <class Each>
UINT CountSuccesses(const std::vector<UINT>& uids, Each&& each)
{
    UINT count = 0;
    for (const UINT uid : uids)
        count += each(uid) ? 1 : 0;
    return count;
}

// The notes of a notebook, those in the trash included.
void GetAllNotebookNotes(const CQBBase& base, const CItem& notebook, std::vector<UINT>& notes)
{
    notebook.GetLinks(base.Aid(AttrDict::NOTEBOOK), kReverseOneAfl, notes);
    notebook.GetLinks(base.Aid(AttrDict::NOTEBOOKOLD), kReverseOneAfl, notes);
}

}  // namespace

bool CQBBase::InOwnTran(const std::function<bool(CTran&)>& work, DWORD commitFlags)
{
    CSharedLockGuard hold(&GetLock());
    CTran tran(this);
    return work(tran) && tran.Commit(commitFlags);
}

// ---- deleting for good ----

bool CQBBase::DeleteItem(CTran& tran, UINT uid, std::vector<UINT>* deleted)
{
    if (!tran.KillItemByUid(uid))
        return false;
    Remember(deleted, uid);
    return true;
}

bool CQBBase::DeleteExistingItem(CTran& tran, UINT uid, std::vector<UINT>* deleted)
{
    return LoadInTran(tran, uid) && DeleteItem(tran, uid, deleted);
}

bool CQBBase::DeleteItemNow(UINT uid, std::vector<UINT>* deleted)
{
    return InOwnTran([&](CTran& tran) { return DeleteItem(tran, uid, deleted); });
}

UINT CQBBase::DeleteItems(CTran& tran, const std::vector<UINT>& uids, std::vector<UINT>* deleted)
{
    return CountSuccesses(uids, [&](UINT uid) { return DeleteItem(tran, uid, deleted); });
}

bool CQBBase::DeleteNotebookWithNotesInTran(CTran& tran, UINT notebook, std::vector<UINT>* deleted)
{
    CSharedLockGuard hold(&GetLock());
    CItem* item = LoadInTran(tran, notebook);
    if (!item)
        return false;
    std::vector<UINT> notes;
    GetAllNotebookNotes(*this, *item, notes);
    if (!DeleteItem(tran, notebook, deleted))
        return false;
    DeleteItems(tran, notes, deleted);
    return true;
}

bool CQBBase::DeleteNotebookWithNotes(UINT notebook)
{
    return InOwnTran([&](CTran& tran) { return DeleteNotebookWithNotesInTran(tran, notebook, nullptr); });
}

bool CQBBase::DeleteLinkedNotebook(CTran& tran, UINT notebook, std::vector<UINT>* deleted)
{
    CSharedLockGuard hold(&GetLock());
    CItem* item = LoadInTran(tran, notebook);
    if (!item)
        return false;
    std::vector<UINT> notes;
    GetAllNotebookNotes(*this, *item, notes);
    UINT businessId = 0;
    item->GetUIntAttr(Aid(AttrDict::LINKEDNOTEBOOK_BUSINESSID), businessId);
    GUID sharedNotebook = GUID_NULL;
    item->GetGuidAttr(Aid(AttrDict::LINKEDNOTEBOOK_SHAREDNOTEBOOKGUID), sharedNotebook);

    if (!DeleteItem(tran, notebook, deleted))
        return false;
    DeleteItems(tran, notes, deleted);

    UINT accountBusiness = GetBusinessIdInTran(tran, 0);
    if (accountBusiness == 0)
        accountBusiness = GetBusinessIdInTran(tran, 1);
    if (businessId != 0 && sharedNotebook != GUID_NULL && businessId == accountBusiness) {
        BYTE record[kBusinessNotebookRecordLength];
        const int kind = kBusinessNotebookRecordKind;
        const int length = kBusinessNotebookRecordLength;
        std::memcpy(record, &kind, 4);
        std::memcpy(record + 4, &length, 4);
        std::memcpy(record + 8, &businessId, 4);
        std::memcpy(record + 12, &sharedNotebook, 16);
        item->GetExpungeData().Append(record, sizeof record);
    }
    return true;
}

// ---- the trash ----

bool CQBBase::TrashNote(CTran& tran, UINT uid, std::vector<UINT>* deleted)
{
    CSharedLockGuard hold(&GetLock());
    CItem* note = LoadInTran(tran, uid);
    if (!note)
        return false;
    const UINT notebook = GetItemNoteNotebook(note);
    if (notebook != 0)
        LoadInTran(tran, notebook);

    const UINT active = Aid(AttrDict::ACTIVE_NOTES);
    const UINT linked = Aid(AttrDict::LINKED_NOTES);
    if (ItemIsActiveNote(note)) {
        // A note that cannot leave the active list stays where it is: never
        // deleted for good in place of the trash.
        if (!tran.RemoveLinkTarget(note, active, kMemberAfl, active))
            return false;
    } else if (ItemIsLinkedNote(note)) {
        if (!tran.RemoveLinkTarget(note, linked, kMemberAfl, linked))
            return false;
    } else if (ItemIsDeletedNote(note)) {
        return DeleteItem(tran, uid, deleted);
    } else if (ItemIsDeletedLinkedNote(note)) {
        // Only a never-synced note of a business notebook has nothing to keep.
        if (notebook != 0 && IsBusinessNotebookInTran(tran, notebook) && note->HasNullGuid())
            return DeleteItem(tran, uid, deleted);
        return false;
    } else if (ItemIsSharedNote(note)) {
        return DeleteItem(tran, uid, deleted);
    }

    const UINT trash =
        Aid(notebook != 0 && IsLinkedNotebookInTran(tran, notebook) ? AttrDict::DELETED_LINKED_NOTES
                                                                     : AttrDict::DELETED_NOTES);
    if (!tran.AddLink(note, trash, kMemberAfl, trash, true))
        return false;
    note->RemoveAttr(Aid(AttrDict::DATE_RESTORED), TypedAttrAfl(0, atDate));
    if (!note->SetDateAttr(Aid(AttrDict::DATE_DELETED), GetCurrentUtcDate()))
        return false;

    std::vector<UINT> tags;
    if (note->GetLinks(Aid(AttrDict::CATEGORY), kTagLinkAfl, tags)) {
        if (!tran.RemoveLink(note, Aid(AttrDict::CATEGORY), kTagLinkAfl) ||
            !tran.AddLinks(note, Aid(AttrDict::CATEGORYOLD), kTagLinkAfl, tags.data(), static_cast<UINT>(tags.size())))
            return false;
    }
    if (notebook != 0 && !MoveNoteToNotebook(tran, note, notebook, nullptr))
        return false;
    CBaseLastErrorKeeper keep;
    for (const UINT kind : {1u, 2u}) {
        const UINT afl = (kind << 16) | kTagLinkAfl;
        if (note->GetAttrs().Contains(Aid(AttrDict::CATEGORY), afl))
            tran.RemoveLink(note, Aid(AttrDict::CATEGORY), afl);
    }
    return true;
}

bool CQBBase::TrashNoteNow(UINT note)
{
    return InOwnTran([&](CTran& tran) { return TrashNote(tran, note, nullptr); });
}

UINT CQBBase::TrashNotes(CTran& tran, const std::vector<UINT>& uids, std::vector<UINT>* deleted)
{
    return CountSuccesses(uids, [&](UINT uid) { return TrashNote(tran, uid, deleted); });
}

bool CQBBase::TrashThread(CTran& tran, UINT uid, std::vector<UINT>* deleted)
{
    CSharedLockGuard hold(&GetLock());
    CItem* thread = LoadInTran(tran, uid);
    if (!thread)
        return false;
    const UINT active = Aid(AttrDict::ACTIVE_THREADS);
    const UINT trash = Aid(AttrDict::DELETED_THREADS);
    if (ItemIsInList(thread, active, active)) {
        if (!tran.RemoveLinkTarget(thread, active, kMemberAfl, active))
            return false;
    } else if (ItemIsInList(thread, trash, trash)) {
        return DeleteItem(tran, uid, deleted);
    }
    if (!tran.AddLink(thread, trash, kMemberAfl, trash, true))
        return false;
    const double now = GetCurrentUtcDate();
    thread->RemoveAttr(Aid(AttrDict::DATE_RESTORED), TypedAttrAfl(0, atDate));
    LONGLONG maxMessage = 0;
    if (CAttr* value = thread->GetAttrs().Contains(Aid(AttrDict::THREAD_MAXMESSAGEID), TypedAttrAfl(0, atLong))
                           ? thread->GetAttrs().FindByKey(Aid(AttrDict::THREAD_MAXMESSAGEID), TypedAttrAfl(0, atLong))
                           : nullptr;
        value && value->GetSize() == sizeof maxMessage)
        std::memcpy(&maxMessage, value->GetData(), sizeof maxMessage);
    if (!thread->SetDateAttr(Aid(AttrDict::DATE_DELETED), now) ||
        !thread->SetDateAttr(Aid(AttrDict::DATE_UPDATED), now) ||
        !thread->SetLongAttr(Aid(AttrDict::THREAD_MAXDELETEDMESSAGEID), maxMessage) ||
        !thread->SetLongAttr(Aid(AttrDict::THREAD_LASTREADMESSAGEID), maxMessage))
        return false;

    std::vector<UINT> contents;
    thread->GetLinks(Aid(AttrDict::MESSAGE_THREAD), kReverseOneAfl, contents);
    thread->GetLinks(Aid(AttrDict::THREADCHANGE_THREAD), kManyAfl, contents);
    DeleteItems(tran, contents, deleted);
    return true;
}

UINT CQBBase::TrashThreads(CTran& tran, const std::vector<UINT>& uids, std::vector<UINT>* deleted)
{
    return CountSuccesses(uids, [&](UINT uid) { return TrashThread(tran, uid, deleted); });
}

// ---- resources ----

bool CQBBase::DeleteResource(CTran& tran, UINT uid, std::vector<UINT>* deleted)
{
    CSharedLockGuard hold(&GetLock());
    CItem* resource = LoadInTran(tran, uid);
    if (!resource)
        return false;
    // The file (or row) goes once the deletion commits, and only when no
    // other resource names it then: equal attachments of a note share one.
    if (resource->FindAttr(Aid(AttrDict::RESOURCE_DATA)))
        RemoveResourceData(*resource);
    std::vector<UINT> alternatives;
    resource->GetLinks(Aid(AttrDict::ALT_RESOURCE), kManyAfl, alternatives);
    if (!DeleteItem(tran, uid, deleted))
        return false;
    DeleteResources(tran, alternatives, deleted);
    return true;
}

UINT CQBBase::DeleteResources(CTran& tran, const std::vector<UINT>& uids, std::vector<UINT>* deleted)
{
    return CountSuccesses(uids, [&](UINT uid) { return DeleteResource(tran, uid, deleted); });
}

bool CQBBase::DeleteAltResources(CTran& tran, CItem& note)
{
    std::vector<UINT> alternatives;
    note.GetLinks(Aid(AttrDict::ALT_RESOURCE), kManyAfl, alternatives);
    return DeleteResources(tran, alternatives, nullptr) > 0;
}

bool CQBBase::DeleteResourceRows(const std::vector<UINT>& uids)
{
    CUidVector set;
    set.Assign(uids);
    CSQLiteConnectionRef connection(this);
    CSQLiteStatement statement(connection, u"DELETE FROM resources WHERE UIDIN(uid, ?)");
    if (!statement.BindUidVector(1, set)) {
        CString text;
        text.Format(u"vuid.size()=%u", static_cast<UINT>(uids.size()));
        statement.UpdateErrorText(false);
        throw CDBException(CDBException::CantBindParameter, text);
    }
    if (!statement.StepDone()) {
        CBaseLastError::SetError(BaseError::CANT_DELETE_RESOURCES_TABLE, statement.GetErrorText());
        return false;
    }
    return true;
}
