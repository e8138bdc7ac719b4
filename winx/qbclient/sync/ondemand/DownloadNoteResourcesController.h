#pragma once
// The on-demand download of resource data: resources held without their
// data (partial-sync resources, no RESOURCE_DATA) are fetched when they are
// needed.
//
// - The note editors ask for the resources of the note they show, or for
//   one resource (priority 0, or what the editor's page asks for).
// - Commands that need whole notes (print, export, saving attachments,
//   adding to the material library, the external editor) call
//   DownloadNotesResources or DownloadNoteResources, which ask at priority 2
//   and wait with a progress window.
//
// A request uid is a note (all its partial resources) or a resource. Each
// download is one CSyncGetResourcesTask on the sync thread pool, at most
// four at a time, on the worker shape of OnDemandDownloadThread.h.

#include "qbclient/sync/ondemand/OnDemandDownloadThread.h"

#include "qbclient/core/lifetime/Singleton.h"
#include "qbclient/store/items/BaseNotificationListener.h"
#include "qbclient/store/items/ListenerList.h"
#include "qbclient/sync/download/GetResourcesTask.h"

#include "platform/Types.h"

#include <vector>

namespace qbsync {

class CDownloadNoteResourcesController;

// The editors and the waiting blocking downloads. Called on pool threads.
class IDownloadNoteResourcesCallback {
public:
    virtual ~IDownloadNoteResourcesCallback() = default;
    virtual bool IsNoteWanted(UINT uid) = 0;
    // `succeeded`: the download's task completed.
    virtual void OnNoteResourcesDownloaded(UINT uid, bool succeeded) = 0;
};

class CDownloadNoteResourcesThread : public COnDemandDownloadThread, public ISyncGetResourcesTaskCallback {
public:
    explicit CDownloadNoteResourcesThread(CDownloadNoteResourcesController& controller);
    ~CDownloadNoteResourcesThread() override;

    // On the worker: starts the download of the note's resources whose
    // data is missing; false when none is missing or nobody wants the note.
    bool UpdateNoteResources(UINT note);
    // The same for one resource.
    bool UpdateResources(UINT resource);

    void OnSyncGetResourcesTaskStarted(CSyncGetResourcesTask& task) override;
    void OnSyncGetResourcesTaskStopped(CSyncGetResourcesTask& task) override;

protected:
    bool SubmitRequest(UINT uid, int priority) override;

private:
    bool Submit(UINT uid, UINT note, ResourceList resources, const char16_t* updatedLine);

    CDownloadNoteResourcesController& m_controller;
};

class CDownloadNoteResourcesController : public CSingletonT<CDownloadNoteResourcesController>,
                                          public IBaseNotificationListener {
public:
    CDownloadNoteResourcesController();
    virtual ~CDownloadNoteResourcesController();

    bool RequestNote(UINT uid, int priority);
    // The uid is queued or downloading.
    bool IsDownloadPending(UINT uid) const;
    bool IsNoteWanted(UINT uid);
    // Tells every callback; a task result of 3 (completed) is success.
    void NotifyDownloadFinished(UINT uid, int result);

    void AddCallback(IDownloadNoteResourcesCallback* callback) { m_downloadCallbacks.Add(callback); }
    void RemoveCallback(IDownloadNoteResourcesCallback* callback) { m_downloadCallbacks.Remove(callback); }

    // On the user-interface thread: downloads the partial resources of the
    // selection's notes and waits. True when nothing was missing or all
    // arrived; false after a message box (offline, failure) or a cancel.
    bool DownloadNotesResources(const std::vector<UINT>& notes);
    // The same for notes known to need it (no query).
    bool DownloadNoteResources(const std::vector<UINT>& notes);

    // The database closes: queue and failure memory cleared, worker stopped
    // (registered as the database listener "DownloadNoteResources").
    void OnBaseClosing() override;

    CDownloadNoteResourcesThread& GetThread() { return m_resourceThread; }

private:
    CListenerList<IDownloadNoteResourcesCallback> m_downloadCallbacks;
    CDownloadNoteResourcesThread m_resourceThread;
};

}  // namespace qbsync
