#pragma once
// The fix of a conflict note's resources, started on the sync thread pool
// by the note-update step of the upload and by a writer task of the
// download: the resources of the source note whose data never arrived are
// downloaded over HTTP (by resource GUID, the way huge resources come) and
// each is attached to the target note (the conflict copy) by a writer task
// of its own. Nobody waits for the fix.

#include "qbclient/api/orbis/Types_types.h"
#include "qbclient/core/buffers/MemBlock.h"
#include "qbclient/sync/base/SyncBaseWriter.h"
#include "qbclient/sync/base/SyncTask.h"

#include "platform/Types.h"

#include <memory>
#include <vector>

class CQBBase;

namespace qbsync {

class CSyncFixConflictNoteResourceTask : public CSyncTask {
public:
    CSyncFixConflictNoteResourceTask(CQBBase* base, void* context, UINT firstNote, UINT secondNote);
    DWORD Run() override;

    // The source note's resources without their data, as service records;
    // true when there is at least one.
    bool CollectMissingResources();
    // Downloads each and queues its writer task; true when every queued
    // task completed. False without the account's web API URL prefix or
    // after a stop request.
    bool DownloadConflictNoteResource();

    // The note whose resources are examined, and the note the downloaded
    // resources are attached to.
    const UINT m_firstNote;
    const UINT m_secondNote;

private:
    std::vector<std::unique_ptr<quillbox::orbis::Resource>> m_resources;
    CSyncBaseWriterTaskList m_writers;
};

class CSyncFixConflicNoteResourceWriterTask : public CSyncBaseWriterTask {
public:
    CSyncFixConflicNoteResourceWriterTask(CQBBase* base, void* context, const quillbox::orbis::Resource& resource,
                                          std::unique_ptr<CMemBlock> data, UINT targetNote);
    bool Execute() override;
    // The downloaded bytes become the data of the target note's resource
    // of the same data hash (the copy of the resource), or of a new resource
    // of the target note when it has none.
    bool AttachConflictNoteResource();

private:
    quillbox::orbis::Resource m_resource;
    // Kept until the task goes, so that a retried attempt writes the same
    // bytes again.
    std::unique_ptr<CMemBlock> m_data;
    const UINT m_targetNote;
};

class CConflictNoteFixer {
public:
    // Submits the fix of the two notes with the calling thread's sync-log
    // value.
    static void StartFixResourceTask(CQBBase* base, void* context, UINT firstNote, UINT secondNote);
};

}  // namespace qbsync
