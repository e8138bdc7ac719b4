#include "qbclient/sync/download/ConflictNoteFixer.h"

#include "qbclient/sync/base/SyncLog.h"

namespace qbsync {

CSyncFixConflictNoteResourceTask::CSyncFixConflictNoteResourceTask(CQBBase* base, void* context, UINT firstNote,
                                                                   UINT secondNote)
    : CSyncTask(base, context, u"syncFixConflictNoteResourceTask"), m_firstNote(firstNote), m_secondNote(secondNote)
{
}

DWORD CSyncFixConflictNoteResourceTask::Run()
{
    CSyncTaskRun run(*this, u"CSyncFixConflictNoteResourceTask");
    run.Finish(true);
    return 0;
}

void CConflictNoteFixer::StartFixResourceTask(CQBBase* base, void* context, UINT firstNote, UINT secondNote)
{
    CRefCountPtr<CSyncTask> task(new CSyncFixConflictNoteResourceTask(base, context, firstNote, secondNote));
    GetSyncThreadPool()->Submit(task.Get(), CSyncLog::GetThreadSyncLogValue(), 0);
}

}  // namespace qbsync
