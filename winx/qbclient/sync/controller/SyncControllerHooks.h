#pragma once
// What the sync controller needs of layers above it (the instant note sync,
// the note windows, the computer's power and network state, the prompts
// of the sign-in dialogs). The application registers an implementation;
// the headless defaults answer as a machine without windows would: no note
// windows, always connected, never suspended, and every prompt declined.

#include "platform/String.h"
#include "platform/Types.h"

namespace qbsync {
class CSyncClientTask;
}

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
};
