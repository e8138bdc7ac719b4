#pragma once
// CStackWalker: walks a thread's call stack from its registers with the
// call-frame information of the loaded modules and the process's memory.
//
// Each frame has its program counter and its canonical frame address (the
// stack pointer of the caller before the call), whose four words stand in
// for the frame's parameters in the text report.
//
// Threads: one thread.

#include "qbcrashrep/CrashCapture.h"
#include "qbcrashrep/writer/CrashModules.h"
#include "qbcrashrep/writer/ProcessMemory.h"

#include <cstdint>
#include <vector>

struct WalkFrame {
    uint64_t pc = 0;
    uint64_t cfa = 0;
    bool hasCfa = false;
};

class CStackWalker {
public:
    // Both are borrowed and outlive the walker.
    CStackWalker(const CCrashModules& modules, const CProcessMemory& memory) : m_modules(modules), m_memory(memory)
    {
    }

    // Walks from the registers of a signal context (REG_R8 ... order) for at
    // most `maxFrames` frames (0: no limit); frames[0] is the starting
    // point. True when the walk reached the outermost frame, false when a
    // step failed or the limit ended it.
    bool Walk(const uint64_t (&registers)[kGeneralRegisterCount], size_t maxFrames,
              std::vector<WalkFrame>& frames) const;

private:
    const CCrashModules& m_modules;
    const CProcessMemory& m_memory;
};
