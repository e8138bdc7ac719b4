#pragma once
// IListenerWindowHooks: what the listener window asks of the layers above
// the user-interface library (the instance records, the note creator, the
// navigation, the new-note notification and the sticky notes).
//
// The application installs its implementation at start-up; until then, and
// in programs without those layers, the default answers: nothing is stored,
// no clipboard snapshot can be taken and no note is made.
//
// Threads: StoreListenerWindow, ReloadInstanceData and SaveClipboardSnapshot
// are called on the listener thread; the note calls on the user-interface
// thread. An implementation must be safe for both.

#include "platform/Types.h"
#include "platform/Window.h"

#include <memory>

// The clipboard's formats and bytes at one moment; made by the clipboard
// layer, opaque here.
class CClipboardSnapshot;

class IListenerWindowHooks {
public:
    virtual ~IListenerWindowHooks() = default;

    // Stores the window in the running process's instance record
    // (CQuillboxInstanceController); false when it could not.
    virtual bool StoreListenerWindow(HWND listenerWindow);
    // Re-reads the shared instance records (CQuillboxInstanceController);
    // true when they were read.
    virtual bool ReloadInstanceData();
    // A snapshot of the clipboard taken with `owner` as its owner, without
    // emptying it; null when the clipboard could not be opened or read.
    virtual std::shared_ptr<const CClipboardSnapshot> SaveClipboardSnapshot(HWND owner);
    // Makes a note from the snapshot; its uid, 0 when none was made.
    virtual UINT CreateNoteFromClipboard(const CClipboardSnapshot& snapshot, bool optionFlag);
    // Makes the note the focused note of the navigation
    // (CNavController::SetFocusNote).
    virtual void SetFocusNote(UINT noteUid, DWORD flags, bool force);
    // Tells the user about a note created from outside.
    virtual void NotifyNewNote(UINT noteUid);
    // Shows the note as a sticky note.
    virtual void ShowStickyNote(UINT noteUid);
};

// The installed hooks (never null: the defaults above until one is set).
IListenerWindowHooks& ListenerWindowHooks();
// Installs hooks (borrowed: they must outlive the listener); null restores
// the defaults.
void SetListenerWindowHooks(IListenerWindowHooks* hooks);
