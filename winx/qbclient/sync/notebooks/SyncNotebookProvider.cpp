#include "qbclient/sync/notebooks/SyncNotebookProvider.h"

#include "qbclient/api/wire/BufferSerializers.h"
#include "qbclient/app/base/intl/SyncIntlResources.h"
#include "qbclient/core/lifetime/Singleton.h"
#include "qbclient/core/threads/Lock.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/tables/ItemAttrAccessors.h"
#include "qbclient/sync/base/SyncBaseWriter.h"
#include "qbclient/sync/base/SyncLog.h"

#include <vector>

namespace qbsync {

namespace {

constexpr const char16_t* kConflictNotebookDefault = u"Conflicting Changes";
constexpr const char16_t* kUnsyncedNotebookDefault = u"Unsynced Notes";
constexpr const char16_t* kRepairCommitName = u"fixOrbisNotebookData";
constexpr DWORD kRepairCommitFlags = 15;
// Open flag of a database whose repairs all count as done.
constexpr DWORD kOpenSkipsRepairs = 0x2;

constexpr UINT kDefaultNotebookFlag = 0x1;
constexpr UINT kPreferredNotebookFlag = 0x1000000;
constexpr UINT kNoDefaultRestriction = 0x2;

CString OrDefault(const CString& text, const char16_t* fallback)
{
    return text.IsEmpty() ? CString(fallback) : text;
}

const char16_t* Plural(size_t count, const char16_t* one, const char16_t* many)
{
    return count == 1 ? one : many;
}

// The default-flagged notebook, else the preferred one, else the first
// whose restrictions let it take notes (no restrictions value counts as
// unrestricted), in list order.
UINT PickForNewNotes(CQBBase& base, CTran& tran, const std::vector<UINT>& notebooks, bool onlyDefault)
{
    std::vector<const CItem*> items;
    {
        CSharedLockGuard hold(base.GetLock());
        for (UINT uid : notebooks) {
            if (const CItem* item = tran.GetItem(uid))
                items.push_back(item);
        }
    }
    const UINT flagsAid = base.Aid(AttrDict::FLAGS);
    const UINT restrictionsAid = base.Aid(AttrDict::NOTEBOOK_RESTRICTIONS);
    for (UINT flag : {kDefaultNotebookFlag, kPreferredNotebookFlag}) {
        for (const CItem* item : items) {
            if (GetItemUIntAttr(item, flagsAid) & flag)
                return item->GetUid();
        }
        if (onlyDefault)
            return 0;
    }
    for (const CItem* item : items) {
        if (!(GetItemUIntAttr(item, restrictionsAid) & kNoDefaultRestriction))
            return item->GetUid();
    }
    return 0;
}

}  // namespace

CString ConflictNotebookName()
{
    CString name;
    if (CSyncIntlResources* texts = CSingletonT<CSyncIntlResources>::Instance())
        name = texts->GetConflictingChangesNotebookName();
    return OrDefault(name, kConflictNotebookDefault);
}

CString UnsyncedNotesNotebookName()
{
    CString name;
    if (CSyncIntlResources* texts = CSingletonT<CSyncIntlResources>::Instance())
        name = texts->GetUnsyncedNotesNotebookName();
    return OrDefault(name, kUnsyncedNotebookDefault);
}

CSyncNotebookProvider* CSyncNotebookProvider::Instance()
{
    return CSingletonT<CSyncNotebookProvider>::Instance();
}

UINT CSyncNotebookProvider::FindOrCreateNotebook(CQBBase& base, CTran& tran, const char16_t* name, bool inBusiness)
{
    if (!name || !*name)
        return 0;
    if (const UINT found = base.FindNotebookByNameInTran(tran, name))
        return found;
    if (inBusiness && base.GetBusinessIdInTran(tran, 0) != 0) {
        CItem* created = base.CreateBusinessNotebookItem(tran, name);
        return created ? created->GetUid() : 0;
    }
    CItem* created = base.CreateNotebookItem(tran, name);
    if (!created)
        return 0;
    created->SetUIntAttr(base.Aid(AttrDict::FLAGS), GetItemUIntAttr(created, base.Aid(AttrDict::FLAGS)) | kLocalNotebookFlag);
    return created->GetUid();
}

UINT CSyncNotebookProvider::GetConflictNotebookInTran(CQBBase& base, CTran& tran)
{
    return FindOrCreateNotebook(base, tran, ConflictNotebookName(), false);
}

UINT CSyncNotebookProvider::GetUnsyncedNotesNotebook(CQBBase& base, CTran& tran)
{
    return FindOrCreateNotebook(base, tran, UnsyncedNotesNotebookName(), false);
}

UINT CSyncNotebookProvider::NamedNotebookCommitted(CQBBase& base, const CString& name, const char16_t* commitName)
{
    CSharedLockGuard hold(base.GetLock());
    CTran tran(&base);
    const UINT notebook = FindOrCreateNotebook(base, tran, name, false);
    if (notebook == 0 || !CommitSyncTransaction(tran, commitName, 0))
        return 0;
    return notebook;
}

UINT CSyncNotebookProvider::GetConflictNotebookCommitted(CQBBase& base)
{
    return NamedNotebookCommitted(base, ConflictNotebookName(), u"conflictNotebook");
}

UINT CSyncNotebookProvider::GetUnsyncedNotebookCommitted(CQBBase& base)
{
    return NamedNotebookCommitted(base, UnsyncedNotesNotebookName(), u"unsyncedNotebook");
}

UINT CSyncNotebookProvider::GetFallbackNotebook(CQBBase& base, bool preferDefault)
{
    CSharedLockGuard hold(base.GetLock());
    CTran tran(&base);
    UINT notebook = 0;
    if (preferDefault) {
        std::vector<UINT> notebooks;
        base.GetListMembersInTran(tran, notebooks, base.Aid(AttrDict::NOTEBOOKS));
        notebook = PickForNewNotes(base, tran, notebooks, false);
    } else {
        notebook = base.GetDefaultNotebookInTran(tran, false);
    }
    if (notebook == 0 || !CommitSyncTransaction(tran, u"fallbackNotebook", 0))
        return 0;
    return notebook;
}

UINT CSyncNotebookProvider::GetNotebookForNewNotes(CQBBase& base, bool business)
{
    CSharedLockGuard hold(base.GetLock());
    CTran tran(&base);  // read only, never committed
    std::vector<UINT> notebooks;
    if (business) {
        base.GetBusinessLinkedNotebooksInTran(tran, notebooks);
        return PickForNewNotes(base, tran, notebooks, false);
    }
    base.GetListMembersInTran(tran, notebooks, base.Aid(AttrDict::NOTEBOOKS));
    return PickForNewNotes(base, tran, notebooks, true);
}

// ---- repairs ----

bool CSyncNotebookProvider::LoadNotebookOwnerName(CQBBase& base, CTran* tran, const CItem& notebook, CString& name)
{
    name.Empty();
    quillbox::orbis::Notebook stored;
    if (!LoadNotebookStruct(base, notebook.GetUid(), stored, tran))
        return false;
    const quillbox::orbis::User& contact = stored.contact;
    const std::string& owner = !contact.name.empty() ? contact.name : contact.username;
    name = CString(std::string_view(owner));
    return !name.IsEmpty();
}

bool CSyncNotebookProvider::RepairNotebookData(CQBBase& base)
{
    const bool skip = (base.GetOpenFlags() & kOpenSkipsRepairs) != 0;
    const UINT localFlags = base.GetBaseLocalFlags();

    bool ownersDone = (localFlags & kOwnerNamesRepaired) != 0;
    if (!ownersDone && (skip || RepairOwnerNames(base)))
        ownersDone = base.ModifyBaseLocalFlags(0, kOwnerNamesRepaired);

    if (localFlags & kSharedNotesRepaired)
        return ownersDone;
    if (!skip && !RepairSharedNotes(base))
        return false;
    return base.ModifyBaseLocalFlags(0, kSharedNotesRepaired) && ownersDone;
}

bool CSyncNotebookProvider::RepairOwnerNames(CQBBase& base)
{
    CSharedLockGuard hold(base.GetLock());
    CTran tran(&base);
    const UINT ownerAid = base.Aid(AttrDict::BUSINESSNOTEBOOK_OWNERDISPLAYNAME);
    std::vector<CItem*> missing;
    {
        std::vector<UINT> notebooks;
        base.GetBusinessLinkedNotebooksInTran(tran, notebooks);
        for (UINT uid : notebooks) {
            CItem* item = tran.GetItem(uid);
            if (item && GetItemTextAttr(item, ownerAid).IsEmpty())
                missing.push_back(item);
        }
    }
    if (missing.empty())
        return true;
    SyncLogInfo(u"Fixing %u business %s (owner display name)", static_cast<UINT>(missing.size()),
                Plural(missing.size(), u"notebook", u"notebooks"));
    for (CItem* notebook : missing) {
        CString owner;
        if (LoadNotebookOwnerName(base, &tran, *notebook, owner))
            notebook->SetTextAttr(ownerAid, owner);
    }
    return CommitSyncTransaction(tran, kRepairCommitName, kRepairCommitFlags);
}

bool CSyncNotebookProvider::RepairSharedNotes(CQBBase& base)
{
    CSharedLockGuard hold(base.GetLock());
    CTran tran(&base);
    const UINT shardAid = base.Aid(AttrDict::SHAREDNOTE_SHARDID);
    const UINT userAid = base.Aid(AttrDict::SHAREDNOTE_USERID);
    std::vector<CItem*> incomplete;
    {
        std::vector<UINT> notes;
        base.GetListMembersInTran(tran, notes, base.Aid(AttrDict::SHARED_NOTES));
        for (UINT uid : notes) {
            CItem* note = tran.GetItem(uid);
            if (note && (GetItemTextAttr(note, shardAid).IsEmpty() || GetItemUIntAttr(note, userAid) == 0))
                incomplete.push_back(note);
        }
    }
    if (incomplete.empty())
        return true;
    SyncLogInfo(u"Fixing %u shared %s (shard id or user id)", static_cast<UINT>(incomplete.size()),
                Plural(incomplete.size(), u"note", u"notes"));
    const UINT attachmentShardAid = base.Aid(AttrDict::ATTACHMENT_SHARDID);
    const UINT attachmentUserAid = base.Aid(AttrDict::ATTACHMENT_USERID);
    for (CItem* note : incomplete) {
        if (note->HasNullGuid())
            continue;
        std::vector<UINT> attachments;
        base.GetAttachmentUids(note->GetGuid(), attachments);
        CString shard;
        UINT user = 0;
        for (UINT uid : attachments) {
            const CItem* attachment = tran.GetItem(uid);
            if (!attachment)
                continue;
            if (user == 0)
                user = GetItemUIntAttr(attachment, attachmentUserAid);
            if (shard.IsEmpty())
                shard = GetItemTextAttr(attachment, attachmentShardAid);
            if (user != 0 && !shard.IsEmpty()) {
                note->SetTextAttr(shardAid, shard);
                note->SetUIntAttr(userAid, user);
                break;
            }
        }
    }
    return CommitSyncTransaction(tran, kRepairCommitName, kRepairCommitFlags);
}

}  // namespace qbsync
