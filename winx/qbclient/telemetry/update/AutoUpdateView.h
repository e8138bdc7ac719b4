#pragma once
// The interfaces around the application update controller: its listeners
// (the main window, the sign-in dialog), the answers of its dialogs, and
// the view that shows what it has to show (message boxes, the update
// dialog, the progress windows and the release-notes window).
//
// The view's windows (CAutoUpdateDlg, CBrowserViewerContainer, the
// progress windows) belong to the user-interface thread: an implementation
// called from a worker hands each call to that thread. Release notes are outside content: a view shows them without the
// program's script bridge and without running scripts. The headless view
// shows nothing and answers nothing; tests record the calls.

#include "qbclient/core/buffers/Buffer.h"

#include "platform/String.h"
#include "platform/Types.h"

class IAutoUpdateListener {
public:
    // A check is starting.
    virtual void OnAutoUpdateStarted() = 0;
    // The check or update flow ended; `exit` asks the application to close.
    virtual void OnAutoUpdateFinished(bool exit) = 0;

protected:
    ~IAutoUpdateListener() = default;
};

// Which of the controller's two dialogs answers.
enum class AutoUpdateDialog { Update, ReleaseNotes };

// The answers of the update dialog.
enum AutoUpdateDlgResult : int {
    kAutoUpdateDlgDownload = 0,
    kAutoUpdateDlgLater = 1,
    kAutoUpdateDlgInstall = 2,
    kAutoUpdateDlgQuit = 3,
};

class IAutoUpdateDlgListener {
public:
    virtual void OnAutoUpdateDlgResult(AutoUpdateDialog dialog, int result) = 0;

protected:
    ~IAutoUpdateDlgListener() = default;
};

// What the update dialog offers.
struct CAutoUpdateDetails {
    CString localText;  // "version revision" of the running program
    CString version;
    DWORD revision = 0;
    bool ready = false;          // a verified package waits: Install
    bool cannotInstall = false;  // button 1 stays disabled
    bool required = false;       // Quit instead of Remind Me Later
    CBuffer releaseNotes;        // HTML
};

class IAutoUpdateView {
public:
    virtual ~IAutoUpdateView() = default;

    // A message box by identifier ("AutoUpdateUpToDate", ...) with its text
    // (AutoUpdateTexts.h); `error` fills the placeholder Error of the boxes
    // that have one.
    virtual void ShowMessageBox(const char16_t* id, const CString& text, const CString& error) = 0;

    // The update dialog: shown with the details until it answers `listener`.
    virtual void ShowUpdateDialog(const CAutoUpdateDetails& details, IAutoUpdateDlgListener& listener) = 0;
    // The progress window of a requested check, with its text, and its
    // position out of 100.
    virtual void ShowCheckProgress(const CString& text) = 0;
    virtual void SetCheckProgress(int position) = 0;
    // The download progress window with its text; without `cancellable` it
    // offers no cancel.
    virtual void ShowDownloadProgress(const CString& text, bool cancellable) = 0;
    virtual void SetDownloadProgress(int percent) = 0;
    virtual void CloseProgress() = 0;
    // Brings the progress window or the update dialog to the front.
    virtual void BringToFront() = 0;

    // The release-notes window (the update dialog in its release-notes
    // mode, under the caption): shown with the notes, brought forward, or
    // closed.
    virtual bool HasReleaseNotesWindow() = 0;
    virtual void ShowReleaseNotesWindow(const CString& caption, const CBuffer& notes,
                                        IAutoUpdateDlgListener& listener) = 0;
    virtual void BringReleaseNotesToFront() = 0;
    virtual void CloseReleaseNotesWindow() = 0;
    // Destroys both dialogs' windows (shut-down).
    virtual void DestroyWindows() = 0;
};

// Shows nothing: a program without windows.
class CHeadlessAutoUpdateView : public IAutoUpdateView {
public:
    void ShowMessageBox(const char16_t*, const CString&, const CString&) override {}
    void ShowUpdateDialog(const CAutoUpdateDetails&, IAutoUpdateDlgListener&) override {}
    void ShowCheckProgress(const CString&) override {}
    void SetCheckProgress(int) override {}
    void ShowDownloadProgress(const CString&, bool) override {}
    void SetDownloadProgress(int) override {}
    void CloseProgress() override {}
    void BringToFront() override {}
    bool HasReleaseNotesWindow() override { return false; }
    void ShowReleaseNotesWindow(const CString&, const CBuffer&, IAutoUpdateDlgListener&) override {}
    void BringReleaseNotesToFront() override {}
    void CloseReleaseNotesWindow() override {}
    void DestroyWindows() override {}
};
