#pragma once
// The text report of a crash and the stack file of an on-demand request.
//
// Sections: "Exception Info" (the program's title and the exception line),
// "Call stack" (one line per location: absolute address, module and
// module-relative address, function, source line; between two locations the
// four stack words at the frame's canonical frame address in parentheses),
// "Developer Info", "Processor Info", "Operating System Info", "Processor
// Context" (header only: an x86-64 context has none of the x86 registers
// the section lists; the minidump holds them) and "Loaded modules".
// Absolute addresses are written with 16 hexadecimal digits.
//
// Threads: one thread.

#include "qbcrashrep/CrashCapture.h"
#include "qbcrashrep/CrashSettings.h"
#include "qbcrashrep/writer/CrashModules.h"
#include "qbcrashrep/writer/MiniDumpWriter.h"
#include "qbcrashrep/writer/StackWalker.h"

#include <cstdio>
#include <string>

// The name of an exception code ("EXCEPTION_ACCESS_VIOLATION", ...;
// "EXCEPTION_UNKNOWN" for a code without one).
const char* ExceptionName(uint32_t code);
// "(0x%08x) <name> at 0x<address>\n"; an access violation names the kind of
// access and the address accessed.
std::string FormatExceptionLine(const CrashCaptureHeader& header);

// The processor and the kernel, as the report and the minidump name them.
MiniDumpSystem DescribeSystem();

class CCrashTextReport {
public:
    // All borrowed; they outlive the report.
    CCrashTextReport(const CCrashModules& modules, const CProcessMemory& memory, const CCrashSettings& settings)
        : m_modules(modules), m_memory(memory), m_settings(settings), m_walker(modules, memory)
    {
    }

    // The whole report; flushed after every section.
    void Write(std::FILE* file, const CrashCaptureHeader& header, const MiniDumpSystem& system) const;
    // The stack file's lines: the call stack without the starting location.
    // True when the walk reached the outermost frame.
    bool WriteStackFile(std::FILE* file, const CrashCaptureHeader& header) const;

    void WriteStackFrameLine(std::FILE* file, uint64_t address) const;

private:
    void WriteParameters(std::FILE* file, const WalkFrame& frame) const;

    const CCrashModules& m_modules;
    const CProcessMemory& m_memory;
    const CCrashSettings& m_settings;
    CStackWalker m_walker;
};
