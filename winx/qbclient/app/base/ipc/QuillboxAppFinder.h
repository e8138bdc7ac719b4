#pragma once
// CQuillboxAppFinder: finds the main program's executable and starts it,
// for the programs that need a running main program (the scripting tool,
// the clip program, the tray). The executable is looked for beside the
// calling program first, then in the "App Paths" entries of the user's and
// the machine's settings. A started main program is ready once its hidden
// listener window (class "CLListenerWindow") exists.

#include "platform/Registry.h"
#include "platform/String.h"
#include "platform/Types.h"
#include "platform/Window.h"

// The main program's file name in the installation.
inline constexpr const char16_t* kMainProgramFileName = u"Coralink";

class CQuillboxAppFinder {
public:
    static constexpr DWORD kDefaultLaunchWaitMs = 5000;
    static constexpr DWORD kLaunchPollMs = 100;
    // The last error of ExecExe when no window appeared in time.
    static constexpr DWORD kErrorNotReady = 21;
    // The last error of ExecExe when the window belongs to another process.
    static constexpr DWORD kErrorOtherInstance = 183;

    // The executable's full path; the name defaults to the main program.
    static bool FindExe(CString& path, const char16_t* exeName = nullptr);
    // Starts the executable (found with FindExe when `path` is null) and
    // waits up to `timeLimitMs` (0: the default) for the listener window.
    // Null when none appeared; the last error then says why: 2 no
    // executable, 21 no window in time, else the launch's own error. With a
    // window, the last error is 0 when the started process owns it and 183
    // when another one does.
    static HWND ExecExe(const char16_t* path, const char16_t* parameters, int showCommand, DWORD timeLimitMs);
    // The default value of "SOFTWARE\Microsoft\Windows\CurrentVersion\App
    // Paths\<name>" under the root, when it is a text naming an existing file.
    static bool ReadAppPath(HKEY root, const char16_t* exeName, CString& path);
};

// The main program's listener window, whatever its title; null when none
// runs.
HWND FindListenerWindow();
