// CSyncSendChanges: notes that cannot go up as they are. A changed note
// that claims a linked notebook none holds gets its notebook link rebuilt
// (or, without a notebook, a notebook of its own and a new life as a new
// note); a note whose notebook refuses it moves, or a copy of its unsent
// content moves, into a notebook where it can be uploaded.

#include "qbclient/sync/upload/SyncSendChanges.h"
#include "qbclient/sync/download/ResourceRecoDataWriterTask.h"

#include "qbclient/api/values/OrbisConversions.h"
#include "qbclient/api/values/OrbisExceptions.h"
#include "qbclient/core/text/TextFormat.h"
#include "qbclient/core/threads/Lock.h"
#include "qbclient/store/account/AccountQueries.h"
#include "qbclient/store/items/BaseLastError.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/sync/base/SyncLog.h"
#include "qbclient/sync/download/ConflictNoteFixer.h"
#include "qbclient/sync/download/NoteSaver.h"
#include "qbclient/sync/notebooks/SyncNotebookProvider.h"

namespace qbsync {

using quillbox::orbis::Note;
using quillbox::orbis::OrbisUserException;

namespace {

// The notebook's side of a note's one-notebook link.
constexpr UINT kNoteLinkAfl = 0x60;

CString Label(CQBBase& base, UINT uid)
{
    return base.GetItemLabel(uid);
}

// Whether the notebook's side of the note's notebook link names the note.
bool NotebookHoldsNote(CQBBase& base, UINT notebook, UINT note, bool deleted)
{
    return base.HasLinkTo(notebook, base.Aid(deleted ? AttrDict::NOTEBOOKOLD : AttrDict::NOTEBOOK), kNoteLinkAfl, note);
}

}  // namespace

UINT CSyncSendChanges::FindRelocationNotebook(UINT currentNotebookUid)
{
    CSyncNotebookProvider* provider = CSyncNotebookProvider::Instance();
    if (!provider)
        return 0;
    const UINT business = provider->GetNotebookForNewNotes(*m_pBase, true);
    if (business != 0 && business != currentNotebookUid)
        return business;
    return provider->GetConflictNotebookCommitted(*m_pBase);
}

void CSyncSendChanges::RepairNotebookLinks(const CUidVector& noteUids)
{
    for (UINT note : noteUids) {
        SyncLogWarning(u"[SyncSendChanges] Fixing note \"%s\" (uid = %u) because its notebook->note link is broken.",
                       Label(*m_pBase, note).GetString(), note);
        GUID noteGuid = GUID_NULL;
        m_pBase->GetItemGuid(note, noteGuid);
        SyncLogWarning(u"* guid=%s", FormatGuid(noteGuid).GetString());
        const bool deleted = !m_pBase->IsInList(note, m_pBase->Aid(AttrDict::LINKED_NOTES)) &&
                             m_pBase->IsInList(note, m_pBase->Aid(AttrDict::DELETED_LINKED_NOTES));
        const UINT notebook =
            m_pBase->GetFirstLink(note, m_pBase->Aid(deleted ? AttrDict::NOTEBOOKOLD : AttrDict::NOTEBOOK),
                                  account::kForwardOneAfl);
        if (notebook != 0) {
            GUID notebookGuid = GUID_NULL;
            m_pBase->GetItemGuid(notebook, notebookGuid);
            const char16_t* kind = m_pBase->IsBusinessNotebook(notebook) ? u"business notebook"
                                   : m_pBase->IsInList(notebook, m_pBase->Aid(AttrDict::LINKED_NOTEBOOKS))
                                       ? u"linked notebook"
                                       : u"notebook";
            SyncLogWarning(u"* %s \"%s\", guid=%s", kind, Label(*m_pBase, notebook).GetString(),
                           FormatGuid(notebookGuid).GetString());
            SyncLogWarning(u"* notebook to note link %s valid",
                           NotebookHoldsNote(*m_pBase, notebook, note, deleted) ? u"is" : u"is NOT");
            SyncLogInfo(u"[SyncSendChanges] Reestablishing notebook->note link.");
            CTran tran(m_pBase);
            CItem* item = nullptr;
            {
                CSharedLockGuard hold(m_pBase->GetLock());
                item = tran.GetItem(note);
            }
            if (!item) {
                SyncLogError(u"[SyncSendChanges] Unable to load note item: %s",
                             CBaseLastError::GetErrorText().GetString());
                continue;
            }
            UINT error = 0;
            if (!m_pBase->MoveNoteToNotebook(tran, item, notebook, &error)) {
                SyncLogError(u"[SyncSendChanges] Unable to set note's notebook. %s, code: %u",
                             CBaseLastError::GetErrorText().GetString(), error);
                continue;
            }
            if (!tran.Commit()) {
                SyncLogError(u"[SyncSendChanges] Unable to commit transaction setting note's notebook: %s",
                             CBaseLastError::GetErrorText().GetString());
                continue;
            }
            if (NotebookHoldsNote(*m_pBase, notebook, note, deleted))
                SyncLogInfo(u"* notebook to note link is valid");
            else
                SyncLogWarning(u"* notebook to note link is NOT valid. Fix failed.");
            continue;
        }
        SyncLogError(u"* no notebook");
        const UINT target = FindRelocationNotebook(0);
        if (target == 0) {
            SyncLogError(u"Unable to locate a suitable notebook for this note.");
            continue;
        }
        SyncLogInfo(u"[SyncSendChanges] Moving note \"%s\" into notebook \"%s\".", Label(*m_pBase, note).GetString(),
                    Label(*m_pBase, target).GetString());
        if (!m_pBase->MoveNoteToNotebookByUid(note, target)) {
            SyncLogError(u"Unable to move note. %s", CBaseLastError::GetErrorText().GetString());
            continue;
        }
        // A note of a notebook the service never had for it: created anew
        // by the next pass.
        if (noteGuid != GUID_NULL)
            m_pBase->SetItemGuid(note, GUID_NULL);
    }
}

bool CSyncSendChanges::CopyToConflictNotebook(CTran& tran, UINT noteUid, UINT targetUid)
{
    CItem* copy = m_pBase->CopyNoteByUid(tran, noteUid, targetUid, COPY_NOTE_KEEP_DATES | COPY_NOTE_TAGS);
    if (!copy) {
        SyncLogError(u"[SyncSendChanges] Could not copy note, error: %s", CBaseLastError::GetErrorText().GetString());
        return false;
    }
    CConflictNoteFixer::StartFixResourceTask(m_pBase, m_pTaskParam, noteUid, copy->GetUid());
    return true;
}

bool CSyncSendChanges::RelocateUnsyncedNote(UINT noteUid, const Note& note, UINT currentNotebookUid)
{
    const CString title = UploadLogName(note.title);
    const UINT target = FindRelocationNotebook(currentNotebookUid);
    if (target == 0) {
        SyncLogError(u"[SyncSendChanges] Unable to find a suitable notebook to copy unsynced content of note \"%s\". ",
                     title.GetString());
        return false;
    }
    const CString targetName = Label(*m_pBase, target);
    const auto moveTo = [&](UINT notebook) {
        const bool moved = m_pBase->MoveNoteToNotebookByUid(noteUid, notebook);
        SyncLogInfo(moved ? u"[SyncSendChanges] Moved note \"%s\" to notebook \"%s\"."
                          : u"[SyncSendChanges] Unable to move note \"%s\" to notebook \"%s\".",
                    title.GetString(), Label(*m_pBase, notebook).GetString());
        return moved;
    };
    if (!note.__isset.guid || note.guid.empty())
        return moveTo(target);

    SyncLogInfo(u"[SyncSendChanges] Retrieving note \"%s\" from the service.", title.GetString());
    Note service;
    try {
        m_pNoteStoreClient->getNoteWithResultSpec(service, note.guid, quillbox::orbis::NoteResultSpec());
    } catch (const OrbisUserException& refusal) {
        if (refusal.errorCode != kErrorPermissionDenied || refusal.parameter != "authenticationToken")
            return false;
        SyncLogError(u"[SyncSendChanges] Unable to retrieve note \"%s\" from the service. Permission Denied.",
                     title.GetString());
        return CopyNoteToNotebook(noteUid, target) != 0;
    } catch (const std::exception&) {
        SyncLogError(u"[SyncSendChanges] Unable to retrieve note \"%s\" from the service.", title.GetString());
        return false;
    }
    if (!service.__isset.notebookGuid) {
        SyncLogError(u"[SyncSendChanges] Unable to determine note \"%s\"'s notebook on the service.",
                     title.GetString());
        return false;
    }
    if (service.notebookGuid == note.notebookGuid) {
        // The notebook refuses our version: the local edits go into a copy
        // and the note itself takes the service's version again.
        Note full;
        quillbox::orbis::NoteResultSpec spec;
        spec.__set_includeContent(true);
        spec.__set_includeResourcesData(true);
        spec.__set_includeResourcesRecognition(true);
        spec.__set_includeResourcesAlternateData(true);
        try {
            m_pNoteStoreClient->getNoteWithResultSpec(full, note.guid, spec);
        } catch (const std::exception&) {
            SyncLogError(u"[SyncSendChanges] Unable to retrieve full note \"%s\" from the service.",
                         title.GetString());
            return false;
        }
        CTran tran(m_pBase);
        if (!CopyToConflictNotebook(tran, noteUid, target))
            return false;
        OrbisNoteSaver saver(*m_pBase, nullptr, OrbisNoteSaver::kIgnoreLocalContent);
        CItem* saved = saver.SaveNoteInTran(tran, full, m_pBase->IsBusinessNote(noteUid) ? kBusinessNoteContext
                                                                                         : kAccountNoteContext);
        if (!saved)
            return false;
        // One below the row's change number, never wrapping below zero: the
        // service's version is not a local change to send again.
        const UINT rowCsn = m_pBase->GetItemCsn(noteUid);
        saved->SetCsn(rowCsn > 0 ? rowCsn - 1 : 0);
        return CommitSyncTransaction(tran, u"copyAndSaveNote", 0);
    }
    CTran tran(m_pBase);
    UINT local = 0;
    const GUID serviceNotebook = ParseGuid(service.notebookGuid);
    if (!m_pBase->GetItemUid(serviceNotebook, local) && !m_pBase->FindLinkedNotebookBySharedNotebookGuid(serviceNotebook, local))
        local = 0;
    if (local != 0) {
        CItem* item = nullptr;
        {
            CSharedLockGuard hold(m_pBase->GetLock());
            item = tran.GetItem(noteUid);
        }
        const bool moved = item && m_pBase->MoveNoteToNotebook(tran, item, local, nullptr);
        SyncLogInfo(moved ? u"[SyncSendChanges] Moved note \"%s\" to notebook \"%s\"."
                          : u"[SyncSendChanges] Unable to move note \"%s\" to notebook \"%s\".",
                    title.GetString(), Label(*m_pBase, local).GetString());
        if (!moved)
            return false;
    } else if (!CopyToConflictNotebook(tran, noteUid, target)) {
        return false;
    }
    return CommitSyncTransaction(tran, u"moveNote", 0);
}

}  // namespace qbsync
