#include "qbclient/sync/download/NoteUsn.h"

#include "qbclient/api/values/SyncState.h"
#include "qbclient/api/values/OrbisConversions.h"
#include "qbclient/store/notedb/QBBase.h"

namespace qbsync {

bool CGetRemoteNoteUsnDelegate::Execute(CNoteStoreClient& client)
{
    CQBBase& base = *m_pBase;
    GUID guid = GUID_NULL;
    if (!base.GetItemGuid(m_noteUid, guid) || guid == GUID_NULL)
        return false;
    if (base.IsInList(m_noteUid, base.Aid(AttrDict::LINKED_NOTES))) {
        if (!client.ConnectToSharedNotebookShard(&m_database, base.GetNoteNotebook(m_noteUid)))
            return false;
    } else if (base.IsInList(m_noteUid, base.Aid(AttrDict::SHARED_NOTES))) {
        CString shard;
        base.GetTextAttr(m_noteUid, base.Aid(AttrDict::SHAREDNOTE_SHARDID), shard);
        if (!shard.IsEmpty())
            client.CreateNoteStoreClient(shard.ToUtf8(), false);
    }
    quillbox::orbis::Note note;
    client.getNoteWithResultSpec(note, GuidToStdString(guid), quillbox::orbis::NoteResultSpec());
    m_usn = note.updateSequenceNum;
    return true;
}

int32_t GetRemoteNoteUsn(CQBBase& base, UINT noteUid)
{
    CGetRemoteNoteUsnDelegate delegate(base, noteUid);
    CQBBaseNoteDatabase database(base);
    CNoteStoreClient client;
    return client.Connect(&database, &delegate, std::string()) ? delegate.GetUsn() : 0;
}

int32_t GetLocalNoteUsn(CQBBase& base, UINT noteUid)
{
    UINT usn = 0;
    if (base.GetUIntAttr(noteUid, base.Aid(AttrDict::USN), usn) && usn != 0)
        return static_cast<int32_t>(usn);
    const UINT notebook = base.GetNoteNotebook(noteUid);
    if (notebook == 0)
        return 0;
    UINT container = kAccountSyncState;
    if (base.IsBusinessNotebook(notebook))
        container = kBusinessSyncState;
    else if (base.IsInList(notebook, base.Aid(AttrDict::LINKED_NOTEBOOKS)))
        container = notebook;
    CSyncState state;
    return LoadSyncState(&base, state, container) ? state.updateCount : 0;
}

}  // namespace qbsync
