#pragma once
// The crash handlers: fatal signals (SIGSEGV, SIGBUS, SIGILL, SIGFPE,
// SIGABRT, SIGTRAP) and std::terminate become a capture for the report
// writer, after which the process ends with exit status 255. A handler that
// was there before ours takes the signal when the writer cannot be started.
//
// Threads: any thread may crash; one report is made at a time.

#include "platform/Types.h"

namespace qbcrashrep {

// Installs the handlers once for the process; gives the calling thread an
// alternate signal stack (the platform's threads have their own).
void InstallCrashHandlers();

// One report at a time. True when the calling thread may make its report
// now (others wait their turn); false when it crashed while making one, in
// which case the signal's default action has been restored.
// Async-signal-safe.
bool EnterCrash(int signal);
void LeaveCrash();

}  // namespace qbcrashrep
