#pragma once
// ITranCallback: how a transaction's commit reports its progress and its
// outcome. The database controller is the store's usual callback.

#include "platform/Types.h"

class CTran;

class ITranCallback {
public:
    // Before anything is written; may cancel through CTran::SetCancelled.
    virtual void OnTranCommitting(CTran* transaction, DWORD commitFlags) = 0;
    // Once with 0 done before writing, then after each killed and each saved
    // item; may cancel.
    virtual void OnTranProgress(CTran* transaction, UINT done, UINT total, UINT reserved) = 0;
    // After a successful commit, on the committing thread, while the
    // transaction still holds its items.
    virtual void OnTranCommitted(CTran* transaction, DWORD commitFlags) = 0;
    // After a failed commit; `failCode` is the step the commit was in. The
    // transaction's error text and the thread's last error describe it.
    virtual void OnCommitFailed(CTran* transaction, DWORD failCode, DWORD_PTR callerValue) = 0;

protected:
    ~ITranCallback() = default;
};

// Commit flags.
inline constexpr DWORD TRAN_COMMIT_NO_CSN = 0x01;      // rows keep or get csn 0: not a local change
inline constexpr DWORD TRAN_COMMIT_KEEP_ITEMS = 0x20;  // the items stay in the transaction
inline constexpr DWORD TRAN_COMMIT_NO_HOOKS = 0x40;    // the store's commit hooks are not called

// Step codes of a commit, as given to ITranCallback::OnCommitFailed.
namespace TranCommitStep {
enum : DWORD {
    TakeLock = 0,
    NextCsn = 1,
    SecureDelete = 2,
    BeforeCommit = 3,
    SyncError = 5,
    Committing = 6,
    CopyLists = 7,
    FirstProgress = 8,
    KilledItems = 9,
    KillItem = 0x100,
    KillReadOld = 0x101,
    KillDelegate = 0x102,
    KillInStore = 0x103,
    KillProgress = 0x104,
    CreateItem = 0x200,
    CreateCopy = 0x201,
    CreateSave = 0x202,
    CreateProgress = 0x203,
    UpdateItem = 0x300,
    UpdateReadOld = 0x301,
    UpdateSave = 0x302,
    UpdateProgress = 0x303,
};
}  // namespace TranCommitStep
