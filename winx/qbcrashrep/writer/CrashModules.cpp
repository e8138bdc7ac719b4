#include "qbcrashrep/writer/CrashModules.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <gelf.h>
#include <sys/stat.h>

namespace {

char* g_debuginfoPath = nullptr;

const Dwfl_Callbacks kCallbacks = {
    dwfl_linux_proc_find_elf,
    dwfl_standard_find_debuginfo,
    nullptr,
    &g_debuginfoPath,
};

uint64_t FirstLoadAddress(Dwfl_Module* module)
{
    Dwarf_Addr bias = 0;
    Elf* elf = dwfl_module_getelf(module, &bias);
    size_t count = 0;
    if (!elf || elf_getphdrnum(elf, &count) != 0)
        return 0;
    for (size_t i = 0; i < count; ++i) {
        GElf_Phdr header{};
        if (gelf_getphdr(elf, static_cast<int>(i), &header) && header.p_type == PT_LOAD)
            return header.p_vaddr;
    }
    return 0;
}

int CaptureModuleCallback(Dwfl_Module* module, void**, const char* name, Dwarf_Addr start, void* records)
{
    Dwarf_Addr end = 0;
    dwfl_module_info(module, nullptr, nullptr, &end, nullptr, nullptr, nullptr, nullptr);
    CrashModuleRecord record;
    record.path = name ? name : "";
    record.base = start;
    record.size = static_cast<uint32_t>(end - start);
    record.defaultBase = FirstLoadAddress(module);
    const unsigned char* bits = nullptr;
    GElf_Addr vaddr = 0;
    const int length = dwfl_module_build_id(module, &bits, &vaddr);
    if (length > 0)
        record.buildId.assign(reinterpret_cast<const char*>(bits), static_cast<size_t>(length));
    struct stat info{};
    if (::stat(record.path.c_str(), &info) == 0)
        record.timeStamp = static_cast<uint32_t>(info.st_mtime);
    static_cast<std::vector<CrashModuleRecord>*>(records)->push_back(std::move(record));
    return DWARF_CB_OK;
}

}  // namespace

CCrashModules::CCrashModules(const std::string& maps)
{
    elf_version(EV_CURRENT);
    m_session = dwfl_begin(&kCallbacks);
    if (!m_session)
        return;
    if (std::FILE* text = ::fmemopen(const_cast<char*>(maps.data()), maps.size(), "r")) {
        dwfl_report_begin(m_session);
        dwfl_linux_proc_maps_report(m_session, text);
        dwfl_report_end(m_session, nullptr, nullptr);
        std::fclose(text);
    }
    dwfl_getmodules(m_session, &CaptureModuleCallback, &m_records, 0);
    std::sort(m_records.begin(), m_records.end(),
              [](const CrashModuleRecord& a, const CrashModuleRecord& b) { return a.base < b.base; });
}

CCrashModules::~CCrashModules()
{
    if (m_session)
        dwfl_end(m_session);
}

const CrashModuleRecord* CCrashModules::RecordFor(uint64_t address) const
{
    for (const CrashModuleRecord& record : m_records)
        if (address >= record.base && address - record.base < record.size)
            return &record;
    return nullptr;
}

bool CCrashModules::SymbolFor(uint64_t address, std::string& name, uint64_t& displacement) const
{
    Dwfl_Module* module = m_session ? dwfl_addrmodule(m_session, address) : nullptr;
    if (!module)
        return false;
    GElf_Off offset = 0;
    GElf_Sym symbol{};
    const char* found = dwfl_module_addrinfo(module, address, &offset, &symbol, nullptr, nullptr, nullptr);
    if (!found)
        return false;
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> demangled(abi::__cxa_demangle(found, nullptr, nullptr, &status),
                                                           &std::free);
    name = status == 0 && demangled ? demangled.get() : found;
    displacement = offset;
    return true;
}

bool CCrashModules::SourceLineFor(uint64_t address, std::string& file, int& line) const
{
    Dwfl_Module* module = m_session ? dwfl_addrmodule(m_session, address) : nullptr;
    Dwfl_Line* found = module ? dwfl_module_getsrc(module, address) : nullptr;
    if (!found)
        return false;
    const char* source = dwfl_lineinfo(found, nullptr, &line, nullptr, nullptr, nullptr);
    if (!source)
        return false;
    file = source;
    return true;
}

Dwarf_Frame* CCrashModules::FrameFor(uint64_t address) const
{
    Dwfl_Module* module = m_session ? dwfl_addrmodule(m_session, address) : nullptr;
    if (!module)
        return nullptr;
    for (auto lookup : {&dwfl_module_eh_cfi, &dwfl_module_dwarf_cfi}) {
        Dwarf_Addr bias = 0;
        Dwarf_CFI* information = lookup(module, &bias);
        Dwarf_Frame* frame = nullptr;
        if (information && dwarf_cfi_addrframe(information, address - bias, &frame) == 0)
            return frame;
    }
    return nullptr;
}
