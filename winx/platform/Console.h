#pragma once
// The console of a console program: the control handler that Ctrl+C,
// Ctrl+Break and the end of the session reach, and the echo of typed input.
//
// Here the events are the signals SIGINT (CTRL_C_EVENT), SIGQUIT
// (CTRL_BREAK_EVENT), SIGHUP (CTRL_CLOSE_EVENT) and SIGTERM
// (CTRL_SHUTDOWN_EVENT). The handler runs inside the signal's delivery on
// whichever thread the system picks, so it must only touch lock-free atomic
// state. When it answers FALSE the default handling ends the process, as on
// Windows.

#include "platform/Types.h"

inline constexpr DWORD CTRL_C_EVENT = 0;
inline constexpr DWORD CTRL_BREAK_EVENT = 1;
inline constexpr DWORD CTRL_CLOSE_EVENT = 2;
inline constexpr DWORD CTRL_SHUTDOWN_EVENT = 6;

using PHANDLER_ROUTINE = BOOL (*)(DWORD controlType);

// One handler per process here: adding replaces the earlier one, removing
// (add FALSE) restores the default handling.
BOOL SetConsoleCtrlHandler(PHANDLER_ROUTINE handler, BOOL add);

namespace winx {

// Switches the echo of typed characters of standard input on or off. False
// (nothing changed) when standard input is not a terminal: piped input has
// nothing to hide.
bool SetConsoleInputEcho(bool on);

}  // namespace winx
