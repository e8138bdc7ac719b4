#pragma once
// What the single-note sync, the edit locks and the note viewers need of
// the layers above the sync (the application's frames and views, the note
// lists, the usage metrics, the shared-note deletion). The
// application registers an implementation; the headless defaults answer as
// a program without windows would.

#include "platform/Clock.h"
#include "platform/Types.h"

namespace qbsync {

class ISingleNoteHooks {
public:
    virtual ~ISingleNoteHooks() = default;

    // The user may edit the note (not read-only for them).
    virtual bool CanEditNote(UINT /*noteUid*/) { return true; }
    // The navigation's special view in place of the note list; 0: none.
    virtual int GetSpecialViewKind() { return 0; }
    // The tick of the user's last input (the usage metrics).
    virtual DWORD GetLastInputTick() { return GetTickCount(); }
    // The system reports an Internet connection.
    virtual bool IsInternetConnected() { return true; }
    // The local copy of a note shared with the user is to be removed (the
    // user lost access to it); on the user-interface thread. The deletion
    // belongs to the shared-note features; headless it does nothing.
    virtual void DeferredDeleteSharedNote(UINT /*noteUid*/) {}
};

// The registered hooks (the headless defaults when none).
ISingleNoteHooks& SingleNoteHooks();
// Not owned; null restores the defaults.
void SetSingleNoteHooks(ISingleNoteHooks* hooks);

}  // namespace qbsync
