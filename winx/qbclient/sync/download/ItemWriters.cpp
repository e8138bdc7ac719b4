// The linked notebook, joined notebook, preferences, workspace and note
// shared note writer tasks.

#include "qbclient/sync/download/ItemWriters.h"

#include "qbclient/api/values/OrbisConversions.h"
#include "qbclient/api/wire/StructBuffer.h"
#include "qbclient/core/text/DisplayTexts.h"
#include "qbclient/core/threads/Lock.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/tables/ItemAttrAccessors.h"
#include "qbclient/sync/download/LinkedNotebookSaver.h"
#include "qbclient/sync/download/NoteSaver.h"
#include "qbclient/sync/download/RestrictionMasks.h"
#include "qbclient/sync/download/WorkspaceSaver.h"
#include "qbclient/sync/download/WriterBatch.h"

namespace qbsync {

using quillbox::orbis::GetWorkspaceResponse;
using quillbox::orbis::LinkedNotebook;
using quillbox::orbis::Notebook;
using quillbox::orbis::Preferences;

namespace {

constexpr UINT kNameLogLimit = 40;

}  // namespace

// ---- linked notebooks ----------------------------------------------------------

CSyncLinkedNotebookWriterTask::CSyncLinkedNotebookWriterTask(CQBBase* base, void* context,
                                                             std::vector<LinkedNotebook> notebooks)
    : CSyncBaseWriterTask(base, context, u"linkedNotebookWriterTask"), m_notebooks(std::move(notebooks))
{
}

bool CSyncLinkedNotebookWriterTask::Execute()
{
    SyncLogDebug(u"CSyncLinkedNotebookWriterTask::Execute: %u linked notebooks(s)\n",
                 static_cast<UINT>(m_notebooks.size()));
    return WriteLinkedNotebooks();
}

bool CSyncLinkedNotebookWriterTask::WriteLinkedNotebooks()
{
    const UINT count = static_cast<UINT>(m_notebooks.size());
    CString prefix;
    prefix.Format(u"CSyncLinkedNotebookWriterTask::WriteLinkedNotebooks: %u linked notebook(s) written in ", count);
    CString announcement;
    announcement.Format(u"[LinkedNotebookWriter] Synchronizing %u %s", count,
                        Plural(count, u"linked notebook", u"linked notebooks").GetString());
    CLinkedNotebookSaver saver(*m_pBase);
    return StoreBatch(*this, prefix, m_notebooks, announcement, u"writeLinkedNotebooks", saver.GetSavedUids().GetUids(),
                      [&](CTran& tran, const LinkedNotebook& notebook) {
                          if (!saver.Save(tran, notebook))
                              SyncLogError(u"[LinkedNotebookWriter]Failed to save linked notebook \"%S\"",
                                           notebook.shareName.c_str());
                          return true;
                      });
}

// ---- joined notebooks ----------------------------------------------------------

CSyncJoinedNotebookWriterTask::CSyncJoinedNotebookWriterTask(CQBBase* base, void* context,
                                                             std::vector<Notebook> notebooks)
    : CSyncBaseWriterTask(base, context, u"joinedNotebookWriterTask"), m_notebooks(std::move(notebooks))
{
}

bool CSyncJoinedNotebookWriterTask::Execute()
{
    SyncLogDebug(u"CSyncJoinedNotebookWriterTask::Execute: %u notebook(s)\n", static_cast<UINT>(m_notebooks.size()));
    return WriteNotebooks();
}

void CSyncJoinedNotebookWriterTask::FillJoinedNotebookMap(CTran& tran)
{
    std::vector<UINT> members;
    m_pBase->GetForwardLinksInTran(tran, members, m_pBase->GetBaseItemUid(), m_pBase->Aid(AttrDict::LINKED_NOTEBOOKS));
    for (UINT uid : members) {
        GUID shared = GUID_NULL;
        if (m_pBase->IsBusinessNotebookInTran(tran, uid) ||
            !m_pBase->GetGuidInTran(tran, uid, m_pBase->Aid(AttrDict::LINKEDNOTEBOOK_SHAREDNOTEBOOKGUID), shared) ||
            shared == GUID_NULL)
            continue;
        m_joinedNotebooks[GuidToStdString(shared)] = uid;
    }
}

bool CSyncJoinedNotebookWriterTask::WriteNotebooks()
{
    const UINT count = static_cast<UINT>(m_notebooks.size());
    CString prefix;
    prefix.Format(u"CSyncJoinedNotebookWriterTask::WriteNotebooks: %u notebook(s) written in ", count);
    CString announcement;
    announcement.Format(u"[JoinedNotebookWriter] Synchronizing %u joined %s", count,
                        Plural(count, u"notebook", u"notebooks").GetString());
    std::vector<UINT> saved;
    return StoreBatch(*this, prefix, m_notebooks, announcement, u"writeJoinedNotebooks", saved,
                      [&](CTran& tran, const Notebook& notebook) {
                          UINT uid = 0;
                          {
                              CSharedLockGuard hold(&m_pBase->GetLock());
                              if (m_joinedNotebooks.empty())
                                  FillJoinedNotebookMap(tran);
                              const auto found = m_joinedNotebooks.find(notebook.guid);
                              if (found == m_joinedNotebooks.end())
                                  return true;
                              uid = found->second;
                          }
                          CItem* linked = tran.GetItem(uid);
                          if (!linked) {
                              SyncLogError(u"[JoinedNotebookWriter]Failed to save joined notebook \"%S\"",
                                           notebook.name.c_str());
                              return false;
                          }
                          SyncLogInfo(u"Updating local joined notebook \"%s\"",
                                      TruncateWithEllipsis(m_pBase->GetLoadedItemNameString(linked, false),
                                                           kNameLogLimit)
                                          .GetString());
                          SyncLogInfo(u"* guid={%S}", notebook.guid.c_str());
                          const UINT mask =
                              notebook.__isset.restrictions ? NotebookRestrictionsToMask(notebook.restrictions) : 0;
                          const UINT aid = m_pBase->Aid(AttrDict::NOTEBOOK_RESTRICTIONS);
                          if ((GetItemUIntAttr(linked, aid) != mask || !linked->FindAttr(aid)) &&
                              !SetItemUIntAttr(linked, aid, mask)) {
                              SyncLogError(u"[JoinedNotebookWriter]Failed to save joined notebook \"%S\"",
                                           notebook.name.c_str());
                              return false;
                          }
                          saved.push_back(uid);
                          return true;
                      });
}

// ---- preferences ---------------------------------------------------------------

CSyncPreferencesWriterTask::CSyncPreferencesWriterTask(CQBBase* base, void* context, Preferences preferences)
    : CSyncBaseWriterTask(base, context, u"preferencesWriterTask"), m_preferences(std::move(preferences))
{
}

bool CSyncPreferencesWriterTask::Execute()
{
    SyncLogDebug(u"CSyncPreferencesWriterTask::Execute: %u preferences(s)\n",
                 static_cast<UINT>(m_preferences.preferences.size()));
    return WritePreferences();
}

bool CSyncPreferencesWriterTask::WritePreferences()
{
    const UINT count = static_cast<UINT>(m_preferences.preferences.size());
    CString prefix;
    prefix.Format(u"CSyncPreferencesWriterTask::WritePreferences: %u preferences(s) written in ", count);
    CBlockProfile profile(prefix, u"\n");
    if (count == 0)
        return true;
    CTran tran(m_pBase);
    SyncLogInfo(u"[PreferencesWriter] Synchronizing %u %s", count,
                Plural(count, u"preference", u"preferences").GetString());
    SyncProgressStep(1);
    {
        CSharedLockGuard hold(&m_pBase->GetLock());
        CItem* baseItem = m_pBase->LoadBaseItem(tran);
        const UINT aid = m_pBase->Aid(AttrDict::ORBIS_PREFERENCES);
        bool stored = baseItem != nullptr;
        if (stored && m_preferences.updateSequenceNum != 0) {
            CBuffer bytes;
            stored = WriteStructToBuffer(m_preferences, bytes) &&
                     m_pBase->SetItemBlobAttr(baseItem, aid, bytes.GetData(), static_cast<UINT>(bytes.GetSize()));
        } else if (stored && baseItem->FindAttr(aid)) {
            stored = baseItem->DeleteAttrs(aid);
        }
        if (!stored)
            SyncLogError(u"Failed to save preferences");
    }
    return Commit(tran, u"writePreferences", 0);
}

bool LoadStoredPreferences(CQBBase& base, Preferences& preferences)
{
    preferences = Preferences();
    CBuffer bytes;
    if (!base.GetBlob(base.GetBaseItemUid(), base.Aid(AttrDict::ORBIS_PREFERENCES), bytes))
        return false;
    if (ReadStructFromBuffer(preferences, bytes))
        return true;
    preferences = Preferences();
    return false;
}

// ---- workspaces ----------------------------------------------------------------

CSyncWorkspaceWriterTask::CSyncWorkspaceWriterTask(CQBBase* base, void* context,
                                                   std::vector<GetWorkspaceResponse> workspaces, UINT businessId)
    : CSyncBaseWriterTask(base, context, u"WorkspaceWriterTask"),
      m_workspaces(std::move(workspaces)),
      m_businessId(businessId)
{
}

bool CSyncWorkspaceWriterTask::Execute()
{
    SyncLogDebug(u"CSyncWorkspaceWriterTask::Execute: %u notebook(s)\n", static_cast<UINT>(m_workspaces.size()));
    return WriteGetWorkspaceResponses();
}

bool CSyncWorkspaceWriterTask::WriteGetWorkspaceResponses()
{
    const UINT count = static_cast<UINT>(m_workspaces.size());
    const char16_t* business = m_businessId != 0 ? u"business " : u"";
    CString prefix;
    prefix.Format(u"CSyncWorkspaceWriterTask::WriteGetWorkspaceResponses: %u notebook(s) written in ", count);
    CString announcement;
    announcement.Format(u"Synchronizing %u %s%s", count, business,
                        Plural(count, u"workspace", u"workspaces").GetString());
    OrbisWorkspaceSaver saver(*m_pBase, m_businessId);
    std::map<std::string, UINT> backing;
    const bool written = StoreBatch(*this, prefix, m_workspaces, announcement, u"writeWorkspaces",
                                    saver.GetSavedUids(), [&](CTran& tran, const GetWorkspaceResponse& response) {
                                        const CItem* item = saver.SaveWorkspace(tran, response);
                                        if (!item) {
                                            SyncLogError(u"Failed to save %sworkspace \"%S\"", business,
                                                         response.workspace.name.c_str());
                                            return false;
                                        }
                                        backing[response.workspace.backingNotebookGuid] = item->GetUid();
                                        return true;
                                    });
    if (!written)
        return false;
    m_writtenUids.InsertAll(saver.GetSavedIdentityUids());
    m_backingNotebooks.insert(backing.begin(), backing.end());
    return true;
}

// ---- shared notes of notes -------------------------------------------------------

CSyncNoteSharedNoteWriterTask::CSyncNoteSharedNoteWriterTask(CQBBase* base, void* context, NoteList notes)
    : CSyncBaseWriterTask(base, context, u"NoteSharedNoteWriterTask"), m_notes(std::move(notes))
{
}

bool CSyncNoteSharedNoteWriterTask::Execute()
{
    SyncLogDebug(u"CSyncNoteSharedNoteWriterTask::Execute: %u note(s)\n", static_cast<UINT>(m_notes.size()));
    return WriteNoteSharedNotes();
}

bool CSyncNoteSharedNoteWriterTask::WriteNoteSharedNotes()
{
    const UINT count = static_cast<UINT>(m_notes.size());
    CString prefix;
    prefix.Format(u"CSyncNoteSharedNoteWriterTask::WriteNoteSharedNotes: %u note(s) written in ", count);
    CBlockProfile profile(prefix, u"\n");
    if (m_notes.empty())
        return true;
    SyncLogInfo(u"Writing %u notes' shared notes", count);
    CTran tran(m_pBase);
    OrbisNoteSaver saver(*m_pBase, nullptr);
    for (const auto& note : m_notes) {
        if (!saver.SaveSharedNotesOfNote(tran, *note))
            SyncLogError(u"Failed to save note \"%s\"'s shared notes",
                         ShortenedUtf8Text(note->title, kNameLogLimit).GetString());
    }
    if (!Commit(tran, u"writeNotes", 0))
        return false;
    m_writtenUids.InsertAll(saver.GetSavedItems());
    m_notes.clear();
    return true;
}

}  // namespace qbsync
