#include "qbclient/sync/download/GetNotesTask.h"

#include "qbclient/api/values/OrbisConversions.h"
#include "qbclient/core/crypto/Md5.h"
#include "qbclient/core/text/DisplayTexts.h"
#include "qbclient/core/text/FormatByteSize.h"
#include "qbclient/core/threads/Lock.h"
#include "qbclient/store/items/BaseLastError.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/sql/SQLiteConnectionRef.h"
#include "qbclient/store/sql/SQLiteStatement.h"
#include "qbclient/sync/base/SyncCallbacks.h"
#include "qbclient/sync/download/ConflictNoteFixer.h"
#include "qbclient/sync/notebooks/SyncNotebookProvider.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/sync/base/BlockProfile.h"
#include "qbclient/sync/base/SyncContext.h"
#include "qbclient/sync/base/SyncException.h"
#include "qbclient/sync/base/SyncLog.h"
#include "qbclient/sync/download/DownloadAttempts.h"
#include "qbclient/sync/download/HugeResourceDownload.h"
#include "qbclient/sync/download/NoteSaver.h"

#include "platform/Http.h"
#include "platform/Thread.h"

#include <algorithm>

namespace qbsync {

using quillbox::orbis::Note;
using quillbox::orbis::Resource;

namespace {

constexpr UINT kTitleLogLimit = 40;
constexpr UINT kListMemberAfl = 0x50;  // a list's links to its members
// A content call's answer is estimated at three times the content length.
constexpr UINT kContentEstimateFactor = 3;
constexpr UINT kBackingNotebookAfl = 0x10;  // a space's link to its backing notebook
constexpr UINT kGroupspaceNoteAfl = 0x10;   // a group-space note record's link to its note

const char16_t* NoteWord(size_t count)
{
    return count == 1 ? u"note" : u"notes";
}

CString ByteSize(ULONGLONG bytes)
{
    CString text;
    FormatByteSize(text, bytes, 0);
    return text;
}

UINT PositiveSize(int32_t size)
{
    return size > 0 ? static_cast<UINT>(size) : 0;
}

// The local note's content differs from the service's (or there is none).
bool ContentNeeded(CQBBase& base, UINT local, const Note& note)
{
    if (note.__isset.content)
        return false;
    if (local == 0)
        return true;
    BYTE digest[CMd5::kDigestSize] = {};
    return !base.GetNoteContentMd5(local, digest) || note.contentHash.size() != CMd5::kDigestSize ||
           std::memcmp(digest, note.contentHash.data(), CMd5::kDigestSize) != 0;
}

// Whether any note of a group space is recorded: most databases have none,
// and their writers then look no note up in that table.
bool HasGroupspaceNoteRecords(CQBBase& base)
{
    CSharedLockGuard hold(&base.GetLock());
    CSQLiteConnectionRef connection(&base);
    CSQLiteStatement statement(connection, u"SELECT EXISTS (SELECT 1 FROM notegroupspacenote_attr)");
    return statement.StepRow() && sqlite3_column_int(statement, 0) != 0;
}

// The items a group of notes may create: each note and its resources, and
// a few placeholders (notebook, tags) besides.
UINT UidsForNotes(const NoteList& notes)
{
    constexpr size_t kPlaceholders = 8;
    constexpr size_t kMostAtOnce = 65536;
    size_t items = kPlaceholders;
    for (const auto& note : notes)
        items += 1 + note->resources.size();
    return static_cast<UINT>(std::min(items, kMostAtOnce));
}

}  // namespace

// ---------------------------------------------------------------------------
// The note writer

CSyncNoteWriterTask::CSyncNoteWriterTask(CQBBase* base, void* context, NoteList notes, int notebookContext,
                                         UINT saveFlags)
    : CSyncBaseWriterTask(base, context, u"noteWriterTask"),
      m_notes(std::move(notes)),
      m_notebookContext(notebookContext),
      m_saveFlags(saveFlags)
{
}

bool CSyncNoteWriterTask::Execute()
{
    SyncLogDebug(u"CSyncNoteWriterTask::Execute: %u note(s)\n", static_cast<UINT>(m_notes.size()));
    return WriteNotes();
}

bool CSyncNoteWriterTask::WriteNotes()
{
    if (m_notes.empty())
        return true;
    CString label;
    label.Format(u"CSyncNoteWriterTask::WriteNotes: %u note(s) written in ", static_cast<UINT>(m_notes.size()));
    CBlockProfile profile(label, u"\n");
    SyncLogInfo(u"[NoteWriter] Writing %u notes", static_cast<UINT>(m_notes.size()));
    CQBBase& base = *GetBase();
    CSharedLockGuard hold(&base.GetLock());
    CSyncConflictChecker policy(base);
    OrbisNoteSaver saver(base, &policy);
    CTran tran(&base);
    // Uids for every note and resource the group may create, taken at once:
    // each block of uids is a committed write of its own.
    tran.SetUidBlockSize(UidsForNotes(m_notes));
    const bool groupspaceNotes = HasGroupspaceNoteRecords(base);
    for (const auto& note : m_notes) {
        SyncProgressStep(1);
        const CString title = ShortenedUtf8Text(note->title, kTitleLogLimit);
        const UINT groupspaceRecord = groupspaceNotes ? ApplyGroupspaceRecord(tran, *note) : 0;
        if (m_notebookContext == kSharedNoteContext)
            FixAttachedNoteShare(tran, *note);
        if (IsAlreadyCurrent(tran, *note))
            continue;
        CItem* saved = nullptr;
        if ((m_saveFlags & (kSaveContentOnly | kSaveResourcesOnly)) != 0) {
            if ((m_saveFlags & kSaveContentOnly) != 0 &&
                !(saved = saver.UpdateNoteContent(tran, *note, m_notebookContext)))
                SyncLogError(u"[NoteWriter] Failed to save note \"%s\" content", title.GetString());
            if ((m_saveFlags & kSaveResourcesOnly) != 0 &&
                !(saved = saver.UpdateNoteResources(tran, *note, m_notebookContext)))
                SyncLogError(u"[NoteWriter] Failed to save note \"%s\" resources", title.GetString());
        } else if (!ResolveConflict(tran, *note)) {
            continue;  // the local edit stays, still to be sent
        } else if (!(saved = saver.SaveNoteInTran(tran, *note, m_notebookContext))) {
            SyncLogError(u"Failed to save note \"%s\"", title.GetString());
        }
        if (m_notebookContext == kSharedNoteContext)
            FixAttachedNoteShare(tran, *note);
        if (groupspaceRecord != 0 && saved && !LinkGroupspaceRecord(tran, groupspaceRecord, *saved))
            SyncLogError(u"[NoteWriter] Failed to save noteMeta \"%s\"", title.GetString());
    }
    if (!Commit(tran, u"writeNotes", 0))
        return false;
    saver.FixTagLinkCsns();
    for (const auto& [original, copy] : m_conflictCopies)
        CConflictNoteFixer::StartFixResourceTask(GetBase(), GetContext(), original, copy);
    m_conflictCopies.clear();
    m_writtenUids.InsertAll(saver.GetSavedItems());
    return true;
}

UINT CSyncNoteWriterTask::ApplyGroupspaceRecord(CTran& tran, Note& note)
{
    const GUID guid = ParseGuid(note.guid);
    if (guid == GUID_NULL)
        return 0;
    CQBBase& base = *GetBase();
    CSharedLockGuard hold(&base.GetLock());
    CSQLiteConnectionRef connection(&base);
    auto statement = CSQLiteStatement::PrepareWithGuid(
        connection, u"SELECT uid, notebook_uid, notebook_guid FROM notegroupspacenote_attr WHERE note_guid = ?", guid, 1);
    if (!statement.StepRow())
        return 0;
    const UINT record = ColumnUInt32(statement, 0);
    const UINT notebookItem = ColumnUInt32(statement, 1);
    GUID notebook = GUID_NULL;
    if (!statement.ColumnGuid(2, notebook) || notebook == GUID_NULL) {
        // No notebook named: the backing notebook of the record's space.
        notebook = GUID_NULL;
        std::vector<UINT> backing;
        if (CItem* space = notebookItem != 0 ? tran.GetItem(notebookItem) : nullptr)
            space->GetLinks(base.Aid(AttrDict::GROUPSPACE_BACKINGNOTEBOOK), kBackingNotebookAfl, backing);
        if (CItem* backed = backing.empty() ? nullptr : tran.GetItem(backing.front()); backed && !backed->HasNullGuid())
            notebook = backed->GetGuid();
    }
    if (notebook != GUID_NULL)
        note.__set_notebookGuid(GuidToStdString(notebook));
    return record;
}

bool CSyncNoteWriterTask::LinkGroupspaceRecord(CTran& tran, UINT record, CItem& note)
{
    CQBBase& base = *GetBase();
    CSharedLockGuard hold(&base.GetLock());
    CItem* item = tran.GetItem(record);
    if (!item)
        return false;
    const UINT aid = base.Aid(AttrDict::NOTE_GROUPSPACENOTE_NOTE);
    std::vector<UINT> linked;
    item->GetLinks(aid, kGroupspaceNoteAfl, linked);
    if (linked.size() == 1 && linked.front() == note.GetUid())
        return true;
    const UINT target = note.GetUid();
    return tran.SetLinks(item, aid, kGroupspaceNoteAfl, &target, 1);
}

bool CSyncNoteWriterTask::IsAlreadyCurrent(CTran& tran, const Note& note)
{
    if (!note.__isset.updateSequenceNum || note.updateSequenceNum == 0)
        return false;
    CQBBase& base = *GetBase();
    CSharedLockGuard hold(&base.GetLock());
    const GUID guid = ParseGuid(note.guid);
    CItem* local = guid != GUID_NULL ? tran.GetItemByGuid(guid) : nullptr;
    UINT usn = 0;
    if (!local || !local->GetUIntAttr(base.Aid(AttrDict::USN), usn) || usn == 0 ||
        usn != static_cast<UINT>(note.updateSequenceNum))
        return false;
    // A note shared with the user is completed by its own context's writer.
    return !(base.ItemIsSharedNote(local) && m_notebookContext != kSharedNoteContext);
}

void CSyncNoteWriterTask::FixAttachedNoteShare(CTran& tran, const Note& note)
{
    CQBBase& base = *GetBase();
    CSharedLockGuard hold(&base.GetLock());
    const GUID guid = ParseGuid(note.guid);
    CItem* local = guid != GUID_NULL ? tran.GetItemByGuid(guid) : nullptr;
    std::vector<UINT> attachments;
    if (!local || !base.GetAttachmentUids(guid, attachments) || attachments.empty())
        return;
    const UINT shardAid = base.Aid(AttrDict::SHAREDNOTE_SHARDID);
    const UINT userAid = base.Aid(AttrDict::SHAREDNOTE_USERID);
    CString shard;
    UINT user = 0;
    local->GetTextAttr(shardAid, shard);
    local->GetUIntAttr(userAid, user);
    const bool needsShare = shard.IsEmpty() || user == 0;
    CString foundShard;
    UINT foundUser = 0;
    constexpr UINT kAttachmentItemAfl = 0x90;
    for (const UINT uid : attachments) {
        CItem* attachment = tran.GetItem(uid);
        if (!attachment)
            continue;
        if (!attachment->HasLink(base.Aid(AttrDict::ATTACHMENT_ITEM), kAttachmentItemAfl, local->GetUid()))
            tran.AddLink(attachment, base.Aid(AttrDict::ATTACHMENT_ITEM), kAttachmentItemAfl, local->GetUid());
        if (needsShare && (foundUser == 0 || foundShard.IsEmpty())) {
            attachment->GetUIntAttr(base.Aid(AttrDict::ATTACHMENT_USERID), foundUser);
            attachment->GetTextAttr(base.Aid(AttrDict::ATTACHMENT_SHARDID), foundShard);
        }
    }
    if (needsShare && foundUser != 0 && !foundShard.IsEmpty()) {
        local->SetUIntAttr(userAid, foundUser);
        local->SetTextAttr(shardAid, foundShard);
    }
}

bool CSyncNoteWriterTask::ResolveConflict(CTran& tran, const Note& note)
{
    CQBBase& base = *GetBase();
    CSharedLockGuard hold(&base.GetLock());
    const GUID guid = ParseGuid(note.guid);
    CItem* local = guid != GUID_NULL ? tran.GetItemByGuid(guid) : nullptr;
    if (!local || local->GetState() == CItem::stateCreated ||
        !HasAttrChange(&base, local->GetUid(), base.Aid(AttrDict::CONTENT)))
        return true;
    CString contentClass;
    local->GetTextAttr(base.Aid(AttrDict::CONTENT_CLASS), contentClass);
    if (contentClass == RTE_NOTE_CONTENT_CLASS)
        return true;  // co-edited notes merge on the service
    if (note.contentHash.size() == CMd5::kDigestSize) {
        const BYTE* hash = reinterpret_cast<const BYTE*>(note.contentHash.data());
        BYTE localHash[CMd5::kDigestSize] = {};
        if ((base.GetItemContentMd5(local, localHash) && std::memcmp(localHash, hash, CMd5::kDigestSize) == 0) ||
            base.IsItemContentMd5AtLastSync(*local, hash))
            return true;
    }
    if (ISyncConflictCallback* callback = SyncContext().m_conflictCallback.load())
        callback->OnSyncConflict(note);
    // The copy goes to the conflicting-changes notebook; it stays beside the
    // note only when that notebook cannot be had.
    CSyncNotebookProvider* provider = CSyncNotebookProvider::Instance();
    UINT notebook = provider ? provider->GetConflictNotebookInTran(base, tran) : 0;
    if (notebook == 0)
        notebook = base.GetItemNoteNotebook(local);
    CItem* copy = base.CopyNote(tran, *local, notebook, COPY_NOTE_KEEP_DATES | COPY_NOTE_TAGS);
    if (!copy) {
        SyncLogInfo(u"[NoteWriter] Could not save conflicting note, error: %s",
                    CBaseLastError::GetErrorText().GetString());
        return false;
    }
    m_conflictCopies.emplace_back(local->GetUid(), copy->GetUid());
    return true;
}

// ---------------------------------------------------------------------------
// The delegate of one connection attempt

CGetNotesDelegate::CGetNotesDelegate(CQBBase& base, void* context, NoteList notes, int notebookContext)
    : m_base(base), m_context(context), m_database(base), m_notes(std::move(notes)), m_notebookContext(notebookContext)
{
    SyncLogDebug(u"CGetNotesDelegate::ctor: %08x\n", static_cast<UINT>(reinterpret_cast<std::uintptr_t>(this)));
}

CGetNotesDelegate::~CGetNotesDelegate()
{
    SyncLogDebug(u"CGetNotesDelegate::dtor: %08x\n", static_cast<UINT>(reinterpret_cast<std::uintptr_t>(this)));
}

bool CGetNotesDelegate::StopRequested()
{
    if (SyncContext().IsStopRequested())
        m_stopped = true;
    return m_stopped;
}

bool CGetNotesDelegate::Execute(CNoteStoreClient& client)
{
    if (m_notes.empty())
        return true;
    if (m_notebookContext == kSharedNoteContext) {
        // A note shared on its own lives on its owner's shard, which only
        // the shared note's record names; the account's shard serves it
        // until that record is kept.
    } else if (m_notebookContext != kAccountNoteContext &&
               !client.ConnectToSharedNotebookShard(&m_database, static_cast<UINT>(m_notebookContext))) {
        return false;
    }
    m_client = &client;
    try {
        const int32_t threshold = SyncContext().m_batchThreshold.load();
        if (threshold > 0)
            GetNotes(static_cast<UINT>(threshold));
        else
            GetNotesOneByOne();
    } catch (...) {
        m_writers.WaitForAll();
        throw;
    }
    return m_writers.WaitForAll();
}

UINT CGetNotesDelegate::GetNotebookUid(const std::string& notebookGuid) const
{
    const GUID guid = ParseGuid(notebookGuid);
    if (guid == GUID_NULL)
        return 0;
    UINT uid = 0;
    if (m_base.GetItemUid(guid, uid))
        return uid;
    const UINT list = m_base.Aid(AttrDict::LINKED_NOTEBOOKS);
    std::vector<UINT> linked;
    m_base.GetLinks(list, list, kListMemberAfl, linked);
    for (const UINT candidate : linked) {
        std::string shared;
        if (m_base.GetTextAttrUtf8(candidate, m_base.Aid(AttrDict::LINKEDNOTEBOOK_SHAREDNOTEBOOKGUID), shared) &&
            ParseGuid(shared) == guid)
            return candidate;
    }
    return 0;
}

UINT CGetNotesDelegate::QueueNote(CNoteStoreClient& client, CResourceFetcher& fetcher, Note& note,
                                  COrbisCallList& calls, UINT batchSize, UINT threshold,
                                  std::vector<Resource*>& keptBack)
{
    SyncLogInfo(u"[GetNotesBatch] Retrieving note \"%s\"",
                ShortenedUtf8Text(note.title, kTitleLogLimit).GetString());
    SyncLogInfo(u"* guid={%S}", note.guid.c_str());
    const UINT local = fetcher.LocalUid(note.guid);
    UINT added = 0;
    if (ContentNeeded(m_base, local, note)) {
        SyncLogInfo(u"* note content, length=%u", PositiveSize(note.contentLength));
        if (local != 0 && m_base.IsRteNote(local)) {
            quillbox::orbis::EnhancedNoteContentSpec spec;
            spec.__set_guid(note.guid);
            spec.__set_includeContent(true);
            spec.__set_includeRteContent(true);
            client.GetClient()->send_getEnhancedNoteContent(client.GetAuthToken(), spec);
            calls.push_back(std::make_unique<COrbisCall_recv_getEnhancedNoteContent>(note));
        } else {
            client.GetClient()->send_getNoteContent(client.GetAuthToken(), note.guid);
            calls.push_back(std::make_unique<COrbisCall_recv_getNoteContent>(note));
        }
        added += kContentEstimateFactor * PositiveSize(note.contentLength);
    }
    if (note.__isset.resources) {
        fetcher.SetNotebook(GetNotebookUid(note.notebookGuid));
        const UINT huge = static_cast<UINT>(std::max(SyncContext().m_hugeResourceThreshold.load(), 0));
        for (Resource& resource : note.resources) {
            if (huge != 0 && PositiveSize(resource.data.size) > huge) {
                if (fetcher.NeedsData(fetcher.LocalUid(resource.guid), resource))
                    m_hugeResources.push_back(resource);
                resource.__isset.data = false;
            }
            if (batchSize + added < threshold)
                added += fetcher.QueueGetResource(resource, calls);
            else
                keptBack.push_back(&resource);
        }
    }
    SyncProgressStep(1);
    return added;
}

void CGetNotesDelegate::GetNotes(UINT threshold)
{
    CNoteStoreClient& client = *m_client;
    CResourceFetcher fetcher(m_base, client, true);
    SyncLogInfo(u"[GetNotesBatch] Retrieving %u %s", static_cast<UINT>(m_notes.size()), NoteWord(m_notes.size()));
    size_t next = 0;
    while (next < m_notes.size()) {
        if (StopRequested())
            return;
        const size_t first = next;
        COrbisCallList calls;
        std::vector<Resource*> keptBack;
        UINT batchSize = 0;
        {
            CBatchedRequest batch(client);
            {
                CBatchSnapshot snapshot(m_base);
                while (next < m_notes.size() && batchSize < threshold) {
                    batchSize += QueueNote(client, fetcher, *m_notes[next], calls, batchSize, threshold, keptBack);
                    ++next;
                }
            }
            batch.Send();
        }
        if (!calls.empty()) {
            CString label;
            label.Format(u"CGetNotesDelegate::GetNotes: batch of %u note calls, size=%s, executed in ",
                         static_cast<UINT>(calls.size()), ByteSize(batchSize).GetString());
            CBlockProfile profile(label, u"\n");
            SyncLogInfo(u"[GetNotesBatch] Submitting a batch of %u note calls, size=%s", static_cast<UINT>(calls.size()),
                        ByteSize(batchSize).GetString());
            RunPendingOrbisCalls(calls, client);
        }
        // Resources that did not fit go in batches of their own.
        size_t kept = 0;
        while (kept < keptBack.size()) {
            if (StopRequested())
                return;
            UINT resourceBytes = 0;
            {
                CBatchedRequest batch(client);
                while (kept < keptBack.size() && resourceBytes < threshold)
                    resourceBytes += fetcher.QueueGetResource(*keptBack[kept++], calls);
                batch.Send();
            }
            if (!calls.empty()) {
                CString label;
                label.Format(u"CGetNotesDelegate::GetNotes: batch of %u resource calls, size=%s, executed in ",
                             static_cast<UINT>(calls.size()), ByteSize(resourceBytes).GetString());
                CBlockProfile profile(label, u"\n");
                SyncLogInfo(u"[GetNotesBatch] Submitting a batch of %u resource calls, size=%s",
                            static_cast<UINT>(calls.size()), ByteSize(resourceBytes).GetString());
                RunPendingOrbisCalls(calls, client);
            }
        }
        SubmitNotesForWriting(first, next);
    }
}

void CGetNotesDelegate::GetNotesOneByOne()
{
    CNoteStoreClient& client = *m_client;
    CResourceFetcher fetcher(m_base, client, true);
    SyncLogInfo(u"[GetNotesOneByOne] Retrieving %u %s", static_cast<UINT>(m_notes.size()), NoteWord(m_notes.size()));
    size_t next = 0;
    while (next < m_notes.size()) {
        const size_t first = next;
        ULONGLONG groupSize = 0;
        while (next < m_notes.size() && groupSize < kOneByOneGroupBytes) {
            if (StopRequested())
                return;
            Note& note = *m_notes[next];
            SyncLogInfo(u"[GetNotesOneByOne] Retrieving note \"%s\"",
                        ShortenedUtf8Text(note.title, kTitleLogLimit).GetString());
            SyncLogInfo(u"* guid={%S}", note.guid.c_str());
            ULONGLONG noteSize = note.__isset.content ? 0 : PositiveSize(note.contentLength);
            quillbox::orbis::NoteResultSpec spec;
            spec.__set_includeContent(!note.__isset.content);
            spec.__set_includeResourcesData(false);
            spec.__set_includeResourcesRecognition(false);
            spec.__set_includeResourcesAlternateData(false);
            if (note.__isset.resources) {
                fetcher.SetNotebook(GetNotebookUid(note.notebookGuid));
                for (const Resource& resource : note.resources) {
                    const UINT local = fetcher.LocalUid(resource.guid);
                    if (fetcher.NeedsData(local, resource)) {
                        noteSize += PositiveSize(resource.data.size);
                        spec.__set_includeResourcesData(true);
                    }
                    if (fetcher.NeedsRecognition(local, resource)) {
                        noteSize += PositiveSize(resource.recognition.size);
                        spec.__set_includeResourcesRecognition(true);
                    }
                    if (fetcher.NeedsAlternateData(local, resource)) {
                        noteSize += PositiveSize(resource.alternateData.size);
                        spec.__set_includeResourcesAlternateData(true);
                    }
                }
            }
            spec.__set_includeSharedNotes(true);
            spec.__set_includeNoteAppDataValues(true);
            spec.__set_includeResourceAppDataValues(true);
            SyncLogInfo(u"* total data size=%s", ByteSize(noteSize).GetString());
            Note answer;
            client.getNoteWithResultSpec(answer, note.guid, spec);
            note = std::move(answer);
            SyncProgressStep(1);
            groupSize += noteSize;
            ++next;
        }
        SubmitNotesForWriting(first, next);
    }
}

void CGetNotesDelegate::SubmitNotesForWriting(size_t first, size_t last)
{
    NoteList group;
    for (size_t i = first; i < last && i < m_notes.size(); ++i)
        if (m_notes[i])
            group.push_back(std::move(m_notes[i]));
    if (group.empty())
        return;
    const Note& lead = *group.front();
    const UINT flags = !lead.__isset.updateSequenceNum || lead.updateSequenceNum == 0 ? kSaveBodiesOnly : 0;
    SyncLogInfo(u"[GetNotesTask] Submitting %u notes for writing", static_cast<UINT>(group.size()));
    CRefCountPtr<CSyncBaseWriterTask> task(
        new CSyncNoteWriterTask(&m_base, m_context, std::move(group), m_notebookContext, flags));
    if (GetSyncBaseWriter()->AddTask(task.Get(), CSyncLog::GetThreadSyncLogValue()))
        m_writers.Add(task.Get());
}

bool CGetNotesDelegate::DownloadHugeResources()
{
    return DownloadAndQueueHugeResources(m_hugeResources, m_base, m_context, m_notebookContext, m_writers);
}

NoteList CGetNotesDelegate::TakeRemaining()
{
    return TakeNonNull(m_notes);
}

// ---------------------------------------------------------------------------
// The task

CSyncGetNotesTask::CSyncGetNotesTask(CQBBase* base, void* context, NoteList notes, int notebookContext,
                                     ISyncGetNotesTaskCallback* callback)
    : CSyncTask(base, context, u"syncGetNotesTask"), m_notebookContext(notebookContext), m_callback(callback)
{
    m_notes = TakeNonNull(notes);
}

DWORD CSyncGetNotesTask::Run()
{
    RunDownloadTask(
        *this, u"CSyncGetNotesTask",
        [&] {
            if (m_callback)
                m_callback->OnSyncGetNotesTaskStarted(*this);
        },
        [&] { return Download(); },
        [&] {
            if (m_callback)
                m_callback->OnSyncGetNotesTaskStopped(*this);
        });
    return 0;
}

bool CSyncGetNotesTask::Download()
{
    return DownloadThroughDelegates<CGetNotesDelegate>(*this, u"GetNotesTask", u"notes", m_notes, m_writtenUids, [&](auto work) {
        return new CGetNotesDelegate(*GetBase(), GetContext(), std::move(work), m_notebookContext);
    });
}

}  // namespace qbsync
