#pragma once
// The last phase of a sync run: the notes that chat messages carry as
// attachments and that are not stored here yet are fetched from their
// owners' shards, one note store connection per shard. Notes that another
// part of the program needs at once are fetched on demand with
// FetchAttachedNote and saved as notes shared through messaging.

#include "qbclient/api/clients/NoteStoreClient.h"
#include "qbclient/api/orbis/Types_types.h"
#include "qbclient/sync/run/SyncPhaseTask.h"

#include "platform/Com.h"

#include <map>
#include <string>
#include <vector>

namespace qbsync {

class CSyncAttachedNotesTask : public CSyncPhaseTask {
public:
    CSyncAttachedNotesTask(CQBBase* base, void* context);
    // True unless it throws: a shard that fails does not fail the phase.
    bool SyncAttachedNotes();
    // Shard id -> note GUID of every attachment whose note is not stored
    // and may be synced; true when there is one.
    bool LoadPendingAttachedNotes(std::multimap<std::string, GUID>& pending);

protected:
    bool RunPhase() override { return SyncAttachedNotes(); }
};

class CSyncAttachedNotesDelegate : public CNoteStoreClientDelegate {
public:
    CSyncAttachedNotesDelegate(CQBBase* base, void* context, std::vector<GUID> noteGuids);
    ~CSyncAttachedNotesDelegate() override;
    bool Execute(CNoteStoreClient& client) override;

    CUidVector m_receivedUids;

private:
    CQBBase* m_pBase;
    void* m_pContext;
    std::vector<GUID> m_noteGuids;
    CNoteStoreClient* m_pClient = nullptr;
};

// Told when an on-demand fetch failed, with 0 and the attachment's GUID.
class IAttachedNoteListener {
public:
    virtual void OnAttachedNoteFailed(int reserved, const std::string& noteGuid) = 0;

protected:
    ~IAttachedNoteListener() = default;
};

class CAttachedNoteHelperDelegate : public CNoteStoreClientDelegate {
public:
    CAttachedNoteHelperDelegate(CQBBase* base, const quillbox::orbis::MessageAttachment& attachment,
                                IAttachedNoteListener* listener);
    bool Execute(CNoteStoreClient& client) override;
    bool SaveNoteSharedViaMessaging(const quillbox::orbis::Note& note);
    CString GetAttachmentDisplayName(const GUID& noteGuid);

    UINT m_savedNoteUid = 0;

private:
    CQBBase* m_pBase;
    const quillbox::orbis::MessageAttachment m_attachment;
    CNoteStoreClient* m_pClient = nullptr;
    IAttachedNoteListener* m_pListener;
};

struct AttachedNoteFetch {
    bool fetched = false;
    UINT noteUid = 0;
    // The connection's failure classification when not fetched.
    int status = 0;
};

// Fetches and saves the attachment's note on the calling thread.
AttachedNoteFetch FetchAttachedNote(CQBBase* base, const quillbox::orbis::MessageAttachment& attachment);

}  // namespace qbsync
