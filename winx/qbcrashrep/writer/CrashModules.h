#pragma once
// CCrashModules: the modules that were loaded in the process, from the text
// of its memory map, with what the report needs of them: paths, load
// ranges, ELF build ids, the address the module asks to be loaded at (the
// first PT_LOAD's p_vaddr, 0 for position-independent code), function
// names, source lines and call-frame information (through libdw).
//
// Ownership: owns its libdw session. Threads: one thread.

#include <cstdint>
#include <elfutils/libdwfl.h>
#include <memory>
#include <string>
#include <vector>

struct CrashModuleRecord {
    std::string path;
    uint64_t base = 0;
    uint32_t size = 0;
    uint32_t checksum = 0;
    uint32_t timeStamp = 0;  // the file's modification time, seconds since 1970
    uint64_t defaultBase = 0;
    std::string buildId;     // raw bytes
    uint32_t fileVersionMS = 0;
    uint32_t fileVersionLS = 0;
    uint32_t productVersionMS = 0;
    uint32_t productVersionLS = 0;
};

class CCrashModules {
public:
    explicit CCrashModules(const std::string& maps);
    ~CCrashModules();
    CCrashModules(const CCrashModules&) = delete;
    CCrashModules& operator=(const CCrashModules&) = delete;

    // In load order (ascending address).
    const std::vector<CrashModuleRecord>& Records() const { return m_records; }
    std::vector<CrashModuleRecord>& Records() { return m_records; }
    const CrashModuleRecord* RecordFor(uint64_t address) const;

    // The (demangled) function that holds the address, and how far in.
    bool SymbolFor(uint64_t address, std::string& name, uint64_t& displacement) const;
    bool SourceLineFor(uint64_t address, std::string& file, int& line) const;

    // The call-frame information of the address; null when there is none.
    // The caller frees the frame with free().
    Dwarf_Frame* FrameFor(uint64_t address) const;

private:
    Dwfl* m_session = nullptr;
    std::vector<CrashModuleRecord> m_records;
};
