#pragma once
// CProcessMemory: reads the memory of the process that the report is about.
//
// It reads /proc/<pid>/mem (the crashing process allowed this writer with
// PR_SET_PTRACER); where that is refused it falls back to the copy of the
// faulting thread's stack that came with the capture. Never ptrace.
//
// Threads: one thread.

#include <cstdint>
#include <string>
#include <sys/types.h>

class CProcessMemory {
public:
    // `readProcess` false uses the stack copy alone.
    CProcessMemory(pid_t pid, bool readProcess, uint64_t copyStart, std::string copy);
    ~CProcessMemory();
    CProcessMemory(const CProcessMemory&) = delete;
    CProcessMemory& operator=(const CProcessMemory&) = delete;

    bool Read(uint64_t address, void* out, size_t size) const;
    bool ReadWord(uint64_t address, uint64_t& value) const { return Read(address, &value, sizeof value); }
    // As many bytes from `address` as can be read, at most `size`.
    std::string ReadRange(uint64_t address, size_t size) const;

    uint64_t CopyStart() const { return m_copyStart; }
    const std::string& Copy() const { return m_copy; }

private:
    int m_memory = -1;
    uint64_t m_copyStart;
    std::string m_copy;
};
