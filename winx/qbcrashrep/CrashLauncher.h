#pragma once
// Starting the report writer (CoralinkCrashReport, the program beside this
// library) and handing it a capture.
//
// Nothing that a dying process cannot safely do happens here: the writer is
// started with clone and execve, allowed to read this process's memory
// (PR_SET_PTRACER), given the capture over a socket pair, and waited for at
// most 30 seconds. Files, symbols, the dialog and the upload all happen in
// the writer. Every buffer that a crash needs is made by PrepareCrashLaunch,
// before any crash.

#include "qbcrashrep/CrashCapture.h"

#include <string>
#include <sys/types.h>
#include <ucontext.h>

namespace qbcrashrep {

// Finds the writer program and makes the buffers; false when the writer is
// not there. Safe to call again.
bool PrepareCrashLaunch();

// Publishes the settings that the next capture hands over (copied).
void PublishSettings(std::string serialised);

// Fills the registers, the stack copy and the memory map of the header from
// a signal context. Async-signal-safe after PrepareCrashLaunch.
void FillCaptureFromContext(CrashCaptureHeader& header, const ucontext_t& context);

// A crash: hands the capture to a new writer and waits (bounded) for its
// word that both files exist. The writer asks and uploads once this side
// lets it go: when the process has ended (a signal: the caller ends the
// process next) or, with `untilReported`, at once, and then this call waits
// for the writer to finish (at most 10 minutes), as a filter of a process
// that goes on does. False when the writer could not be started.
// Async-signal-safe after PrepareCrashLaunch (without `untilReported`).
bool LaunchCrashWriter(const CrashCaptureHeader& header, bool untilReported = false);

// An on-demand run for the living process (a dump or a stack file): the
// writer's exit status, -1 when it could not be started or was killed.
int RunWriterAndWait(CrashCaptureHeader& header, const ucontext_t& context, const std::string& settings);

}  // namespace qbcrashrep
