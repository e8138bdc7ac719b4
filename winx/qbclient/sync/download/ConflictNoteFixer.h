#pragma once
// The fix of a conflict note's resources, started on the sync thread pool
// by the note-update step of the upload and by a writer task of the
// download. The fix's own work is brought by the conflict-note repair;
// until then the task completes without work.

#include "qbclient/sync/base/SyncTask.h"
#include "platform/Types.h"

class CQBBase;

namespace qbsync {

class CSyncFixConflictNoteResourceTask : public CSyncTask {
public:
    CSyncFixConflictNoteResourceTask(CQBBase* base, void* context, UINT firstNote, UINT secondNote);
    DWORD Run() override;

    const UINT m_firstNote;
    const UINT m_secondNote;
};

class CConflictNoteFixer {
public:
    // Submits the fix of the two notes with the calling thread's sync-log
    // value.
    static void StartFixResourceTask(CQBBase* base, void* context, UINT firstNote, UINT secondNote);
};

}  // namespace qbsync
