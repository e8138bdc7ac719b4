// The two note calls of the utility service: creating a note under the
// GUID chosen here, and updating a note only while its update sequence
// number still matches. Both send the note without its resources, name the
// resources that become active or inactive by body hash, and then upload
// the new bodies one by one.

#include "qbclient/sync/upload/SyncSendChanges.h"
#include "qbclient/sync/download/ResourceRecoDataWriterTask.h"

#include "qbclient/api/values/OrbisConversions.h"
#include "qbclient/api/values/OrbisExceptions.h"
#include "qbclient/core/text/TextFormat.h"
#include "qbclient/core/threads/Lock.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/tables/ItemAttrAccessors.h"
#include "qbclient/sync/base/QBBaseNoteDatabase.h"
#include "qbclient/sync/base/SyncBaseWriter.h"
#include "qbclient/sync/base/SyncLog.h"

#include <algorithm>
#include <set>

namespace qbsync {

using quillbox::orbis::Note;
using quillbox::orbis::OrbisUserException;
using quillbox::orbis::Resource;

namespace {

// FLAGS bit of a rich-editor resource not yet on the service.
constexpr UINT kUnsentResourceFlag = 0x1;
// Commit flags: keep the change numbers (bit 0x1) of the bookkeeping.
constexpr DWORD kBookkeepingCommitFlags = 7;

std::string HashText(const Resource& resource)
{
    return ::BytesToHex(resource.data.bodyHash.data(), static_cast<UINT>(resource.data.bodyHash.size())).ToUtf8();
}

bool CarriesData(const Resource& resource)
{
    return resource.__isset.data && !resource.data.body.empty();
}

// The note's local resource named by the body hash (resources are labelled
// by it), else by the resource's GUID; 0 when there is none.
UINT FindNoteResource(CQBBase& base, UINT noteUid, const Resource& resource)
{
    const CString hash = Utf8StringToCString(HashText(resource));
    std::vector<UINT> resources;
    base.GetNoteResources(noteUid, resources);
    const auto match = std::find_if(resources.begin(), resources.end(), [&](UINT uid) {
        return !hash.IsEmpty() && base.GetItemLabel(uid).CompareNoCase(hash.GetString()) == 0;
    });
    if (match != resources.end())
        return *match;
    UINT uid = 0;
    if (!resource.guid.empty() && base.GetItemUid(ParseGuid(resource.guid), uid))
        return uid;
    return 0;
}

// Points the client at the shard of the note: the business shard, a
// linked notebook's, or the account's as connected.
bool ConnectToNoteShard(CQBBase& base, CUtilityStoreClient& client, UINT noteUid, bool noteOnly)
{
    CQBBaseNoteDatabase database(base);
    const auto connectTo = [&](const CString& shardId) {
        if (shardId.IsEmpty())
            return false;
        try {
            client.CreateUtilityStoreClientForShard(shardId.ToUtf8(), false);
            return true;
        } catch (const std::exception& failure) {
            SyncLogError(u"[SyncSendChanges] Could not connect to shard %s: %S", shardId.GetString(),
                         ExceptionText(failure).c_str());
            return false;
        }
    };
    const UINT notebook = base.GetNoteNotebook(noteUid);
    if (base.IsBusinessNote(noteUid)) {
        if (!noteOnly)
            return client.ConnectToBusinessShard(&database);
        return connectTo(base.GetText(base.GetBaseItemUid(), base.Aid(AttrDict::BUSINESS_SHARDID)));
    }
    if (base.IsInList(noteUid, base.Aid(AttrDict::LINKED_NOTES))) {
        if (!noteOnly)
            return client.ConnectToSharedNotebookShard(&database, notebook);
        return connectTo(base.GetText(notebook, base.Aid(AttrDict::LINKEDNOTEBOOK_SHARDID)));
    }
    return true;
}

// Every field of `returned` but its resource list goes into `note`.
void TakeReturnedNote(Note& note, const Note& returned)
{
    std::vector<Resource> resources = std::move(note.resources);
    const bool resourcesSet = note.__isset.resources;
    note = returned;
    note.resources = std::move(resources);
    note.__isset.resources = resourcesSet;
}

// Uploads each active resource that carries data; `afterAdd` sees the
// local resource found again in the returned note.
template <class AfterAdd>
void AddResources(CUtilityStoreClientDelegate& delegate, CUtilityStoreClient& client, Note& note,
                  CSyncSendChanges& sender, UINT noteUid, UINT notebookUid, AfterAdd&& afterAdd)
{
    const std::vector<Resource> resources = note.resources;
    for (Resource resource : resources) {
        if (!(resource.__isset.active && resource.active) || !CarriesData(resource))
            continue;
        resource.__isset.active = false;
        resource.__set_noteGuid(note.guid);
        try {
            Note returned;
            client.addResourceToNote(returned, resource);
            note = returned;
        } catch (const OrbisUserException& refusal) {
            delegate.SetError(refusal);
            throw;
        }
        const auto found = std::find_if(note.resources.begin(), note.resources.end(), [&](const Resource& other) {
            return other.data.bodyHash == resource.data.bodyHash;
        });
        if (found == note.resources.end())
            continue;
        sender.StoreReturnedResource(noteUid, notebookUid, *found);
        afterAdd(*found);
    }
}

}  // namespace

// ---- creating a note under its local GUID ----

CCreateNoteDelegate::CCreateNoteDelegate(UINT noteUid, Note& note, CQBBase* base, CSyncSendChanges* sender)
    : m_noteUid(noteUid), m_note(note), m_pBase(base), m_pSender(sender)
{
    LogDelegateLine(u"CCreateNoteDelegate::ctor: %08x\n", this);
}

CCreateNoteDelegate::~CCreateNoteDelegate()
{
    LogDelegateLine(u"CCreateNoteDelegate::dtor: %08x\n", this);
}

bool CCreateNoteDelegate::Execute(CUtilityStoreClient& client)
{
    if (!m_pSender || !ConnectToNoteShard(*m_pBase, client, m_noteUid, false))
        return false;
    m_pUtilityClient = &client;
    const UINT notebook = m_pBase->GetNoteNotebook(m_noteUid);
    m_note.__isset.resources = false;
    quillbox::orbis::ResourcesCreateRequest request;
    std::set<std::string> activate;
    for (const Resource& resource : m_note.resources) {
        if (CarriesData(resource))
            activate.insert(HashText(resource));
    }
    if (!activate.empty())
        request.__set_activateResourcesWithBodyHashes(activate);
    GUID localGuid = GUID_NULL;
    m_pBase->GetGuid(m_noteUid, m_pBase->Aid(AttrDict::NOTE_LOCAL_GUID), localGuid);
    m_note.__set_guid(GuidToStdString(localGuid));
    Note created;
    try {
        client.createNote(created, m_note, request);
    } catch (const OrbisUserException& refusal) {
        SyncLogError(u"[SyncSendChanges] CCreateNoteDelegate OrbisUserException: errorCode=%S parameter=\"%S\"",
                     OrbisErrorCodeName(refusal.errorCode).c_str(), refusal.parameter.c_str());
        SetError(refusal);
        return false;
    }
    m_pBase->SetItemGuid(m_noteUid, localGuid);
    {
        CTran tran(m_pBase);
        CItem* item = nullptr;
        {
            CSharedLockGuard hold(m_pBase->GetLock());
            item = tran.GetItem(m_noteUid);
        }
        if (item) {
            item->DeleteAttrs(m_pBase->Aid(AttrDict::NOTE_LOCAL_GUID));
            SetItemUIntAttr(item, m_pBase->Aid(AttrDict::USN), static_cast<UINT>(created.updateSequenceNum));
        }
        if (!item || !CommitSyncTransaction(tran, u"createNote", kBookkeepingCommitFlags)) {
            // clang-format off
            SyncLogDebug(u"[SyncSendChanges] CCreateNoteDelegate - Failed to commit the transaction to delete the note local guid. uid=%u\n", m_noteUid);
            // clang-format on
            return false;
        }
    }
    // The bodies go to the note as the service now has it.
    std::vector<Resource> resources = std::move(m_note.resources);
    TakeReturnedNote(m_note, created);
    m_note.resources = std::move(resources);
    AddResourcesToNote(notebook);
    return true;
}

void CCreateNoteDelegate::AddResourcesToNote(UINT notebookUid)
{
    std::vector<Resource> kept = m_note.resources;
    AddResources(*this, *m_pUtilityClient, m_note, *m_pSender, m_noteUid, notebookUid, [](const Resource&) {});
    const Note returned = m_note;
    m_note.resources = std::move(kept);
    TakeReturnedNote(m_note, returned);
}

// ---- updating a note while its USN matches ----

CAddResourceToNoteDelegate::CAddResourceToNoteDelegate(UINT noteUid, Note& note, CQBBase* base, bool& attempted,
                                                       CSyncSendChanges* sender, bool noteOnly)
    : m_noteUid(noteUid), m_note(note), m_pBase(base), m_attempted(attempted), m_pSender(sender), m_noteOnly(noteOnly)
{
    LogDelegateLine(u"CAddResourceToNoteDelegate::ctor: %08x\n", this);
}

CAddResourceToNoteDelegate::~CAddResourceToNoteDelegate()
{
    LogDelegateLine(u"CAddResourceToNoteDelegate::dtor: %08x\n", this);
}

bool CAddResourceToNoteDelegate::Execute(CUtilityStoreClient& client)
{
    if (!m_pSender || !ConnectToNoteShard(*m_pBase, client, m_noteUid, m_noteOnly))
        return false;
    m_pUtilityClient = &client;
    const UINT notebook = m_pBase->GetNoteNotebook(m_noteUid);
    if (m_note.updateSequenceNum == 0)
        m_note.__set_updateSequenceNum(static_cast<int32_t>(m_pBase->GetUInt(m_noteUid, m_pBase->Aid(AttrDict::USN))));
    const bool isRte = m_pBase->IsRteNote(m_noteUid);
    std::set<std::string> activate;
    std::set<std::string> deactivate;
    for (const Resource& resource : m_note.resources) {
        if (!resource.__isset.active)
            continue;
        if (!resource.active) {
            deactivate.insert(HashText(resource));
            continue;
        }
        if (isRte) {
            const UINT local = FindNoteResource(*m_pBase, m_noteUid, resource);
            if (local != 0 && m_pBase->GetUInt(local, m_pBase->Aid(AttrDict::RESOURCE_IS_DELETED)) != 0)
                continue;
        }
        if (CarriesData(resource))
            activate.insert(HashText(resource));
    }
    quillbox::orbis::ResourcesUpdateRequest request;
    if (!activate.empty()) {
        SyncLogInfo(u"[SyncSendChanges] Activated resources = %u, for note uid = %u",
                    static_cast<UINT>(activate.size()), m_noteUid);
        request.__set_activateResourcesWithBodyHashes(activate);
    }
    if (!deactivate.empty()) {
        SyncLogInfo(u"[SyncSendChanges] Deactivated resources = %u, for note uid = %u",
                    static_cast<UINT>(deactivate.size()), m_noteUid);
        request.__set_deactivateResourcesWithBodyHashes(deactivate);
    }
    m_attempted = true;
    m_note.__isset.resources = false;
    quillbox::orbis::UpdateNoteIfUsnMatchesResult result;
    client.updateNoteIfUsnMatches(result, m_note, request);
    if (!result.updated)
        return false;
    m_attempted = false;
    if (!deactivate.empty())
        RemoveDeactivatedResources();
    if (!activate.empty()) {
        std::vector<Resource> resources = std::move(m_note.resources);
        TakeReturnedNote(m_note, result.note);
        m_note.resources = std::move(resources);
        AddResourcesToNote(notebook);
    } else {
        TakeReturnedNote(m_note, result.note);
    }
    return true;
}

void CAddResourceToNoteDelegate::AddResourcesToNote(UINT notebookUid)
{
    const bool isRte = m_pBase->IsRteNote(m_noteUid);
    std::vector<Resource> kept = m_note.resources;
    AddResources(*this, *m_pUtilityClient, m_note, *m_pSender, m_noteUid, notebookUid, [&](const Resource& found) {
        UINT local = 0;
        if (isRte && m_pBase->GetItemUid(ParseGuid(found.guid), local) &&
            (m_pBase->GetUInt(local, m_pBase->Aid(AttrDict::FLAGS)) & kUnsentResourceFlag))
            m_pBase->ModifyFlags(local, m_pBase->Aid(AttrDict::FLAGS), kUnsentResourceFlag, 0);
    });
    const Note returned = m_note;
    m_note.resources = std::move(kept);
    TakeReturnedNote(m_note, returned);
}

bool CAddResourceToNoteDelegate::RemoveDeactivatedResources()
{
    CTran tran(m_pBase);
    bool deleted = false;
    for (const Resource& resource : m_note.resources) {
        if (!resource.__isset.active || resource.active)
            continue;
        const UINT local = FindNoteResource(*m_pBase, m_noteUid, resource);
        if (local == 0 || m_pBase->GetUInt(local, m_pBase->Aid(AttrDict::RESOURCE_IS_DELETED)) == 0)
            continue;
        // The store removes the data files by their checked path once the
        // transaction commits.
        if (m_pBase->DeleteResource(tran, local, nullptr))
            deleted = true;
        else
            SyncLogError(u"[SyncSendChanges] Failed to delete the resource(s) from DB: (Resource uid=%u)", local);
    }
    if (deleted && !CommitSyncTransaction(tran, u"postResourceUpdate", 0))
        // clang-format off
        SyncLogError(u"[SyncSendChanges] Failed to commit note changes after deactivating the resource(s) for a note \"%s\" (uid=%u)", UploadLogName(m_note.title).GetString(), m_noteUid);
        // clang-format on
    return true;
}

// ---- the note sender's use of them ----

bool CSyncSendChanges::CreateNoteWithLocalGuid(UINT uid, Note& note)
{
    CRefCountPtr<CCreateNoteDelegate> delegate(new CCreateNoteDelegate(uid, note, m_pBase, this));
    CUtilityStoreClient client;
    CQBBaseNoteDatabase database(*m_pBase);
    if (client.Connect(&database, delegate.Get(), m_pNoteStoreClient->GetShardId()) && delegate->GetResult())
        return true;
    // Never marked sent: the refusal (or an unknown failure) is recorded,
    // and the note is offered again next run.
    int32_t code = kErrorUnknown;
    std::string parameter;
    GetLastCallError(*delegate, code, parameter);
    SetUnsyncedItem(uid, code, parameter);
    return false;
}

bool CSyncSendChanges::UpdateNoteThroughUtility(UINT uid, Note& note, bool noteOnly, bool& attempted)
{
    attempted = false;
    CRefCountPtr<CAddResourceToNoteDelegate> delegate(
        new CAddResourceToNoteDelegate(uid, note, m_pBase, attempted, this, noteOnly));
    CUtilityStoreClient client;
    CQBBaseNoteDatabase database(*m_pBase);
    if (client.Connect(&database, delegate.Get(), m_pNoteStoreClient->GetShardId()) && delegate->GetResult())
        return true;
    int32_t code = kErrorUnknown;
    std::string parameter;
    if (!attempted && GetLastCallError(*delegate, code, parameter))
        SetUnsyncedItem(uid, code, parameter);
    return false;
}

}  // namespace qbsync
