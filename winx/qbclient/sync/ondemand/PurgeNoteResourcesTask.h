#pragma once
// The purge of cached resource data: frees disk space by deleting the local
// data files of resources that the service still holds, so that they are
// downloaded again when needed (DownloadNoteResourcesController.h). A
// purged resource reads as partial-sync afterwards.
//
// A task of the background I/O thread (CBaseIOThread). The cache cleaning
// dialog builds it for the notebooks or the attachments the user chose,
// queues it and waits for its completion event; the dialog may also be told
// on the I/O thread when the task ends (held weakly: a dialog gone
// meanwhile is not called).
//
// Chosen are resources of notes without unsent changes, refusals (local
// flags 0x7) or a recorded sync error, whose note the service has (an
// update sequence number) and that have the service's GUID themselves. Notebooks (any mode but 1) keep images and PDFs over 100 MiB;
// resources chosen one by one (mode 1) go whatever their type. Only data
// held in a file is purged; data inline or in the database's table stays.
// The purge is one transaction, committed as sync state (no local change).

#include "qbclient/store/notedb/BaseIOThreadTask.h"

#include "platform/String.h"
#include "platform/Types.h"

#include <atomic>
#include <memory>
#include <vector>

class CQBBase;

namespace qbsync {

class CPurgeNoteResourcesTask;

// Implemented by the cache cleaning dialog.
class PurgeNoteResourcesDelegate {
public:
    virtual ~PurgeNoteResourcesDelegate() = default;
    // On the I/O thread.
    virtual void OnPurgeNoteResourcesFinished(CPurgeNoteResourcesTask& task) = 0;
};

class CPurgeNoteResourcesTask : public CBaseIOThreadTask {
public:
    // `purgeMode` 1: `uids` are resources; any other value: notebooks.
    static constexpr UINT kPurgeResources = 1;
    static constexpr UINT kPurgeNotebooks = 0;
    // The largest PDF a notebook purge takes (100 MiB).
    static constexpr ULONGLONG kLargestPurgedPdf = 104857600;

    CPurgeNoteResourcesTask(CQBBase* base, std::vector<UINT> uids, UINT purgeMode,
                            std::weak_ptr<PurgeNoteResourcesDelegate> callback = {});

    const CString& GetName() const { return m_name; }
    // The sum of the data sizes removed.
    UINT GetPurgedBytes() const { return m_purgedBytes.load(); }
    // The purge transaction was committed (false when nothing was chosen).
    bool GetPurgeSucceeded() const { return m_purgeSucceeded.load(); }

    // The work, on the I/O thread with the database open.
    bool ExecuteTask() override;

private:
    std::vector<UINT> SelectResources();
    bool NoteQualifies(UINT note);
    bool IsKeptInNotebookPurge(UINT resource);

    CQBBase* const m_base;
    const CString m_name = u"PurgeResources";
    const std::vector<UINT> m_uids;
    const UINT m_purgeMode;
    std::atomic<UINT> m_purgedBytes{0};
    std::atomic<bool> m_purgeSucceeded{false};
    std::weak_ptr<PurgeNoteResourcesDelegate> m_purgeCallback;
};

}  // namespace qbsync
