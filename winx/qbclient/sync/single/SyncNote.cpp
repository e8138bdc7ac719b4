#include "qbclient/sync/single/SyncNote.h"

#include "qbclient/api/orbis/Errors_types.h"
#include "qbclient/api/values/OrbisConversions.h"
#include "qbclient/core/crypto/Md5.h"
#include "qbclient/core/text/DisplayTexts.h"
#include "qbclient/store/account/AccountQueries.h"
#include "qbclient/store/bulk/NoteUsage.h"
#include "qbclient/store/items/BaseLastError.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/sql/SQLiteConnectionRef.h"
#include "qbclient/sync/base/BlockProfile.h"
#include "qbclient/sync/base/QBBaseNoteDatabase.h"
#include "qbclient/sync/base/SyncActivity.h"
#include "qbclient/sync/base/SyncBaseWriter.h"
#include "qbclient/sync/base/SyncCallbacks.h"
#include "qbclient/sync/base/SyncContext.h"
#include "qbclient/sync/base/SyncLog.h"
#include "qbclient/sync/download/ConflictNoteFixer.h"
#include "qbclient/sync/download/GetResourcesTask.h"
#include "qbclient/sync/download/NoteSaver.h"
#include "qbclient/sync/download/NoteUsn.h"
#include "qbclient/sync/notebooks/SyncNotebookProvider.h"
#include "qbclient/sync/upload/SyncSendChanges.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>

namespace qbsync {

namespace {

constexpr UINT kNameLogLimit = 40;
constexpr UINT kNotSyncedNotebookFlag = 0x2;

unsigned Address(const void* object)
{
    return static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(object));
}

bool IsNoteInAnyList(CQBBase& base, UINT uid)
{
    for (AttrDict list : {AttrDict::ACTIVE_NOTES, AttrDict::DELETED_NOTES, AttrDict::LINKED_NOTES,
                          AttrDict::DELETED_LINKED_NOTES, AttrDict::SHARED_NOTES}) {
        if (base.IsInList(uid, base.Aid(list)))
            return true;
    }
    return false;
}

GUID NoteGuid(CQBBase& base, UINT uid)
{
    GUID guid = GUID_NULL;
    if (!base.GetItemGuid(uid, guid))
        return GUID_NULL;
    return guid;
}

std::string ShardOf(CQBBase& base, UINT uid, AttrDict attribute)
{
    return base.GetText(uid, base.Aid(attribute)).ToUtf8();
}

}  // namespace

// ---------------------------------------------------------------------------
// The per-note lock table

CNoteSyncLocks& CNoteSyncLocks::Instance()
{
    static CNoteSyncLocks table;
    return table;
}

void CNoteSyncLocks::Acquire(UINT noteUid)
{
    Entry* entry = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_tableLock);
        entry = &m_entries[noteUid];  // map nodes stay put while others come and go
        ++entry->users;
    }
    entry->mutex.lock();
}

void CNoteSyncLocks::Release(UINT noteUid)
{
    std::lock_guard<std::mutex> guard(m_tableLock);
    const auto found = m_entries.find(noteUid);
    if (found == m_entries.end())
        return;
    found->second.mutex.unlock();
    if (--found->second.users == 0)
        m_entries.erase(found);
}

size_t CNoteSyncLocks::EntryCount()
{
    std::lock_guard<std::mutex> guard(m_tableLock);
    return m_entries.size();
}

// ---------------------------------------------------------------------------
// CSyncNote

CSyncNote::CSyncNote(CQBBase* base, void* syncContext) : base(base), syncContext(syncContext)
{
    SyncLogDebug(u"CSyncNote::ctor: %08x\n", Address(this));
}

CSyncNote::~CSyncNote()
{
    SyncLogDebug(u"CSyncNote::dtor: %08x\n", Address(this));
}

bool CSyncNote::IsSyncableNote(CQBBase& base, UINT noteUid)
{
    if (noteUid == 0 || !IsNoteInAnyList(base, noteUid))
        return false;
    const UINT notebook = base.GetNoteNotebook(noteUid);
    if (notebook != 0)
        return (base.GetNotebookTypeFlags(notebook) & kNotSyncedNotebookFlag) == 0;
    return base.IsInList(noteUid, base.Aid(AttrDict::SHARED_NOTES));
}

