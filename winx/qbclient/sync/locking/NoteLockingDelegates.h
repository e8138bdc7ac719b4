#pragma once
// The three lock calls of one note (acquire, status, release), each a
// one-call delegate run by a note-store client on the note lock worker.
// Execute picks the note store that holds the note, makes the call and
// absorbs every service failure (logged and recorded by the client): the
// result then holds what the service answered, if anything.

#include "qbclient/api/clients/NoteStoreClient.h"
#include "qbclient/api/orbis/Types_types.h"
#include "qbclient/sync/locking/NoteLockState.h"

#include "platform/String.h"
#include "platform/Types.h"

#include <functional>
#include <string>

class CQBBase;

namespace qbnotelocking {

// Runs `call`. A service or Thrift exception goes to the client's handler
// of its kind (logged and recorded), anything else is logged as the sync
// log's error `unknownLine`. True when `call` returned.
bool CallWithClientHandlers(qbsync::CNoteStoreClient& client, const std::function<void()>& call,
                            const char16_t* unknownLine);

class CNoteLockingDelegateBase : public qbsync::CNoteStoreClientDelegate {
public:
    CNoteLockingDelegateBase(CQBBase& base, UINT noteUid) : m_base(base), m_noteUid(noteUid) {}

    // False when no call was made (no GUID, or the note's shard cannot be
    // reached); true once the call was attempted.
    bool Execute(qbsync::CNoteStoreClient& client) override;
    // The result as a state; false (the state emptied) when the result has
    // no update sequence number.
    bool ToNoteLockState(NoteLockState& state) const;
    const quillbox::orbis::NoteLockStatus& GetResult() const { return m_result; }
    UINT GetNoteUid() const { return m_noteUid; }

    // The local copy of the shared note is to go (on the user-interface
    // thread).
    void QueueSharedNoteDeletion();
    void LogLockStatus();
    CString DescribeUser(int32_t userId);
    // The note's title for log lines: the uid when empty, 40 characters
    // at most.
    CString LogTitle();

protected:
    virtual void Call(qbsync::CNoteStoreClient& client, const std::string& guid) = 0;
    // The refusal concerns a note shared with the user that they lost:
    // reported and the deletion queued; true when handled so.
    bool HandleLostSharedNote(qbsync::CNoteStoreClient& client, const quillbox::orbis::OrbisUserException& failure);
    bool HandleLostSharedNote(qbsync::CNoteStoreClient& client,
                              const quillbox::orbis::OrbisNotFoundException& failure);

    CQBBase& m_base;
    const UINT m_noteUid;
    quillbox::orbis::NoteLockStatus m_result;

private:
    bool SelectNoteStore(qbsync::CNoteStoreClient& client);
    bool IsSharedNote();
};

class CAcquireNoteLockDelegate : public CNoteLockingDelegateBase {
public:
    CAcquireNoteLockDelegate(CQBBase& base, UINT noteUid);
    ~CAcquireNoteLockDelegate() override;

protected:
    void Call(qbsync::CNoteStoreClient& client, const std::string& guid) override;
};

class CGetNoteLockStatusDelegate : public CNoteLockingDelegateBase {
public:
    CGetNoteLockStatusDelegate(CQBBase& base, UINT noteUid);
    ~CGetNoteLockStatusDelegate() override;

protected:
    void Call(qbsync::CNoteStoreClient& client, const std::string& guid) override;
};

class CReleaseNoteLockDelegate : public CNoteLockingDelegateBase {
public:
    CReleaseNoteLockDelegate(CQBBase& base, UINT noteUid);
    ~CReleaseNoteLockDelegate() override;

protected:
    void Call(qbsync::CNoteStoreClient& client, const std::string& guid) override;
};

}  // namespace qbnotelocking
