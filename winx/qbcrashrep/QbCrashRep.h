#pragma once
// The crash reporter's interface, as the programs of the system call it.
//
// A program calls QbCrashRepInstallHandlers once at its start: from then on
// a fatal signal (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP) or
// std::terminate of any thread becomes a minidump and a text report, written
// by the report writer program beside this library, and the process ends
// with exit status 255. With the option word non-zero (the default) the
// writer then asks the user and uploads the report. The setters shape the
// report of the next crash; they may be called at any time from any thread.
//
// Texts are UTF-16 and zero-terminated; a null pointer is allowed wherever a
// text is optional.

#include "platform/Types.h"

// An exception as an exception filter receives it. The context is the
// system's signal context (ucontext_t), which the filter reads.
struct EXCEPTION_RECORD {
    DWORD ExceptionCode;
    DWORD ExceptionFlags;
    EXCEPTION_RECORD* ExceptionRecord;
    void* ExceptionAddress;
    DWORD NumberParameters;
    ULONG_PTR ExceptionInformation[15];
};
struct CONTEXT;
struct EXCEPTION_POINTERS {
    EXCEPTION_RECORD* ExceptionRecord;
    CONTEXT* ContextRecord;
};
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

// Installs the crash handlers for the process (and an alternate signal stack
// for the calling thread), and reads the program's names and the system's.
// TRUE when crashes will be reported: the writer program is in place.
BOOL QbCrashRepInstallHandlers();

// Writes the crash files of an exception (the context is the thread's
// ucontext_t) and, with the option word non-zero, asks and uploads before
// it returns. Always EXCEPTION_EXECUTE_HANDLER; the caller then ends the
// process, or goes on when it only wanted a report.
LONG QbCrashRepExceptionFilter(PEXCEPTION_POINTERS exception);

// A minidump of the running process without exception information: with a
// crash folder, "<folder>/Debug/<name>" (or a dated name when `name` is
// empty), else a temporary file. Whether it was written.
BOOL QbCrashRepCreateDumpFile(const char16_t* name);

// Appends the calling thread's call stack to "<crash folder>/Debug/<name>"
// (the private temporary folder without a crash folder). 1 when the walk
// reached the outermost frame, 0 when it stopped early or nothing was
// written (a null or empty name).
LONG QbCrashRepCreateStackFile(const char16_t* name);

// Stores `text` under `key` for the report of the next crash; a null or
// empty text removes the key.
void QbCrashRepSetInfo(DWORD key, const char16_t* text);
void QbCrashRepClearInfo();

// A non-empty folder replaces the crash folder; the option word is always
// replaced (0: a crash only writes the two files). Returns the option word.
LONG QbCrashRepSetOptions(const char16_t* crashFolder, LONG options);

// Runs the report flow on the crash files of an earlier run (either path
// may be null or empty). 0 when a report was uploaded, 1 when nothing was.
LONG QbCrashRepSubmitReport(const char16_t* dumpPath, const char16_t* textPath);

// The device identifier and the build revision of the uploads; null makes
// them empty, and an empty one is sent as "0".
void QbCrashRepSetDeviceId(const char16_t* deviceId);
void QbCrashSvnRevision(const char16_t* revision);

}  // extern "C"