bool CSyncNote::Sync(UINT noteUid)
{
    CString traceDetail;
    traceDetail.Format(u"uid=%u", noteUid);
    CBlockProfile trace(u"SYNC_NOTE", traceDetail.GetString());
    if (!base || !base->IsOpen() || !IsSyncableNote(*base, noteUid))
        return false;

    std::vector<UINT> resources;
    base->GetNoteResources(noteUid, resources);
    SyncLogInfo(u"Syncing note \"%s\", resource count: %u",
                TruncateWithEllipsis(base->GetItemNameString(noteUid, false), kNameLogLimit).GetString(),
                static_cast<UINT>(resources.size()));
    const UINT errorInfo = base->Aid(AttrDict::SYNC_ERRORINFO);
    if (!base->GetText(noteUid, errorInfo, 0).IsEmpty() || !base->GetText(noteUid, errorInfo, 1).IsEmpty()) {
        SyncLogInfo(u"* uid =%d  HasSyncErrorInfo", static_cast<int>(noteUid));
        return false;
    }

    // Held for creations too: the GUID read below decides between the two,
    // and a second caller waiting here then finds the note created.
    CNoteSyncLockScope lock(noteUid);
    const GUID guid = NoteGuid(*base, noteUid);
    if (guid != GUID_NULL) {
        SyncLogInfo(u"* guid=%S", GuidToStdString(guid).c_str());
        return Update(noteUid);
    }
    return Upload(noteUid);
}

bool CSyncNote::Update(UINT noteUid)
{
    CRefCountPtr<CUpdateNoteDelegate> delegate(new CUpdateNoteDelegate(base, syncContext, true, noteUid));
    CNoteStoreClient client;
    CQBBaseNoteDatabase database(*base);
    if (client.ConnectDefault(&database, delegate.Get()))
        return true;
    lastErrorCode = client.GetLastErrorKind();
    failureReason = delegate->failureReason;
    return false;
}

bool CSyncNote::Upload(UINT noteUid)
{
    CRefCountPtr<CUploadNoteDelegate> delegate(new CUploadNoteDelegate(base, syncContext, noteUid));
    CNoteStoreClient client;
    CQBBaseNoteDatabase database(*base);
    if (client.ConnectDefault(&database, delegate.Get()))
        return true;
    lastErrorCode = client.GetLastErrorKind();
    return false;
}

// ---------------------------------------------------------------------------
// Tags

