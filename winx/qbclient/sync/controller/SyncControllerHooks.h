#pragma once
// What the sync controller needs of layers above it (the instant note sync,
// the note windows, the computer's power and network state, the prompts
// of the sign-in dialogs). The application registers an implementation;
// the headless defaults answer as a machine without windows would: no note
// windows, always connected, never suspended, and every prompt declined.

#include "platform/String.h"
#include "platform/Types.h"

#include <memory>

namespace qbsync {
class CSyncClientTask;
}
class CSyncNowDlg;

// Receives the outcome of the single-sign-on page: the service's sign-on
// token, or the user's refusal (any thread; the first answer counts).
class ISSOPageCallback {
public:
    virtual ~ISSOPageCallback() = default;
    virtual void SetResult(const CString& token, bool declined) = 0;
};

class ISyncControllerHooks {
public:
    virtual ~ISyncControllerHooks() = default;

    // The instant note sync drops its queue (the run then waits until no
    // single note is being synced, CSyncController::OnNoteSyncStarted).
    virtual void DropPendingNoteSync();
    // Syncs the shared notes shown in open note windows at the start of a
    // run.
    virtual void SyncNotesInOpenWindows(qbsync::CSyncClientTask& /*task*/) {}

    // The computer's state.
    virtual bool IsConnected() { return true; }
    virtual bool IsSuspended() { return false; }
    // The time (day number) the computer last resumed from sleep; 0: never.
    virtual double GetResumeTime() { return 0; }

    // The second-factor code dialog, on the UI thread; false when the user
    // cancelled it.
    virtual bool PromptOneTimeCode(const CString& /*pendingToken*/, const CString& /*deliveryHint*/,
                                   CString& /*code*/)
    {
        return false;
    }
    // The technical-support controller's contact page.
    virtual void ContactSupport() {}
    // The reset-password page for the user, in an embedded web page; false
    // when it could not be opened.
    virtual bool OpenResetPasswordPage(const CString& /*userName*/) { return false; }
    // The note belongs to a group space.
    virtual bool IsGroupspaceNote(UINT /*noteUid*/) { return false; }
    // Opens a file or address in the user's browser; the system's result
    // (above 32 is success).
    virtual INT_PTR OpenInBrowser(const CString& target);
    // The application returns to its sign-in dialog (the main window
    // closes with code -2).
    virtual void ReturnToSignIn() {}

    // Switches the application lock off when an account is left. Without a
    // PIN-lock controller the option "DisablePINLock" alone is set, which is
    // what the lock controller does besides clearing its lock state.
    virtual void SwitchAppLockOff();
    // The main window's taskbar progress (TaskbarProgressState) and value.
    virtual void SetTaskbarProgressState(int /*state*/) {}
    virtual void SetTaskbarProgressValue(unsigned /*done*/, unsigned /*total*/) {}
    // Runs the sync-now progress window (template 6101) modally over the
    // active window until `dialog` ends it; the command it ended with
    // (IDOK 1, IDCANCEL 2), or 0 when the window could not be made. The
    // headless default is the window's loop without a window: its timer's
    // idle calls until the run reports its end.
    virtual int RunSyncNowDialog(CSyncNowDlg& dialog);
    // Opens the single-sign-on page of the service for the user over the
    // main window (on the UI thread); the page answers through `receiver`,
    // which it keeps as long as it needs. False when the page could not be
    // opened. The headless default has no page and declines at once.
    virtual bool OpenSingleSignOnPage(const CString& /*userName*/, std::shared_ptr<ISSOPageCallback> receiver)
    {
        receiver->SetResult(CString(), true);
        return true;
    }
};
