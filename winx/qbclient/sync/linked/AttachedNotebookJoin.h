#pragma once
// Joining a notebook that its owner shared in a chat message: authenticate
// to it on the owner's shard, read the share, create a linked notebook for
// it in the account (on the service, then locally) and mark it as received
// through messaging. The next sync run's linked notebooks phase downloads
// its notes.

#include "qbclient/api/clients/NoteStoreClient.h"

#include "platform/Types.h"

class CQBBase;

namespace qbsync {

class CAttachedNotebookHelperDelegate : public CNoteStoreClientDelegate {
public:
    CAttachedNotebookHelperDelegate(CQBBase* base, const quillbox::orbis::MessageAttachment& attachment,
                                    bool authenticateOnly);

    bool Execute(CNoteStoreClient& client) override;
    bool CreateLinkedNotebook(const quillbox::orbis::AuthenticationResult& auth);
    bool SaveNotebookSharedViaMessaging(const quillbox::orbis::LinkedNotebook& linked,
                                        const quillbox::orbis::SharedNotebook& shared);

    UINT GetCreatedNotebookUid() const { return m_createdNotebookUid; }

private:
    CQBBase* const m_pBase;
    const quillbox::orbis::MessageAttachment m_attachment;
    CNoteStoreClient* m_pClient = nullptr;
    UINT m_createdNotebookUid = 0;
    const bool m_bAuthenticateOnly;
};

struct JoinResult {
    bool joined = false;
    // The local linked notebook; 0 when only authenticated or on failure.
    UINT notebookUid = 0;
    // The client's last status on failure.
    int status = 0;
};

// Runs the join on the caller's thread.
JoinResult JoinAttachedNotebook(CQBBase* base, const quillbox::orbis::MessageAttachment& attachment,
                                bool authenticateOnly);

}  // namespace qbsync