bool SendNoteTags(CQBBase& base, void* syncContext, CNoteStoreClient& client, UINT noteUid)
{
    std::vector<UINT> tags;
    base.GetLinks(noteUid, base.Aid(AttrDict::CATEGORY), account::kManyToManyAfl, tags);
    // Every ancestor joins the list; a damaged PARENT cycle stops at a tag
    // already seen.
    std::set<UINT> seen(tags.begin(), tags.end());
    bool parentsAdded = false;
    for (size_t index = 0; index < tags.size(); ++index) {
        const UINT parent = base.GetTagParent(tags[index]);
        if (parent != 0 && seen.insert(parent).second) {
            tags.push_back(parent);
            parentsAdded = true;
        }
    }
    if (parentsAdded)
        std::reverse(tags.begin(), tags.end());  // ancestors first

    std::vector<UINT> toSend;
    for (UINT tag : tags) {
        if (!base.HasGuid(tag) || HasAttrChange(&base, tag, 0))
            toSend.push_back(tag);
    }
    if (toSend.empty())
        return false;
    for (UINT tag : toSend) {
        CSyncSendChanges sender(&base, syncContext, &client);
        if (!sender.SendSingleTag(tag))
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// The update

CUpdateNoteDelegate::CUpdateNoteDelegate(CQBBase* base, void* syncContext, bool connectToShard, UINT noteUid)
    : base(base), syncContext(syncContext), connectToShard(connectToShard), noteUid(noteUid)
{
    SyncLogDebug(u"CUpdateNoteDelegate::ctor: %08x\n", Address(this));
}

CUpdateNoteDelegate::~CUpdateNoteDelegate()
{
    SyncLogDebug(u"CUpdateNoteDelegate::dtor: %08x\n", Address(this));
}

bool CUpdateNoteDelegate::SelectNoteShard(CNoteStoreClient& client, bool& connectedToShard, bool& viaSharedNotebook)
{
    if (notebookUid == 0) {
        const std::string shard = ShardOf(*base, noteUid, AttrDict::SHAREDNOTE_SHARDID);
        if (!shard.empty()) {
            client.CreateNoteStoreClient(shard, false);
            connectedToShard = true;
        }
        return true;
    }
    if (!base->IsInList(notebookUid, base->Aid(AttrDict::LINKED_NOTEBOOKS)))
        return true;
    const UINT notebookRestrictions = base->GetUInt(notebookUid, base->Aid(AttrDict::NOTEBOOK_RESTRICTIONS));
    const UINT noteRestrictions = base->GetUInt(noteUid, base->Aid(AttrDict::NOTE_RESTRICTIONS));
    if ((notebookRestrictions & 0x6) != 0 && ((noteRestrictions & 0x3) == 0 || base->HasModifyNoteShare(noteUid))) {
        const std::string shard = ShardOf(*base, notebookUid, AttrDict::LINKEDNOTEBOOK_SHARDID);
        connectedToShard = !shard.empty();
        if (connectedToShard)
            client.CreateNoteStoreClient(shard, false);
    }
    if (!connectedToShard) {
        viaSharedNotebook = true;
        CQBBaseNoteDatabase database(*base);
        if (!client.ConnectToSharedNotebookShard(&database, notebookUid)) {
            SyncLogError(u"[SyncNote] Unable to connect shared notebook shard .");
            return false;
        }
    }
    return true;
}

bool CUpdateNoteDelegate::Execute(CNoteStoreClient& client)
{
    if (!CSyncNote::IsSyncableNote(*base, noteUid) || NoteGuid(*base, noteUid) == GUID_NULL)
        return false;
    notebookUid = base->GetNoteNotebook(noteUid);
    bool connectedToShard = false;
    bool viaSharedNotebook = false;
    if (connectToShard && !SelectNoteShard(client, connectedToShard, viaSharedNotebook))
        return false;

    quillbox::orbis::Note serviceNote;
    if (!FetchServiceNote(client, serviceNote))
        return false;
    if (ServiceIsNewer(serviceNote)) {
        // The service's text replaces the local one only once the local text
        // is safe in its copy; without a copy the note keeps its edit for
        // the full sync run to settle.
        const bool conflict = NeedsConflictCopy(serviceNote);
        m_serviceNote = &serviceNote;
        const bool copied = conflict && SaveConflictingCopy(0);
        m_serviceNote = nullptr;
        if (conflict && !copied)
            return false;
        if (!StoreServiceNote(client, serviceNote, connectedToShard, viaSharedNotebook, copied))
            return false;
    }

    if (!base->IsNoteModified(noteUid))
        return true;
    if (!base->IsInList(noteUid, base->Aid(AttrDict::LINKED_NOTES)))
        SendNoteTags(*base, syncContext, client, noteUid);
    CSyncSendChanges sender(base, syncContext, &client);
    return sender.SendSingleNote(noteUid);
}

bool CUpdateNoteDelegate::FetchServiceNote(CNoteStoreClient& client, quillbox::orbis::Note& note)
{
    quillbox::orbis::NoteResultSpec spec;
    // The content is asked for too: without it the service's version could
    // not be stored, and the local text would then be sent over the
    // service's change.
    spec.__set_includeContent(true);
    spec.__set_includeSharedNotes(true);
    spec.__set_includeNoteAppDataValues(true);
    spec.__set_includeResourceAppDataValues(true);
    try {
        client.getNoteWithResultSpec(note, GuidToStdString(NoteGuid(*base, noteUid)), spec);
    } catch (const quillbox::orbis::OrbisUserException& failure) {
        if (failure.errorCode == 3 && failure.parameter == "authenticationToken")
            failureReason = kSyncNoteTokenRejected;
        throw;
    } catch (const quillbox::orbis::OrbisNotFoundException& failure) {
        if (failure.identifier == "Note.guid")
            failureReason = kSyncNoteNotOnService;
        throw;
    }
    return true;
}

bool CUpdateNoteDelegate::ServiceIsNewer(const quillbox::orbis::Note& note)
{
    const bool hasContent = base->GetNoteContentSize(noteUid) != 0;
    return !(hasContent &&
             static_cast<int64_t>(note.updateSequenceNum) <= static_cast<int64_t>(GetLocalNoteUsn(*base, noteUid)));
}

bool CUpdateNoteDelegate::NeedsConflictCopy(const quillbox::orbis::Note& note)
{
    if (!HasAttrChange(base, noteUid, base->Aid(AttrDict::CONTENT)) || base->IsRteNote(noteUid))
        return false;
    if (note.contentHash.size() != CMd5::kDigestSize)
        return true;
    CSharedLockGuard hold(&base->GetLock());
    CTran tran(base, u"conflictCheck");
    CItem* local = tran.GetItem(noteUid);
    if (!local)
        return false;
    const BYTE* hash = reinterpret_cast<const BYTE*>(note.contentHash.data());
    BYTE localHash[CMd5::kDigestSize] = {};
    if (base->GetItemContentMd5(local, localHash) && std::memcmp(localHash, hash, CMd5::kDigestSize) == 0)
        return false;
    return !base->IsItemContentMd5AtLastSync(*local, hash);
}

bool CUpdateNoteDelegate::SaveConflictingCopy(UINT targetNotebook)
{
    const UINT copyUid = CopyLocalNote(targetNotebook);
    if (copyUid == 0)
        return false;
    CConflictNoteFixer::StartFixResourceTask(base, syncContext, noteUid, copyUid);
    CNoteUsage(base).CopyNoteUsage(noteUid, copyUid);
    return true;
}

UINT CUpdateNoteDelegate::CopyLocalNote(UINT targetNotebook)
{
    CSharedLockGuard hold(&base->GetLock());
    CTran tran(base, u"singleNoteUpdateConflict");
    CItem* local = tran.GetItem(noteUid);
    if (!local)
        return 0;
    SyncLogInfo(u"[SyncNote] Conflicting changes in note \"%s\"",
                TruncateWithEllipsis(base->GetItemNameString(noteUid, false), kNameLogLimit).GetString());
    if (ISyncConflictCallback* callback = SyncContext().m_conflictCallback.load(); callback && m_serviceNote)
        callback->OnSyncConflict(*m_serviceNote);
    SyncActivityReporter(base, ConflictNotebookName()).Report(SYNC_ACTIVITY_NOTE, SYNC_ACTIVITY_CONFLICT, tran, local,
                                                              nullptr);
    CSyncNotebookProvider* provider = CSyncNotebookProvider::Instance();
    const UINT notebook = targetNotebook != 0 ? targetNotebook
                          : provider              ? provider->GetConflictNotebookInTran(*base, tran)
                                                  : 0;
    CItem* copy = notebook != 0 ? base->CopyNote(tran, *local, notebook, COPY_NOTE_KEEP_DATES | COPY_NOTE_TAGS) : nullptr;
    // A user's change: the copy is a note of this computer the service has
    // not seen.
    if (!copy || !tran.Commit()) {
        SyncLogError(u"[SyncNote] Could not save conflicting note in notebook %u, error: %s", notebook,
                     CBaseLastError::GetErrorText().GetString());
        return 0;
    }
    return copy->GetUid();
}

bool CUpdateNoteDelegate::HandleNoteLeftSharedNotebook()
{
    const CString title = TruncateWithEllipsis(base->GetItemNameString(noteUid, false), kNameLogLimit);
    if (!base->IsNoteModified(noteUid)) {
        CSharedLockGuard hold(&base->GetLock());
        CTran tran(base, u"deleteLeftSharedNote");
        CItem* note = tran.GetItem(noteUid);
        if (!note || !tran.KillItem(note) || !tran.Commit())
            SyncLogError(u"[SyncNote] Unable to delete note \"%s\"", title.GetString());
        return false;
    }
    // The local changes are kept in the notebook of unsynced changes.
    CSyncNotebookProvider* provider = CSyncNotebookProvider::Instance();
    const UINT notebook = provider ? provider->GetUnsyncedNotebookCommitted(*base) : 0;
    if (notebook == 0) {
        SyncLogError(u"[SyncNote] Unable to create unsynced notebook.");
        return false;
    }
    const CString notebookName = base->GetItemNameString(notebook, true);
    if (!base->MoveNoteToNotebookByUid(noteUid, notebook))
        SyncLogError(u"[SyncNote] Unable to move note \"%s\" to notebook \"%s\"", title.GetString(),
                     notebookName.GetString());
    return false;
}

bool CUpdateNoteDelegate::StoreServiceNote(CNoteStoreClient& client, const quillbox::orbis::Note& note,
                                           bool connectedToShard, bool viaSharedNotebook, bool localTextCopied)
{
    int context = connectedToShard ? kSharedNoteContext : kAccountNoteContext;
    if (viaSharedNotebook) {
        UINT linkedNotebook = 0;
        if (!base->FindLinkedNotebookBySharedNotebookGuid(ParseGuid(note.notebookGuid), linkedNotebook))
            return HandleNoteLeftSharedNotebook();
        context = static_cast<int>(linkedNotebook);
    }
    // A local edit of the text stays unless the service changed the text
    // since the last sync, which the conflict copy then keeps.
    const UINT options =
        OrbisNoteSaver::kDeferResourceData | (localTextCopied ? OrbisNoteSaver::kIgnoreLocalContent : 0);
    OrbisNoteSaver saver(*base, nullptr, options);
    if (saver.SaveNote(note, context, 0x800F) == 0) {
        SyncLogError(u"[SyncNote] Unable to save note \"%s\"", ShortenedUtf8Text(note.title, kNameLogLimit).GetString());
        return false;
    }
    saver.FixTagLinkCsns();
    // The bodies the saver left out come right away, on this connection.
    ResourceList resources;
    for (const quillbox::orbis::Resource& resource : saver.GetDeferredResources())
        resources.push_back(std::make_unique<quillbox::orbis::Resource>(resource));
    if (!resources.empty()) {
        CRefCountPtr<CGetResourcesDelegate> fetch(
            new CGetResourcesDelegate(*base, syncContext, std::move(resources), context));
        if (!fetch->Execute(client))
            SyncLogError(u"[SyncNote] Unable to download the resources of note \"%s\"",
                         ShortenedUtf8Text(note.title, kNameLogLimit).GetString());
        fetch->DownloadHugeResources();
    }
    return true;
}

// ---------------------------------------------------------------------------
// The creation

CUploadNoteDelegate::CUploadNoteDelegate(CQBBase* base, void* syncContext, UINT noteUid)
    : base(base), syncContext(syncContext), noteUid(noteUid)
{
    SyncLogDebug(u"CUploadNoteDelegate::ctor: %08x\n", Address(this));
}

CUploadNoteDelegate::~CUploadNoteDelegate()
{
    SyncLogDebug(u"CUploadNoteDelegate::dtor: %08x\n", Address(this));
}

bool CUploadNoteDelegate::Execute(CNoteStoreClient& client)
{
    const UINT notebook = base->GetNoteNotebook(noteUid);
    if (notebook != 0) {
        if ((base->GetNotebookTypeFlags(notebook) & kNotSyncedNotebookFlag) != 0)
            return false;
        if (base->IsInList(notebook, base->Aid(AttrDict::LINKED_NOTEBOOKS))) {
            CQBBaseNoteDatabase database(*base);
            if (!client.ConnectToSharedNotebookShard(&database, notebook))
                return false;
        }
    } else {
        if (!base->IsInList(noteUid, base->Aid(AttrDict::SHARED_NOTES)))
            return false;
        const std::string shard = ShardOf(*base, noteUid, AttrDict::SHAREDNOTE_SHARDID);
        if (!shard.empty())
            client.CreateNoteStoreClient(shard, false);
    }
    SendNoteTags(*base, syncContext, client, noteUid);
    CSyncSendChanges sender(base, syncContext, &client);
    return sender.SendSingleNote(noteUid);
}

}  // namespace qbsync
