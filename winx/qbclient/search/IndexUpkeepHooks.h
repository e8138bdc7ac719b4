#pragma once
// What the upkeep of the full-text and type-ahead indexes asks of the
// layers above the search: whether a sync runs, when the user last typed or
// clicked, the open-database progress window, the main window's banner, the
// type-ahead progress dialog and the keyboard layouts. Each subsystem fills
// its part when it is built (SetIndexUpkeepHooks); until then the defaults
// answer for a headless program: no sync runs, the user is idle, nothing is
// shown, and there are no keyboard layouts.
//
// Threads: IsSyncActive and GetLastInputTick are read by the workers without
// a lock; the rest is called on the user-interface thread.

#include "platform/String.h"
#include "platform/Types.h"

#include <memory>
#include <vector>

class CFtsUpdateNotificationDelegate;

class IIndexUpkeepHooks {
public:
    // A sync run is active.
    virtual bool IsSyncActive() { return false; }
    // The 32-bit tick of the user's last key press, character, button press
    // or wheel turn; false when none was seen.
    virtual bool GetLastInputTick(DWORD& /*tick*/) { return false; }
    // Shows the UI string `name` (its English text `text`) as the current
    // step of the open-database progress window.
    virtual void ShowOpenProgressText(const char16_t* /*name*/, const char16_t* /*text*/) {}
    // Hands the reindexing banner to the main window.
    virtual void ShowBanner(const std::shared_ptr<CFtsUpdateNotificationDelegate>& /*banner*/) {}
    // Queues StartTASReindexProgressDialog, the type-ahead progress dialog
    // (CTasReindexProgressDlg, polling CTasIndexController's percentage), to
    // the idle handler.
    virtual void StartTASReindexProgressDialog() {}
    // The progress window of a synchronous reindexing: started, set to done
    // of total with a text, stopped.
    virtual void StartProgressReport() {}
    virtual void SetProgress(UINT /*done*/, UINT /*total*/, const CString& /*text*/) {}
    virtual void StopProgressReport() {}
    // The user-interface string `name` in the interface's language; the
    // English text until the string table is loaded.
    virtual CString GetUiString(const char16_t* /*name*/, const char16_t* english) { return english; }
    // The locale names ("ko-KR") of the installed keyboard layouts.
    virtual std::vector<CString> GetKeyboardLayoutLocales() { return {}; }

protected:
    ~IIndexUpkeepHooks() = default;
};

// The hooks in use (the headless defaults until a subsystem registers its
// own). Borrowed: they must outlive their registration.
IIndexUpkeepHooks& IndexUpkeepHooks();
void SetIndexUpkeepHooks(IIndexUpkeepHooks* hooks);

// True when at least 10 s have passed since the user's last input (whole
// seconds of 32-bit tick arithmetic), or when no input was ever seen.
bool IsUserIdle();
