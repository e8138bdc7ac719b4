#pragma once
// Writes a minidump of the documented format, type 0 (normal): the header,
// the system information (AMD64), the thread list with the captured
// thread's context and stack memory, the module list (each module's ELF
// build id as its CodeView record, "BpEL" and the id's bytes) and, for a
// crash, the exception stream.
//
// Threads: one thread.

#include "qbcrashrep/CrashCapture.h"
#include "qbcrashrep/writer/CrashModules.h"

#include <string>

struct MiniDumpSystem {
    uint16_t processorLevel = 0;     // CPU family
    uint16_t processorRevision = 0;  // model << 8 | stepping
    uint8_t processorCount = 0;
    uint32_t majorVersion = 0;       // of the kernel release
    uint32_t minorVersion = 0;
    uint32_t buildNumber = 0;
    std::string versionText;         // the kernel's version text
};

// The bytes of a minidump of the capture; `stack` is the thread's stack
// memory from header.stackStart. The exception stream is there only when
// `withException` is true.
std::string BuildMiniDump(const CrashCaptureHeader& header, const std::string& stack,
                          const std::vector<CrashModuleRecord>& modules, const MiniDumpSystem& system,
                          bool withException);
