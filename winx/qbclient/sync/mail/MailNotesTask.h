#pragma once
// The side task of the account phase that has the service e-mail the notes
// the user asked to send: every request of the outbox goes through one note
// store connection, on the business shard for a business note; each one
// sent or refused for good leaves the outbox, the others wait for the next
// run.

#include "qbclient/api/clients/NoteStoreClient.h"
#include "qbclient/api/orbis/Types_types.h"
#include "qbclient/sync/base/SyncTask.h"

class CQBBase;

namespace qbsync {

class CSyncMailNotesTask : public CSyncTask {
public:
    static constexpr unsigned kAttempts = 3;
    static constexpr DWORD kRetryPauseMs = 1000;

    CSyncMailNotesTask(CQBBase* base, void* context);
    DWORD Run() override;
};

class CMailNotesDelegate : public CNoteStoreClientDelegate {
public:
    explicit CMailNotesDelegate(CQBBase* base);
    ~CMailNotesDelegate() override;

    bool Execute(CNoteStoreClient& client) override;
    void EmailNotes();
    // Whether the request was sent; `done` is cleared when it must stay
    // queued.
    bool EmailNote(UINT key, quillbox::orbis::NoteEmailParameters& parameters, bool& done);

private:
    // Onto the business shard or back to the account's own.
    void UseShardFor(bool business);

    CQBBase* m_pBase;
    CNoteStoreClient* m_pClient = nullptr;
    bool m_onBusinessShard = false;
};

}  // namespace qbsync
