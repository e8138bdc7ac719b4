#pragma once
// CNoteLockingClient: what a note view holds to take part in edit locking
// of the note it shows. It asks the controller for the lock, gives it back
// and asks for the status; it hears every new state of its note and tells
// its owner; and it pushes the note to the service at once (instant sync)
// when the user holds its lock or a new note sits in a shared notebook.
// It talks to the controller through a small delegate that it detaches when
// it changes notes or goes, so the controller never calls a client that is
// gone and late results for an old note are ignored.

#include "qbclient/sync/locking/NoteLockingController.h"
#include "qbclient/sync/single/SyncNoteController.h"

#include "platform/Types.h"

#include <memory>
#include <mutex>
#include <utility>

class CQBBase;

namespace qbnotelocking {

class INoteLockingClientCallback {
public:
    virtual ~INoteLockingClientCallback() = default;
    virtual void OnNoteLockingStatusUpdated(UINT noteUid, const NoteLockState& state, bool lostLock) = 0;
    // On the note lock worker.
    virtual bool OnNoteLockStatusUpdateNeeded(UINT noteUid) = 0;
    virtual bool OnNoteLockAcquireLockNeeded(UINT noteUid) = 0;
};

class CNoteLockingClient;

// The client's lock and its back pointer, shared with its delegates: a
// delegate reaches the client only under the client's own lock, and the
// client clears the pointer under that lock as it goes.
struct CNoteLockingClientLink {
    std::recursive_mutex lock;
    CNoteLockingClient* client = nullptr;
};

class CNoteLockingDelegate : public INoteLockingClientDelegate {
public:
    CNoteLockingDelegate(std::shared_ptr<CNoteLockingClientLink> link, UINT noteUid)
        : m_link(std::move(link)), m_noteUid(noteUid)
    {
    }
    bool IsStatusUpdateNeeded(UINT noteUid) override;
    bool IsAcquireLockNeeded(UINT noteUid) override;
    void OnStatusReceived(UINT noteUid, const NoteLockState& state) override;
    // The client lets go of it (called under the client's lock).
    void Detach() { m_detached = true; }

private:
    // Under the link's lock: the client when this delegate still serves it
    // for that note.
    CNoteLockingClient* ClientFor(UINT noteUid);

    std::shared_ptr<CNoteLockingClientLink> m_link;
    const UINT m_noteUid;
    bool m_detached = false;  // guarded by the link's lock
};

class CNoteLockingClient : public qbsyncnote::ISyncNoteProcessingCallback {
public:
    CNoteLockingClient(CQBBase* database, void* syncContext, INoteLockingClientCallback* callback);
    ~CNoteLockingClient() override;
    CNoteLockingClient(const CNoteLockingClient&) = delete;
    CNoteLockingClient& operator=(const CNoteLockingClient&) = delete;

    bool AcquireLock(UINT noteUid);
    bool ReleaseLock();
    bool RequestStatus(UINT noteUid);
    // The note when this user holds its lock, else 0.
    UINT GetLockedNote();
    bool UploadLockedNote();
    bool UploadNewNote(UINT noteUid);
    bool UploadSingleNote(UINT noteUid);

    void ResetNote(UINT noteUid);
    std::shared_ptr<CNoteLockingDelegate> GetDelegate();
    void StatusReceived(const CNoteLockingDelegate* delegate, UINT noteUid, const NoteLockState& state);

    UINT GetNoteUid();
    INoteLockingClientCallback* GetCallback() const { return m_callback; }

    void OnSyncNoteStartProcessingNote(UINT) override {}
    void OnSyncNoteFinishedProcessingNote(UINT noteUid, int result, int errorDetail) override;

private:
    bool IsOpen() const;
    UINT GetLockedNoteLocked();
    void QueueSharedNoteDeletion(UINT noteUid);

    CQBBase* m_database;
    void* m_syncContext;
    INoteLockingClientCallback* m_callback;
    std::shared_ptr<CNoteLockingClientLink> m_link;
    std::recursive_mutex& m_lock;  // the link's
    UINT m_noteUid = 0;
    NoteLockState m_state;
    std::shared_ptr<CNoteLockingDelegate> m_delegate;
};

}  // namespace qbnotelocking
