#pragma once
// The crash reporter's interface, as the programs of the system call it.
//
// The reporter itself (minidump, text report, report dialog, upload) is not
// here yet: until it is, the calls are accepted and do nothing, so that the
// programs can already make them at the points where they belong.

#include "platform/Types.h"

// The processor state of an exception, as an exception filter receives it.
struct EXCEPTION_POINTERS;
using PEXCEPTION_POINTERS = EXCEPTION_POINTERS*;

inline constexpr LONG EXCEPTION_EXECUTE_HANDLER = 1;
inline constexpr LONG EXCEPTION_CONTINUE_SEARCH = 0;

// Keys of the report information that the programs set.
inline constexpr DWORD QBCRASHREP_INFO_FATAL_CONDITION = 0;
inline constexpr DWORD QBCRASHREP_INFO_DATABASE = 3;
inline constexpr DWORD QBCRASHREP_INFO_UI_LANGUAGE = 4;
inline constexpr DWORD QBCRASHREP_INFO_LONG_OPERATION = 9;
inline constexpr DWORD QBCRASHREP_INFO_LOG_FILE = 10;

extern "C" {

// The unhandled-exception filter: writes the crash files and answers
// EXCEPTION_EXECUTE_HANDLER, after which the caller ends the process.
LONG QbCrashRepExceptionFilter(PEXCEPTION_POINTERS exception);

// Stores `text` under `key` for the report of the next crash; a null or
// empty text removes the key.
void QbCrashRepSetInfo(DWORD key, const char16_t* text);

// Runs the report flow on the crash files of an earlier run (the dump path
// may be null or empty). 0 when a report was uploaded, 1 when nothing was.
LONG QbCrashRepSubmitReport(const char16_t* dumpPath, const char16_t* textPath);

// The build revision written into reports; null makes it empty.
void QbCrashSvnRevision(const char16_t* revision);

}  // extern "C"
