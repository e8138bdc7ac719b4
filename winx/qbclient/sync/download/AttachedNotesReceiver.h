#pragma once
// The notes that chat messages carry as attachments: their metadata is
// fetched from the owner's shard and stored as notes shared on their own,
// outside any local notebook and without tags. Each attachment whose note
// could not be fetched keeps why in SYNC_ERRORINFO ("%s (%s)", the code's
// name, the text). A refusal or a missing note also marks the attachment
// not to be synced again (LOCAL_FLAGS bit 0x1); after a failure of the
// service itself only the text is written, so the next run asks again.

#include "qbclient/api/clients/NoteStoreClient.h"
#include "qbclient/store/values/UidVector.h"

#include "platform/Com.h"
#include "platform/Sync.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class CQBBase;

namespace qbsync {

// The name of the first attachment of the note that has one, else the
// note's GUID in braces.
CString AttachmentDisplayText(CQBBase& base, const GUID& noteGuid);
// A note of another account is kept here outside any notebook and without
// the owner's tags.
void ClearOwnerPlacement(quillbox::orbis::Note& note);

class AttachedNotesReceiver {
public:
    AttachedNotesReceiver(CQBBase& base, void* context, CNoteStoreClient& client);

    bool FetchAttachedNotes(const std::vector<GUID>& noteGuids);
    bool FetchAttachedNote(quillbox::orbis::Note& note, const GUID& noteGuid);
    bool WriteAttachedNotes(std::vector<std::unique_ptr<quillbox::orbis::Note>> notes);
    // Marks the attachments whose notes failed.
    void RecvAttachedNotes();
    // The last failure of an attachment wins; `final` marks it not to be
    // asked for again.
    void AddFailure(UINT attachment, int32_t errorCode, const std::string& text, bool final = true);
    CString AttachmentDisplayText(const GUID& noteGuid);

    // Taken under the receiver's lock.
    void CollectWrittenUids(CUidVector& uids);

private:
    struct Failure {
        int32_t errorCode = 0;
        std::string text;
        bool final = true;
    };
    // The failure for every attachment of the note.
    void AddFailures(const GUID& noteGuid, int32_t errorCode, const std::string& text, bool final);

    CQBBase& m_base;
    void* m_pContext;
    CNoteStoreClient& m_client;
    CCriticalSection m_lock;
    CUidVector m_writtenUids;
    std::map<UINT, Failure> m_failures;
};

}  // namespace qbsync
