#pragma once
// CSyncNote: brings one note in step with the service on the calling
// thread, outside a full sync run. A note the service knows is updated
// (CUpdateNoteDelegate: fetch the service's copy, keep a conflicting local
// version aside, store the service's version, send what is still changed
// here); a note it does not know is created (CUploadNoteDelegate).
//
// Every sync of one note, an update or a creation, holds the note's entry
// of a process-wide lock table: two threads never sync the same note at
// once, and a creation re-reads the note's GUID under the lock, so a note
// is never created twice on the service.

#include "qbclient/api/clients/NoteStoreClient.h"
#include "qbclient/api/orbis/Types_types.h"

#include "platform/Types.h"

#include <condition_variable>
#include <map>
#include <mutex>

class CQBBase;
class CTran;

namespace qbsync {

// The failure reasons of an update.
inline constexpr int kSyncNoteTokenRejected = 1;
inline constexpr int kSyncNoteNotOnService = 2;

// The per-note lock table.
class CNoteSyncLocks {
public:
    static CNoteSyncLocks& Instance();
    void Acquire(UINT noteUid);
    void Release(UINT noteUid);
    // Entries held or waited for (tests).
    size_t EntryCount();

private:
    struct Entry {
        std::mutex mutex;
        int users = 0;
    };
    std::mutex m_tableLock;
    std::map<UINT, Entry> m_entries;
};

class CNoteSyncLockScope {
public:
    explicit CNoteSyncLockScope(UINT noteUid) : m_uid(noteUid) { CNoteSyncLocks::Instance().Acquire(noteUid); }
    ~CNoteSyncLockScope() { CNoteSyncLocks::Instance().Release(m_uid); }
    CNoteSyncLockScope(const CNoteSyncLockScope&) = delete;
    CNoteSyncLockScope& operator=(const CNoteSyncLockScope&) = delete;

private:
    UINT m_uid;
};

class CSyncNote {
public:
    CSyncNote(CQBBase* base, void* syncContext);
    virtual ~CSyncNote();
    CSyncNote(const CSyncNote&) = delete;
    CSyncNote& operator=(const CSyncNote&) = delete;

    bool Sync(UINT noteUid);

    int GetLastErrorCode() const { return lastErrorCode; }
    int GetFailureReason() const { return failureReason; }

    // The note is one the sync may send: a note whose notebook is synced,
    // or a note shared on its own.
    static bool IsSyncableNote(CQBBase& base, UINT noteUid);

private:
    bool Update(UINT noteUid);
    bool Upload(UINT noteUid);

    CQBBase* base;
    void* syncContext;
    int lastErrorCode = 0;
    int failureReason = 0;
};

// Sends the note's tags that the service does not have or whose names
// changed, parents first; false at the first failure or when none was to
// be sent.
bool SendNoteTags(CQBBase& base, void* syncContext, CNoteStoreClient& client, UINT noteUid);

class CUpdateNoteDelegate : public CNoteStoreClientDelegate {
public:
    CUpdateNoteDelegate(CQBBase* base, void* syncContext, bool connectToShard, UINT noteUid);
    ~CUpdateNoteDelegate() override;

    bool Execute(CNoteStoreClient& client) override;
    bool SelectNoteShard(CNoteStoreClient& client, bool& connectedToShard, bool& viaSharedNotebook);
    // Copies the local note into the notebook (0: the conflict notebook).
    bool SaveConflictingCopy(UINT notebookUid);

    int failureReason = 0;
    UINT notebookUid = 0;

private:
    bool FetchServiceNote(CNoteStoreClient& client, quillbox::orbis::Note& note);
    bool ServiceIsNewer(const quillbox::orbis::Note& note);
    bool NeedsConflictCopy(const quillbox::orbis::Note& note);
    // The copy's uid; 0 when it could not be made.
    UINT CopyLocalNote(UINT targetNotebook);
    bool StoreServiceNote(CNoteStoreClient& client, const quillbox::orbis::Note& note, bool connectedToShard,
                          bool viaSharedNotebook, bool localTextCopied);
    bool HandleNoteLeftSharedNotebook();

    CQBBase* base;
    void* syncContext;
    bool connectToShard;
    UINT noteUid;
    // The service's version while its conflict is being settled.
    const quillbox::orbis::Note* m_serviceNote = nullptr;
};

class CUploadNoteDelegate : public CNoteStoreClientDelegate {
public:
    CUploadNoteDelegate(CQBBase* base, void* syncContext, UINT noteUid);
    ~CUploadNoteDelegate() override;

    bool Execute(CNoteStoreClient& client) override;

private:
    CQBBase* base;
    void* syncContext;
    UINT noteUid;
};

}  // namespace qbsync
