#include "qbclient/sync/run/AttachedNotesPhase.h"

#include "qbclient/api/values/OrbisConversions.h"
#include "qbclient/core/encoding/Utf8ToCString.h"
#include "qbclient/core/threads/Lock.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/sql/DBException.h"
#include "qbclient/store/sql/SQLiteConnectionRef.h"
#include "qbclient/store/sql/SQLiteStatement.h"
#include "qbclient/store/tables/ItemAttrAccessors.h"
#include "qbclient/sync/base/QBBaseNoteDatabase.h"
#include "qbclient/sync/base/SyncBaseWriter.h"
#include "qbclient/sync/base/SyncLog.h"
#include "qbclient/sync/download/AttachedNotesReceiver.h"
#include "qbclient/sync/download/NoteSaver.h"
#include "qbclient/sync/run/ResyncAttempts.h"
#include "qbclient/core/diagnostics/Logger.h"

#include <cstdint>

namespace qbsync {

namespace {

constexpr UINT kDontSyncFlag = 0x1;

// The group-space note record of the GUID names a local note already.
bool IsLocalGroupspaceNote(CQBBase& base, const GUID& noteGuid)
{
    CSharedLockGuard hold(base.GetLock());
    try {
        CSQLiteConnectionRef connection(&base);
        CSQLiteStatement statement(connection, u"SELECT note_uid FROM notegroupspacenote_attr WHERE note_guid = ?");
        const std::string text = GuidToStdString(noteGuid);
        if (!statement.BindUtf8Text(1, text) || !statement.StepRow())
            return false;
        return ColumnUInt32(statement, 0) != 0;
    } catch (const CDBException&) {
        return false;
    }
}

// Marks the note's attachments not to be selected again.
void MarkAttachmentsDontSync(CQBBase& base, const GUID& noteGuid)
{
    std::vector<UINT> attachments;
    base.GetAttachmentUids(noteGuid, attachments);
    const UINT flagsAid = base.Aid(AttrDict::LOCAL_FLAGS);
    for (UINT attachment : attachments) {
        if (!(base.GetFlags(attachment, flagsAid) & kDontSyncFlag))
            (void)base.ModifyFlags(attachment, flagsAid, 0, kDontSyncFlag);
    }
}

}  // namespace

// ---- CSyncAttachedNotesTask ---------------------------------------------------------

CSyncAttachedNotesTask::CSyncAttachedNotesTask(CQBBase* base, void* context)
    : CSyncPhaseTask(base, context, u"syncAttachedNotesTask", u"CSyncAttachedNotesTask")
{
}

bool CSyncAttachedNotesTask::LoadPendingAttachedNotes(std::multimap<std::string, GUID>& pending)
{
    CSharedLockGuard hold(m_pBase->GetLock());
    try {
        CSQLiteConnectionRef connection(m_pBase);
        static constexpr const char16_t* kPendingQuery =
            u"SELECT DISTINCT shard_id, item_guid FROM 'attachment_attr'  WHERE type == 1 AND (dont_sync IS NULL OR dont_sync == 0) AND (item_uid IS NULL OR item_uid == 0)";
        CSQLiteStatement statement(connection, kPendingQuery);
        while (statement.StepRow()) {
            CString shard;
            CString guid;
            statement.ColumnText(0, shard);
            statement.ColumnText(1, guid);
            pending.emplace(shard.ToUtf8(), ParseGuid(guid.ToUtf8()));
        }
    } catch (const CDBException& failure) {
        SyncLogDebug(u"CSyncAttachedNotesTask::LoadPendingAttachedNotes: %s\n", failure.GetText().GetString());
    }
    return !pending.empty();
}

bool CSyncAttachedNotesTask::SyncAttachedNotes()
{
    std::multimap<std::string, GUID> pending;
    if (!LoadPendingAttachedNotes(pending))
        return true;
    for (auto shard = pending.begin(); shard != pending.end();) {
        const auto end = pending.upper_bound(shard->first);
        std::vector<GUID> toFetch;
        std::vector<GUID> groupspaceNotes;
        for (auto entry = shard; entry != end; ++entry)
            (IsLocalGroupspaceNote(*m_pBase, entry->second) ? groupspaceNotes : toFetch).push_back(entry->second);
        if (!toFetch.empty()) {
            // The group-space notes of this shard wait for a later run.
            CRefCountPtr<CSyncAttachedNotesDelegate> delegate(
                new CSyncAttachedNotesDelegate(m_pBase, m_pContext, std::move(toFetch)));
            CNoteStoreClient client;
            CQBBaseNoteDatabase database(*m_pBase);
            (void)client.Connect(&database, delegate.Get(), shard->first);
            m_receivedUids.InsertAll(delegate->m_receivedUids.GetUids());
        } else {
            for (const GUID& guid : groupspaceNotes)
                MarkAttachmentsDontSync(*m_pBase, guid);
        }
        shard = end;
    }
    return true;
}

// ---- CSyncAttachedNotesDelegate -----------------------------------------------------

CSyncAttachedNotesDelegate::CSyncAttachedNotesDelegate(CQBBase* base, void* context, std::vector<GUID> noteGuids)
    : m_pBase(base), m_pContext(context), m_noteGuids(std::move(noteGuids))
{
    SyncLogDebug(u"CSyncAttachedNotesDelegate::ctor: %08x\n", qb::AddressForLog(this));
}

CSyncAttachedNotesDelegate::~CSyncAttachedNotesDelegate()
{
    SyncLogDebug(u"CSyncAttachedNotesDelegate::dtor: %08x\n", qb::AddressForLog(this));
}

bool CSyncAttachedNotesDelegate::Execute(CNoteStoreClient& client)
{
    m_pClient = &client;
    return RunResyncAttempts(u"[AttachedNotes] resync attempt limit exceeded, terminating", [this] {
        AttachedNotesReceiver receiver(*m_pBase, m_pContext, *m_pClient);
        const bool fetched = receiver.FetchAttachedNotes(m_noteGuids);
        receiver.CollectWrittenUids(m_receivedUids);
        return fetched;
    });
}

// ---- on demand -----------------------------------------------------------------------

CAttachedNoteHelperDelegate::CAttachedNoteHelperDelegate(CQBBase* base,
                                                         const quillbox::orbis::MessageAttachment& attachment,
                                                         IAttachedNoteListener* listener)
    : m_pBase(base), m_attachment(attachment), m_pListener(listener)
{
}

bool CAttachedNoteHelperDelegate::Execute(CNoteStoreClient& client)
{
    m_pClient = &client;
    try {
        client.CreateNoteStoreClient(m_attachment.shardId, false);
        const GUID guid = ParseGuid(m_attachment.guid);
        SyncLogInfo(u"[RecvAttachedNotes] \"%s\" from \"%S\"", GetAttachmentDisplayName(guid).GetString(),
                    client.GetShardId().c_str());
        quillbox::orbis::NoteResultSpec spec;
        spec.__set_includeContent(true);
        spec.__set_includeResourcesData(true);
        spec.__set_includeResourcesRecognition(true);
        spec.__set_includeResourcesAlternateData(true);
        spec.__set_includeSharedNotes(true);
        quillbox::orbis::Note note;
        client.getNoteWithResultSpec(note, GuidToStdString(guid), spec);
        ClearOwnerPlacement(note);
        return SaveNoteSharedViaMessaging(note);
    } catch (const apache::thrift::protocol::TProtocolException&) {
        client.ReportServiceFailure();
    } catch (const apache::thrift::transport::TTransportException&) {
        client.ReportServiceFailure();
    } catch (const apache::thrift::TException&) {
        // The service's answer about the note: whoever asked is told.
        if (m_pListener)
            m_pListener->OnAttachedNoteFailed(0, m_attachment.guid);
        client.ReportServiceFailure();
    }
    return false;
}

bool CAttachedNoteHelperDelegate::SaveNoteSharedViaMessaging(const quillbox::orbis::Note& note)
{
    CQBBase& base = *m_pBase;
    OrbisNoteSaver saver(base, nullptr);
    CTran tran(&base);
    {
        CSharedLockGuard hold(base.GetLock());
        CItem* saved = saver.SaveNoteInTran(tran, note, kSharedNoteContext);
        if (!saved)
            return false;
        m_savedNoteUid = saved->GetUid();
        SetItemUIntAttr(saved, base.Aid(AttrDict::SHAREDVIAMESSAGING), 1);
        const bool inNotebook = saved->FindAttr(base.Aid(AttrDict::NOTEBOOK)) ||
                                saved->FindAttr(base.Aid(AttrDict::NOTEBOOKOLD));
        if (!inNotebook) {
            SetItemTextAttrA(saved, base.Aid(AttrDict::SHAREDNOTE_SHARDID), m_pClient->GetShardId().c_str());
            if (m_attachment.__isset.userId)
                SetItemUIntAttr(saved, base.Aid(AttrDict::SHAREDNOTE_USERID), static_cast<UINT>(m_attachment.userId));
            else
                saved->DeleteAttrs(base.Aid(AttrDict::SHAREDNOTE_USERID));
        }
    }
    if (!CommitSyncTransaction(tran, u"saveNoteSharedViaMessaging", 0))
        return false;
    saver.FixTagLinkCsns();
    return true;
}

CString CAttachedNoteHelperDelegate::GetAttachmentDisplayName(const GUID& noteGuid)
{
    return AttachmentDisplayText(*m_pBase, noteGuid);
}

AttachedNoteFetch FetchAttachedNote(CQBBase* base, const quillbox::orbis::MessageAttachment& attachment)
{
    CRefCountPtr<CAttachedNoteHelperDelegate> delegate(new CAttachedNoteHelperDelegate(base, attachment, nullptr));
    CNoteStoreClient client;
    CQBBaseNoteDatabase database(*base);
    AttachedNoteFetch fetch;
    fetch.fetched = client.Connect(&database, delegate.Get(), attachment.shardId);
    if (fetch.fetched)
        fetch.noteUid = delegate->m_savedNoteUid;
    else
        fetch.status = client.GetLastErrorKind();
    return fetch;
}

}  // namespace qbsync
