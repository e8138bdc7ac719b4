#pragma once
// The sync daemon: downloads the content of partial-sync notes (notes whose
// body the sync has not fetched; no CONTENT attribute) one by one when they
// are needed, outside the sync run.
//
// - Note lists ask for the notes they draw at priority 1; the note view and
//   the notebooks tree for the note they need at priority 2.
// - Commands that need whole notes (export, saving attachments, ...) call
//   DownloadNotes, which asks for every partial note of a selection at
//   priority 2 and waits, with a progress window, until all are there.
//
// Each download is one CSyncGetNotesTask on the sync thread pool, at most
// four at a time ("syncDaemonThread", OnDemandDownloadThread.h). A note is
// downloaded only while some registered ISyncDaemonCallback still wants it
// when its turn comes.
//
// Listeners: the UI list is told on the user-interface thread (through
// idle-time calls when the event happens elsewhere), the thread list at
// once on the thread where the event happens (pool threads included).

#include "qbclient/sync/ondemand/OnDemandDownloadThread.h"

#include "qbclient/core/lifetime/Singleton.h"
#include "qbclient/store/items/BaseNotificationListener.h"
#include "qbclient/store/items/ListenerList.h"
#include "qbclient/sync/download/GetNotesTask.h"

#include "platform/String.h"
#include "platform/Types.h"

#include <vector>

namespace qbsync {

class CSyncDaemon;

// Who still wants a note downloaded (note lists, the notebooks tree, the
// note view, the material library's list, a blocking download).
class ISyncDaemonCallback {
public:
    virtual bool IsNoteWanted(UINT uid) = 0;

protected:
    ~ISyncDaemonCallback() = default;
};

class ISyncDaemonNotificationListener {
public:
    virtual void OnSyncDaemonNoteRequestSubmitted(UINT /*uid*/) {}
    // `result`: the task's state, 3 completed or 5 failed.
    virtual void OnSyncDaemonNoteRequestFinished(UINT /*uid*/, int /*result*/) {}

protected:
    ~ISyncDaemonNotificationListener() = default;
};

class CSyncDaemonThread : public COnDemandDownloadThread, public ISyncGetNotesTaskCallback {
public:
    explicit CSyncDaemonThread(CSyncDaemon& daemon);
    ~CSyncDaemonThread() override;

    // On the worker: starts the note's download; false when nobody wants
    // the note, it is in none of the five note lists, it has content
    // already, it cannot be built or it downloads already.
    bool SubmitNote(UINT uid, int priority);

    void OnSyncGetNotesTaskStarted(CSyncGetNotesTask&) override {}
    void OnSyncGetNotesTaskStopped(CSyncGetNotesTask& task) override;

protected:
    bool SubmitRequest(UINT uid, int priority) override { return SubmitNote(uid, priority); }

private:
    CSyncDaemon& m_daemon;
};

class CSyncDaemon : public CSingletonT<CSyncDaemon>, public IBaseNotificationListener {
public:
    // Registers as the database listener "SyncDaemon".
    CSyncDaemon();
    virtual ~CSyncDaemon();

    // Any thread; see the file comment for the priorities.
    void RequestNote(UINT uid, int priority) { m_daemonThread.RequestNote(uid, priority); }

    // The database closes: the queue and the failure memory are cleared
    // and the worker stops; running downloads still report.
    void OnBaseClosing() override;
    // The note list's filter changed: notes whose download failed may be
    // asked for again at list priority. Called by the navigation layer.
    void OnNavFilterChanged();

    bool IsNoteWanted(UINT uid);
    void NotifyNoteRequestSubmitted(UINT uid);
    void NotifyNoteRequestFinished(UINT uid, int result);

    void AddNoteCallback(ISyncDaemonCallback* callback) { m_noteCallbacks.Add(callback); }
    void RemoveNoteCallback(ISyncDaemonCallback* callback) { m_noteCallbacks.Remove(callback); }
    void AddUiListener(ISyncDaemonNotificationListener* listener) { m_uiListeners.Add(listener); }
    void RemoveUiListener(ISyncDaemonNotificationListener* listener) { m_uiListeners.Remove(listener); }
    void AddThreadListener(ISyncDaemonNotificationListener* listener) { m_threadListeners.Add(listener); }
    void RemoveThreadListener(ISyncDaemonNotificationListener* listener) { m_threadListeners.Remove(listener); }

    // What a note list shows for a partial note: "Loading..." while it
    // downloads, "Requested..." while queued, "Unavailable..." after a
    // failed download, else "Pending...".
    CString GetNoteStatusText(UINT uid) const;

    // On the user-interface thread: downloads every partial note of the
    // selection and waits (see SyncDaemon.cpp). True when all are complete
    // afterwards; false after a message box (offline, failures) or a
    // cancel (no message).
    bool DownloadNotes(const std::vector<UINT>& notes);

    CSyncDaemonThread& GetThread() { return m_daemonThread; }

private:
    void DeliverToUi(UINT uid, int result, bool finished);

    CSyncDaemonThread m_daemonThread;
    CListenerList<ISyncDaemonCallback> m_noteCallbacks;
    CListenerList<ISyncDaemonNotificationListener> m_uiListeners;
    CListenerList<ISyncDaemonNotificationListener> m_threadListeners;
};

}  // namespace qbsync
