#include "qbclient/sync/download/AttachedNotesReceiver.h"

#include "qbclient/api/values/OrbisConversions.h"
#include "qbclient/api/values/OrbisExceptions.h"
#include "qbclient/core/encoding/Utf8ToCString.h"
#include "qbclient/core/text/DisplayTexts.h"
#include "qbclient/core/threads/Lock.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/tables/ItemAttrAccessors.h"
#include "qbclient/sync/base/SyncBaseWriter.h"
#include "qbclient/sync/base/SyncLog.h"
#include "qbclient/sync/download/GetNotesTask.h"
#include "qbclient/sync/download/NoteSaver.h"

#include <mutex>

namespace qbsync {

namespace {

constexpr UINT kDontSyncFlag = 0x1;
constexpr int32_t kUnknownError = 1;
// Not-found failures have no code of their own.
constexpr int32_t kNotFoundCode = 15;
constexpr UINT kNameLimit = 40;

CString Utf8(const std::string& text)
{
    return Utf8ToCString(text.c_str());
}

}  // namespace

AttachedNotesReceiver::AttachedNotesReceiver(CQBBase& base, void* context, CNoteStoreClient& client)
    : m_base(base), m_pContext(context), m_client(client)
{
}

bool AttachedNotesReceiver::FetchAttachedNotes(const std::vector<GUID>& noteGuids)
{
    std::vector<std::unique_ptr<quillbox::orbis::Note>> notes;
    for (const GUID& guid : noteGuids) {
        auto note = std::make_unique<quillbox::orbis::Note>();
        if (FetchAttachedNote(*note, guid))
            notes.push_back(std::move(note));
    }
    if (!WriteAttachedNotes(std::move(notes)))
        return false;
    RecvAttachedNotes();
    return true;
}

bool AttachedNotesReceiver::FetchAttachedNote(quillbox::orbis::Note& note, const GUID& noteGuid)
{
    SyncLogInfo(u"[RecvAttachedNotes] \"%s\" meta info from \"%S\"",
                TruncateWithEllipsis(AttachmentDisplayText(noteGuid), kNameLimit).GetString(),
                m_client.GetShardId().c_str());
    quillbox::orbis::NoteResultSpec spec;
    spec.__set_includeContent(false);
    spec.__set_includeResourcesData(false);
    spec.__set_includeResourcesRecognition(false);
    spec.__set_includeResourcesAlternateData(false);
    spec.__set_includeSharedNotes(true);
    try {
        m_client.getNoteWithResultSpec(note, GuidToStdString(noteGuid), spec);
    } catch (const quillbox::orbis::OrbisUserException& failure) {
        m_client.HandleOrbisUserException(failure);
        AddFailures(noteGuid, failure.errorCode, failure.parameter, true);
        return false;
    } catch (const quillbox::orbis::OrbisSystemException& failure) {
        m_client.HandleOrbisSystemException(failure);
        // The service's own trouble: the next run asks again.
        AddFailures(noteGuid, failure.errorCode, failure.message, false);
        return false;
    } catch (const quillbox::orbis::OrbisNotFoundException& failure) {
        m_client.HandleOrbisNotFoundException(failure);
        AddFailures(noteGuid, kNotFoundCode, "id=" + failure.identifier + ", key=" + failure.key, true);
        return false;
    } catch (const apache::thrift::TException&) {
        // Transport and protocol trouble says nothing about the note.
        m_client.ReportServiceFailure();
        return false;
    }
    ClearOwnerPlacement(note);
    return true;
}

void AttachedNotesReceiver::AddFailures(const GUID& noteGuid, int32_t errorCode, const std::string& text, bool final)
{
    std::vector<UINT> attachments;
    m_base.GetAttachmentUids(noteGuid, attachments);
    for (UINT attachment : attachments)
        AddFailure(attachment, errorCode, text, final);
}

bool AttachedNotesReceiver::WriteAttachedNotes(std::vector<std::unique_ptr<quillbox::orbis::Note>> notes)
{
    if (notes.empty())
        return true;
    if (CSyncLog* log = GetSyncLog())
        log->AddProgressTotal(static_cast<unsigned>(notes.size()));
    CRefCountPtr<CSyncNoteWriterTask> task(
        new CSyncNoteWriterTask(&m_base, m_pContext, std::move(notes), kSharedNoteContext, 0));
    CSyncBaseWriterTaskList tasks;
    tasks.Add(task.Get());
    if (CSyncBaseWriter* writer = GetSyncBaseWriter())
        writer->AddTask(task.Get(), CSyncLog::GetThreadSyncLogValue());
    const bool written = tasks.WaitForAll();
    std::lock_guard<CCriticalSection> guard(m_lock);
    tasks.CollectWrittenUids(m_writtenUids);
    return written;
}

void AttachedNotesReceiver::RecvAttachedNotes()
{
    if (m_failures.empty())
        return;
    CTran tran(&m_base);
    CSharedLockGuard hold(m_base.GetLock());
    const UINT count = static_cast<UINT>(m_failures.size());
    if (count == 1)
        SyncLogInfo(u"[RecvAttachedNotes] %u attachment was not synchronized", count);
    else
        SyncLogInfo(u"[RecvAttachedNotes] %u attachments were not synchronized", count);
    const UINT errorInfo = m_base.Aid(AttrDict::SYNC_ERRORINFO);
    for (const auto& [uid, failure] : m_failures) {
        CItem* attachment = tran.GetItem(uid);
        if (!attachment)
            continue;
        if (failure.final)
            m_base.ModifyItemFlags(attachment, m_base.Aid(AttrDict::LOCAL_FLAGS), 0, kDontSyncFlag);
        const CString codeName = Utf8(OrbisErrorCodeName(failure.errorCode));
        CString display;
        display.Format(u"%s (%s)", Utf8(failure.text).GetString(), codeName.GetString());
        const CString stored = GetItemTextAttr(attachment, errorInfo, 0);
        const bool keepStored = failure.errorCode == kUnknownError && !stored.IsEmpty();
        if (keepStored)
            display = stored;
        CString name = m_base.GetLoadedItemNameString(attachment, true);
        SyncLogInfo(u"* Attachment \"%s\", error: %s", TruncateWithEllipsis(name, kNameLimit).GetString(),
                    display.GetString());
        if (keepStored)
            continue;
        attachment->DeleteAttrs(errorInfo);
        attachment->SetTextAttr(errorInfo, display.GetString(), 0);
        attachment->SetTextAttr(errorInfo, codeName.GetString(), 1);
        attachment->SetTextAttr(errorInfo, Utf8(failure.text).GetString(), 2);
    }
    hold.Unlock();
    (void)CommitSyncTransaction(tran, u"markUnsyncedAttachments", 0);
}

void AttachedNotesReceiver::AddFailure(UINT attachment, int32_t errorCode, const std::string& text, bool final)
{
    m_failures[attachment] = Failure{errorCode, text, final};
}

CString AttachedNotesReceiver::AttachmentDisplayText(const GUID& noteGuid)
{
    return qbsync::AttachmentDisplayText(m_base, noteGuid);
}

CString AttachmentDisplayText(CQBBase& base, const GUID& noteGuid)
{
    std::vector<UINT> attachments;
    base.GetAttachmentUids(noteGuid, attachments);
    for (UINT attachment : attachments) {
        const CString name = base.GetItemNameString(attachment, false);
        if (!name.IsEmpty())
            return name;
    }
    return winx::GuidToString(noteGuid, true);
}

void ClearOwnerPlacement(quillbox::orbis::Note& note)
{
    note.notebookGuid.clear();
    note.__isset.notebookGuid = false;
    note.tagGuids.clear();
    note.__isset.tagGuids = false;
    note.tagNames.clear();
    note.__isset.tagNames = false;
}

void AttachedNotesReceiver::CollectWrittenUids(CUidVector& uids)
{
    std::lock_guard<CCriticalSection> guard(m_lock);
    uids.InsertAll(m_writtenUids.GetUids());
}

}  // namespace qbsync
