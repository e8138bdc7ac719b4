// CSyncSendChanges: sending notes. Whether a note may go at all, the
// service note built from it, create or update, and what the service
// returned written back: the note's and its resources' GUIDs and update
// sequence numbers, and the refusals.

#include "qbclient/sync/upload/SyncSendChanges.h"
#include "qbclient/sync/download/ResourceRecoDataWriterTask.h"

#include "qbclient/api/values/OrbisConversions.h"
#include "qbclient/api/values/OrbisExceptions.h"
#include "qbclient/core/text/DisplayTexts.h"
#include "qbclient/core/text/TextFormat.h"
#include "qbclient/core/threads/Lock.h"
#include "qbclient/store/account/AccountQueries.h"
#include "qbclient/store/items/BaseLastError.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/tables/ItemAttrAccessors.h"
#include "qbclient/sync/base/SyncBaseWriter.h"
#include "qbclient/sync/base/SyncContext.h"
#include "qbclient/sync/base/SyncException.h"
#include "qbclient/sync/base/SyncLog.h"
#include "qbclient/sync/download/ServiceNoteBuilder.h"

#include <algorithm>
#include <map>

namespace qbsync {

using quillbox::orbis::Note;
using quillbox::orbis::OrbisNotFoundException;
using quillbox::orbis::OrbisUserException;
using quillbox::orbis::Resource;

namespace {

// LOCAL_FLAGS bits that keep a note from being sent.
constexpr UINT kUnsyncableNoteFlags = 0x7;
// NOTEBOOK_RESTRICTIONS: no new notes, no note updates.
constexpr UINT kNotebookNoteRestrictions = 0x6;
// NOTE_RESTRICTIONS: no title update, no content update.
constexpr UINT kNoteEditRestrictions = 0x3;

CString Label(CQBBase& base, UINT uid)
{
    return UploadLogName(base.GetItemLabel(uid));
}

std::string HexOf(const std::string& bytes)
{
    return ::BytesToHex(bytes.data(), static_cast<UINT>(bytes.size())).ToUtf8();
}

}  // namespace

void CSyncSendChanges::SendChangedNotes()
{
    for (UINT uid : std::vector<UINT>(m_changedNotes.begin(), m_changedNotes.end())) {
        try {
            SendChangedNote(uid);
        } catch (const OrbisUserException& refusal) {
            if (refusal.errorCode == kErrorAuthExpired)
                throw;
            SyncLogError(u"[SyncSendChanges] OrbisUserException: errorCode=%S parameter=\"%S\"",
                         OrbisErrorCodeName(refusal.errorCode).c_str(), refusal.parameter.c_str());
            SetUnsyncedItem(uid, refusal.errorCode, refusal.parameter);
        } catch (const OrbisNotFoundException& missing) {
            if (missing.identifier != "Note.guid")
                throw;
            KeepExpungedNote(uid, missing.key);
        }
        AdvanceSyncProgress(1);
    }
}

// The service no longer has the note, but the note holds edits it never
// got: a copy without GUID keeps them (it is created by a later run), then
// the note itself goes.
void CSyncSendChanges::KeepExpungedNote(UINT uid, const std::string& key)
{
    if (const UINT notebook = m_pBase->GetNoteNotebook(uid); notebook != 0)
        CopyNoteToNotebook(uid, notebook);
    SyncLogInfo(u"[SyncSendChanges] Deleting expunged note %S", key.c_str());
    GUID guid = GUID_NULL;
    m_pBase->GetItemGuid(uid, guid);
    if (!m_pBase->DeleteItemNow(uid, nullptr)) {
        SyncLogError(u"[SyncSendChanges] Unable to expunge note \"%s\" uid=%d", Label(*m_pBase, uid).GetString(),
                     static_cast<int>(uid));
        return;
    }
    // The service has nothing to expunge.
    if (guid != GUID_NULL)
        m_pBase->DeleteExpungedItem(guid);
}

bool CSyncSendChanges::CheckNoteNotebook(UINT noteUid, UINT notebookUid, bool& noteOnly)
{
    noteOnly = false;
    const UINT noteRestrictions = m_pBase->GetUInt(noteUid, m_pBase->Aid(AttrDict::NOTE_RESTRICTIONS));
    if (notebookUid != 0) {
        if (m_pBase->GetNotebookTypeFlags(notebookUid) & 0x2) {
            SyncLogInfo(u"[SyncSendChanges] Skipping note \"%s\" because it is in a local notebook \"%s\"",
                        Label(*m_pBase, noteUid).GetString(), Label(*m_pBase, notebookUid).GetString());
            m_skippedItemUids.Insert(noteUid);
            return false;
        }
        if ((m_pBase->GetUInt(notebookUid, m_pBase->Aid(AttrDict::NOTEBOOK_RESTRICTIONS)) &
             kNotebookNoteRestrictions) == 0)
            return true;
        // Moved into the notebook here: the service decides.
        if (m_pBase->GetAttrCsn(noteUid, m_pBase->Aid(AttrDict::NOTEBOOK), account::kForwardOneAfl) != 0)
            return true;
        if ((noteRestrictions & kNoteEditRestrictions) == 0) {
            noteOnly = true;
            return true;
        }
        SyncLogInfo(u"[SyncSendChanges] Skipping note \"%s\" because it is in a read-only notebook \"%s\"",
                    Label(*m_pBase, noteUid).GetString(), Label(*m_pBase, notebookUid).GetString());
        m_skippedItemUids.Insert(noteUid);
        return false;
    }
    if (m_pBase->IsInList(noteUid, m_pBase->Aid(AttrDict::SHARED_NOTES))) {
        if ((noteRestrictions & kNoteEditRestrictions) == 0)
            return true;
        SyncLogInfo(u"[SyncSendChanges] Skipping read only shared note \"%s\"", Label(*m_pBase, noteUid).GetString());
        m_skippedItemUids.Insert(noteUid);
        return false;
    }
    SyncLogInfo(u"[SyncSendChanges] Skipping note \"%s\" because it has no notebook",
                Label(*m_pBase, noteUid).GetString());
    SetUnsyncedItem(noteUid, kErrorDataRequired, "local: missing notebook");
    return false;
}

void CSyncSendChanges::SendChangedNote(UINT uid)
{
    SyncLogDebug(u"CSyncSendChanges::SendChangedNote: uid=%u\n", uid);
    if (const UINT flags = m_pBase->GetFlags(uid, m_pBase->Aid(AttrDict::LOCAL_FLAGS)) & kUnsyncableNoteFlags) {
        static const std::string kAuthExpiredName = OrbisErrorCodeName(kErrorAuthExpired);
        const std::string storedCode = m_pBase->GetText(uid, m_pBase->Aid(AttrDict::SYNC_ERRORINFO), 1).ToUtf8();
        if (storedCode != kAuthExpiredName) {
            if (storedCode.empty()) {
                SyncLogInfo(u"[SyncSendChanges] Skipping note \"%s\" flagged as unsyncable (0x%x)",
                            Label(*m_pBase, uid).GetString(), flags);
                SetUnsyncedItem(uid, kErrorQbmlValidation, "local: LocalFlags");
            } else {
                SyncLogInfo(u"[SyncSendChanges] Skipping note \"%s\" flagged as unsyncable (0x%x) %S",
                            Label(*m_pBase, uid).GetString(), flags, storedCode.c_str());
                SetUnsyncedItem(uid, kErrorUnknown, "");
            }
            return;
        }
    }
    UINT notebook = m_pBase->GetNoteNotebook(uid);
    bool noteOnly = false;
    if (!CheckNoteNotebook(uid, notebook, noteOnly))
        return;
    if (noteOnly)
        notebook = 0;
    GUID guid = GUID_NULL;
    m_pBase->GetItemGuid(uid, guid);
    const bool business = m_pBase->IsBusinessNote(uid);
    // A note the service has gets its unchanged content and resource data
    // by hash only; a business note names its tags.
    const UINT mode = kBuildNoRecognition | (guid != GUID_NULL ? kBuildContentByHash | kBuildDataByHashIfSynced : 0) |
                      (business ? kBuildTagsByName : 0);
    Note note;
    if (!CServiceNoteBuilder(m_pBase, mode).BuildNote(uid, note))
        return;
    if (note.__isset.active && !note.active) {
        if (guid == GUID_NULL && !business) {
            m_skippedItemUids.Insert(uid);
            return;
        }
    } else if (note.__isset.active && note.active) {
        note.deleted = 0;
        note.__isset.deleted = false;
    }
    for (Resource& resource : note.resources) {
        if (resource.__isset.data && resource.data.bodyHash.empty())
            resource.__isset.data = false;
    }
    if (notebook != 0) {
        GUID notebookGuid = GUID_NULL;
        if (m_pBase->IsInList(notebook, m_pBase->Aid(AttrDict::LINKED_NOTEBOOKS))) {
            m_pBase->GetGuid(notebook, m_pBase->Aid(AttrDict::LINKEDNOTEBOOK_SHAREDNOTEBOOKGUID), notebookGuid);
            if (notebookGuid == GUID_NULL) {
                SyncLogInfo(u"[SyncSendChanges] Skipping note \"%s\" in an unsynced linked notebook \"%s\"",
                            UploadLogName(note.title).GetString(), Label(*m_pBase, notebook).GetString());
                return;
            }
        } else {
            m_pBase->GetItemGuid(notebook, notebookGuid);
            if (notebookGuid == GUID_NULL) {
                SendChangedNotebook(notebook);
                m_pBase->GetItemGuid(notebook, notebookGuid);
            }
            if (notebookGuid == GUID_NULL) {
                SyncLogInfo(u"[SyncSendChanges] Skipping note \"%s\" in an unsynced notebook \"%s\"",
                            UploadLogName(note.title).GetString(), Label(*m_pBase, notebook).GetString());
                return;
            }
        }
        note.__set_notebookGuid(GuidToStdString(notebookGuid));
    }
    const bool sharedNote = m_pBase->IsInList(uid, m_pBase->Aid(AttrDict::SHARED_NOTES));
    if (sharedNote || noteOnly) {
        note.notebookGuid.clear();
        note.__isset.notebookGuid = false;
        note.tagGuids.clear();
        note.__isset.tagGuids = false;
        note.__isset.attributes = false;
        note.__isset.tagNames = false;
    }

    std::vector<Resource> inactiveResources;
    try {
        if (guid != GUID_NULL) {
            note.__set_guid(GuidToStdString(guid));
            SyncLogInfo(u"[SyncSendChanges] Updating server note \"%s\", resource count: %u, content: %s",
                        UploadLogName(note.title).GetString(), static_cast<UINT>(note.resources.size()),
                        FormatByteSizeText(note.content.size()).GetString());
            SyncLogInfo(u"* guid={%S}", note.guid.c_str());
            // A rich-editor note (or every note, when the context says so)
            // names its resources by hash through the utility service; when
            // the service has a newer version the plain update decides.
            bool updated = false;
            if (SyncContext().m_useUtilityForNoteUpdates.load() || m_pBase->IsRteNote(uid)) {
                bool attempted = false;
                updated = UpdateNoteThroughUtility(uid, note, noteOnly, attempted);
                if (!updated) {
                    SyncLogError(u"[SyncSendChanges] Failed to update the note contents and/or failed to add "
                                 u"resource(s) to note. uid = %u",
                                 uid);
                    if (!attempted) {
                        SyncLogError(u"[SyncSendChanges] Failed to update the note titled: \"%s\" (uid=%u)",
                                     UploadLogName(note.title).GetString(), uid);
                        return;
                    }
                    SyncLogError(u"[SyncSendChanges] Falling back to updateNote() API for the note titled: \"%s\" "
                                 u"(uid=%u)",
                                 UploadLogName(note.title).GetString(), uid);
                    note.__isset.resources = true;
                }
            }
            if (!updated) {
                if (noteOnly)
                    ConnectToNoteShard(uid, 0);
                UpdateServerNote(note, inactiveResources);
                StoreReturnedResources(uid, note, notebook);
            }
        } else {
            fixupNoteSource(uid, note);
            SplitInactiveResources(note, inactiveResources);
            GUID localGuid = GUID_NULL;
            const bool withLocalGuid =
                m_pBase->GetGuid(uid, m_pBase->Aid(AttrDict::NOTE_LOCAL_GUID), localGuid) && localGuid != GUID_NULL;
            if (withLocalGuid) {
                // A failed create is recorded and the note is not marked
                // sent; a created one had its resources written back by the
                // delegate.
                if (!CreateNoteWithLocalGuid(uid, note)) {
                    SyncLogError(u"[SyncSendChanges] Failed to create a note on server using utility store createNote "
                                 u"for uid = %u",
                                 uid);
                    return;
                }
            } else {
                CreateServerNote(uid, note, notebook);
            }
        }
    } catch (const OrbisUserException& refusal) {

        if (refusal.errorCode == kErrorPermissionDenied &&
            (refusal.parameter == "authenticationToken" || refusal.parameter == "Note.notebookGuid" ||
             refusal.parameter == "user has no permission to CREATE_NOTE")) {
            SyncLogError(u"[SyncSendChanges] Unable to update server note \"%s\". Permission Denied.",
                         UploadLogName(note.title).GetString());
            if (!sharedNote && !noteOnly && RelocateUnsyncedNote(uid, note, notebook))
                return;
        }
        throw;
    }
    SetReturnedUsn(uid, static_cast<UINT>(note.updateSequenceNum));
    postUpdateNote(uid, note, inactiveResources, noteOnly);
    if (!sharedNote && !noteOnly && note.__isset.tagGuids && business)
        UpdateNoteTags(uid, note);
    m_sentItemUids.Insert(uid);
}

void CSyncSendChanges::CreateServerNote(UINT uid, Note& note, UINT notebook)
{
    SyncLogInfo(u"[SyncSendChanges] Creating server note \"%s\", resource count: %u, content: %s",
                UploadLogName(note.title).GetString(), static_cast<UINT>(note.resources.size()),
                FormatByteSizeText(note.content.size()).GetString());
    SyncLogInfo(u"* Notebook \"%s\", guid={%S}", notebook != 0 ? Label(*m_pBase, notebook).GetString() : u"",
                note.notebookGuid.c_str());
    try {
        m_pNoteStoreClient->createNote(note);
    } catch (const OrbisUserException& refusal) {
        SetUnsyncedItem(uid, refusal.errorCode, refusal.parameter);
        throw;
    }
    const GUID created = ParseGuid(note.guid);
    const bool stored = created != GUID_NULL && m_pBase->SetItemGuid(uid, created);
    SyncLogInfo(stored ? u"* guid={%S}" : u"* guid={%S} FAILED", note.guid.c_str());
    StoreReturnedResources(uid, note, notebook);
}

bool CSyncSendChanges::fixupNoteSource(UINT noteUid, Note& note)
{
    if ((note.__isset.guid && !note.guid.empty()) ||
        (note.attributes.__isset.source && note.attributes.__isset.sourceApplication))
        return false;
    CTran tran(m_pBase);
    CItem* item = nullptr;
    {
        CSharedLockGuard hold(m_pBase->GetLock());
        item = tran.GetItem(noteUid);
    }
    if (!item)
        return false;
    if (!note.attributes.__isset.source) {
        note.attributes.__set_source("desktop.win");
        SetItemTextAttr(item, m_pBase->Aid(AttrDict::SOURCE), u"desktop.win");
    }
    if (!note.attributes.__isset.sourceApplication) {
        note.attributes.__set_sourceApplication("coralink.win32");
        SetItemTextAttr(item, m_pBase->Aid(AttrDict::SOURCEAPP), u"coralink.win32");
    }
    note.__isset.attributes = true;
    return CommitSyncTransaction(tran, u"fixupNoteSource", 0);
}

void CSyncSendChanges::UpdateServerNote(Note& note, std::vector<Resource>& inactiveResources)
{
    SplitInactiveResources(note, inactiveResources);
    const size_t submitted = note.resources.size();
    const std::string guidText = note.guid;
    try {
        m_pNoteStoreClient->updateNote(note);
    } catch (const OrbisUserException& refusal) {
        UINT uid = 0;
        if (m_pBase->GetItemUid(ParseGuid(guidText), uid))
            SetUnsyncedItem(uid, refusal.errorCode, refusal.parameter);
        throw;
    }
    if (note.resources.size() != submitted)
        SyncLogInfo(u"* returned note resource count %u is different from the submitted resource count %u",
                    static_cast<UINT>(note.resources.size()), static_cast<UINT>(submitted));
}

void CSyncSendChanges::StoreReturnedResources(UINT noteUid, const Note& note, UINT notebookUid)
{
    for (const Resource& resource : note.resources)
        StoreReturnedResource(noteUid, notebookUid, resource);
}

void CSyncSendChanges::StoreReturnedResource(UINT noteUid, UINT, const Resource& resource)
{
    const GUID guid = ParseGuid(resource.guid);
    const CString hash = Utf8StringToCString(HexOf(resource.data.bodyHash));
    std::vector<UINT> resources;
    m_pBase->GetNoteResources(noteUid, resources);
    const auto match = std::find_if(resources.begin(), resources.end(), [&](UINT local) {
        return m_pBase->GetItemLabel(local).CompareNoCase(hash.GetString()) == 0;
    });
    if (hash.IsEmpty() || match == resources.end())
        return;
    SyncLogInfo(u"* resource={%S}, note={%S}", resource.guid.c_str(), resource.noteGuid.c_str());
    if (guid != GUID_NULL && !m_pBase->ItemHasGuid(*match, guid))
        m_pBase->SetItemGuid(*match, guid);
    SetReturnedUsn(*match, static_cast<UINT>(resource.updateSequenceNum));
    m_sentItemUids.Insert(*match);
    QueueResourceRecoData(*match, resource);
}

void CSyncSendChanges::UpdateNoteTags(UINT noteUid, const Note& note)
{
    if (note.tagGuids.empty())
        return;
    SyncLogInfo(u"[SyncSendChanges] Updating tags for note \"%s\"", UploadLogName(note.title).GetString());
    const bool active = m_pBase->IsInList(noteUid, m_pBase->Aid(AttrDict::ACTIVE_NOTES));
    std::vector<UINT> tags;
    m_pBase->GetLinks(noteUid, m_pBase->Aid(active ? AttrDict::CATEGORY : AttrDict::CATEGORYOLD),
                      account::kManyToManyAfl, tags);
    CNameMap byName;
    for (UINT tag : tags)
        byName[m_pBase->GetItemLabel(tag)] = tag;
    for (const std::string& text : note.tagGuids) {
        const GUID guid = ParseGuid(text);
        if (m_pBase->HasItemWithGuid(guid))
            continue;
        quillbox::orbis::Tag serviceTag;
        m_pNoteStoreClient->getTag(serviceTag, text);
        const CString name = Utf8StringToCString(serviceTag.name);
        const auto found = byName.find(name);
        if (found == byName.end()) {
            SyncLogError(u"! unknown note tag \"%S\"", serviceTag.name.c_str());
            SyncLogError(u"* guid: %S", text.c_str());
            continue;
        }
        SetLocalTagGuid(found->second, guid, name);
    }
}

bool CSyncSendChanges::SetLocalTagGuid(UINT tagUid, const GUID& serviceGuid, const CString& tagName)
{
    const CString guidText = BracedServiceGuid(serviceGuid);
    GUID current = GUID_NULL;
    m_pBase->GetItemGuid(tagUid, current);
    if (current == serviceGuid)
        return true;
    if (current != GUID_NULL) {
        SyncLogInfo(u"Tag %u \"%s\" guid mismatch:", tagUid, tagName.GetString());
        SyncLogInfo(u"* service: %s", FormatGuid(serviceGuid).GetString());
        SyncLogInfo(u"* local  : %s", FormatGuid(current).GetString());
        return false;
    }
    if (m_pBase->SetItemGuid(tagUid, serviceGuid)) {
        SyncLogInfo(u"[SyncSendChanges] Set local tag %u \"%s\" guid=%s", tagUid, tagName.GetString(),
                    guidText.GetString());
        return true;
    }
    SyncLogError(u"[SyncSendChanges] Failed to set local tag %u \"%s\" guid=%s", tagUid, tagName.GetString(),
                 guidText.GetString());
    UINT other = 0;
    if (m_pBase->GetItemUid(serviceGuid, other) && other != tagUid) {
        SyncLogError(u"Tag %u \"%s\" guid conflict with %u \"%s\" ", tagUid, tagName.GetString(), other,
                     m_pBase->GetItemLabel(other).GetString());
        SyncLogError(u"* guid: %s", guidText.GetString());
    }
    return false;
}

UINT CSyncSendChanges::CopyNoteToNotebook(UINT noteUid, UINT notebookUid)
{
    CTran tran(m_pBase);
    SyncLogInfo(u"[SyncSendChanges] Copying note \"%s\" to notebook \"%s\".", Label(*m_pBase, noteUid).GetString(),
                Label(*m_pBase, notebookUid).GetString());
    CItem* copy = m_pBase->CopyNoteByUid(tran, noteUid, notebookUid, COPY_NOTE_KEEP_DATES | COPY_NOTE_TAGS);
    if (!copy) {
        SyncLogError(u"[SyncSendChanges] Could not copy note, error: %s", CBaseLastError::GetErrorText().GetString());
        return 0;
    }
    const UINT copyUid = copy->GetUid();
    // A plain commit: the copy is a local change that a later run creates.
    if (!tran.Commit()) {
        SyncLogError(u"Cannot commit transaction copyNote, error: %s", CBaseLastError::GetErrorText().GetString());
        return 0;
    }
    return copyUid;
}

bool CSyncSendChanges::SendSingleNote(UINT noteUid)
{
    m_csnMax = m_pBase->GetMaxAttrCsn();
    try {
        SendChangedNote(noteUid);
    } catch (const CSyncException&) {
    }
    FlushRecoDataWriterTask();
    FlushSearchTextWriterTask();
    m_writerTasks.WaitForAll();
    markUnsyncedItems();
    if (!m_sentItemUids.Contains(noteUid))
        return false;
    ResetAttrCsn(m_sentItemUids);
    postProcessChangedItems(m_sentItemUids);
    return true;
}

}  // namespace qbsync
