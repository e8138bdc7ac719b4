#include "qbcrashrep/writer/CrashTextReport.h"

#include "qbcrashrep/CrashInfoMap.h"
#include "qbcrashrep/ExceptionCodes.h"

#include "platform/String.h"

#include <ctime>
#include <fstream>
#include <sys/utsname.h>
#include <unistd.h>

namespace {

// A walk that never fails stops after this many frames.
constexpr size_t kMaxReportFrames = 301;

struct CExceptionName {
    uint32_t code;
    const char* name;
};

constexpr CExceptionName kExceptionNames[] = {
    {0x80000001, "EXCEPTION_GUARD_PAGE"},
    {0x80000002, "EXCEPTION_DATATYPE_MISALIGNMENT"},
    {0x80000003, "EXCEPTION_BREAKPOINT"},
    {0x80000004, "EXCEPTION_SINGLE_STEP"},
    {0xC0000005, "EXCEPTION_ACCESS_VIOLATION"},
    {0xC0000006, "EXCEPTION_IN_PAGE_ERROR"},
    {0xC0000008, "EXCEPTION_INVALID_HANDLE"},
    {0xC000001D, "EXCEPTION_ILLEGAL_INSTRUCTION"},
    {0xC0000025, "EXCEPTION_NONCONTINUABLE_EXCEPTION"},
    {0xC0000026, "EXCEPTION_INVALID_DISPOSITION"},
    {0xC000008C, "EXCEPTION_ARRAY_BOUNDS_EXCEEDED"},
    {0xC000008D, "EXCEPTION_FLT_DENORMAL_OPERAND"},
    {0xC000008E, "EXCEPTION_FLT_DIVIDE_BY_ZERO"},
    {0xC000008F, "EXCEPTION_FLT_INEXACT_RESULT"},
    {0xC0000090, "EXCEPTION_FLT_INVALID_OPERATION"},
    {0xC0000091, "EXCEPTION_FLT_OVERFLOW"},
    {0xC0000092, "EXCEPTION_FLT_STACK_CHECK"},
    {0xC0000093, "EXCEPTION_FLT_UNDERFLOW"},
    {0xC0000094, "EXCEPTION_INT_DIVIDE_BY_ZERO"},
    {0xC0000095, "EXCEPTION_INT_OVERFLOW"},
    {0xC0000096, "EXCEPTION_PRIV_INSTRUCTION"},
    {0xC00000FD, "EXCEPTION_STACK_OVERFLOW"},
    {0xE06D7363, "C++_EXCEPTION"},
};

std::string CpuInfoValue(const std::string& text, const std::string& key)
{
    size_t at = text.find("\n" + key);
    if (at == std::string::npos)
        return {};
    at = text.find(':', at);
    const size_t end = text.find('\n', at);
    return at == std::string::npos ? std::string() : text.substr(at + 2, end - at - 2);
}

unsigned Number(const std::string& text, int base = 10)
{
    return static_cast<unsigned>(std::strtoul(text.c_str(), nullptr, base));
}

std::string FileName(const std::string& path)
{
    return path.substr(path.find_last_of('/') + 1);
}

std::string TimeStampText(uint32_t seconds)
{
    const std::time_t time = seconds;
    std::tm local{};
    localtime_r(&time, &local);
    char text[64];
    std::strftime(text, sizeof text, "%a %b %d %H:%M:%S %Y", &local);
    return text;
}

}  // namespace

const char* ExceptionName(uint32_t code)
{
    for (const CExceptionName& entry : kExceptionNames)
        if (entry.code == code)
            return entry.name;
    return "EXCEPTION_UNKNOWN";
}

std::string FormatExceptionLine(const CrashCaptureHeader& header)
{
    std::string name = ExceptionName(header.exceptionCode);
    if (header.exceptionCode == kExceptionAccessViolation) {
        const uint64_t kind = header.parameterCount > 0 ? header.parameters[0] : 2;
        const char* access = kind == 0 ? "reading from" : kind == 1 ? "writing to" : "";
        name = winx::FormatNarrowArgs("%s %s 0x%016llx", name.c_str(), access,
                                      static_cast<unsigned long long>(header.parameters[1]));
    }
    return winx::FormatNarrowArgs("(0x%08x) %s at 0x%016llx\n", header.exceptionCode, name.c_str(),
                                  static_cast<unsigned long long>(header.exceptionAddress));
}

MiniDumpSystem DescribeSystem()
{
    MiniDumpSystem system;
    // /proc files report no size, so they are read as a stream.
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string cpu = "\n";
    for (std::string line; cpu.size() < 64 * 1024 && std::getline(cpuinfo, line);)
        cpu += line + "\n";
    system.processorLevel = static_cast<uint16_t>(Number(CpuInfoValue(cpu, "cpu family")));
    system.processorRevision =
        static_cast<uint16_t>(Number(CpuInfoValue(cpu, "model\t")) << 8 | Number(CpuInfoValue(cpu, "stepping")));
    const long processors = ::sysconf(_SC_NPROCESSORS_ONLN);
    system.processorCount = static_cast<uint8_t>(processors > 0 ? std::min(processors, 255L) : 1);
    struct utsname names{};
    if (::uname(&names) == 0) {
        std::sscanf(names.release, "%u.%u.%u", &system.majorVersion, &system.minorVersion, &system.buildNumber);
        system.versionText = names.version;
    }
    return system;
}

void CCrashTextReport::WriteStackFrameLine(std::FILE* file, uint64_t address) const
{
    std::fprintf(file, "0x%016llx", static_cast<unsigned long long>(address));
    if (const CrashModuleRecord* module = m_modules.RecordFor(address))
        std::fprintf(file, " %s!0x%08llx", FileName(module->path).c_str(),
                     static_cast<unsigned long long>(address - module->base + module->defaultBase));
    std::string symbol;
    uint64_t displacement = 0;
    if (m_modules.SymbolFor(address, symbol, displacement))
        std::fprintf(file, " %s+0x%llx", symbol.c_str(), static_cast<unsigned long long>(displacement));
    std::string source;
    int line = 0;
    if (m_modules.SourceLineFor(address, source, line))
        std::fprintf(file, " (%s,%u)", source.c_str(), static_cast<unsigned>(line));
}

void CCrashTextReport::WriteParameters(std::FILE* file, const WalkFrame& frame) const
{
    std::fputc('(', file);
    for (int i = 0; i < 4; ++i) {
        uint64_t word = 0;
        if (frame.hasCfa)
            m_memory.ReadWord(frame.cfa + 8 * static_cast<uint64_t>(i), word);
        std::fprintf(file, i == 0 ? "%#x" : ",%#x", static_cast<unsigned>(word & 0xFFFFFFFFu));
    }
    std::fputs(")\n", file);
}

void CCrashTextReport::Write(std::FILE* file, const CrashCaptureHeader& header, const MiniDumpSystem& system) const
{
    std::fputs("\nException Info:\n", file);
    std::fprintf(file, "%s %s", m_settings.hostTitle.ToUtf8().c_str(), FormatExceptionLine(header).c_str());
    std::fflush(file);

    std::fputs("\nCall stack:\n", file);
    std::vector<WalkFrame> frames;
    m_walker.Walk(header.registers, kMaxReportFrames, frames);
    WriteStackFrameLine(file, header.registers[REG_RIP]);
    for (size_t i = 0; i + 1 < frames.size(); ++i) {
        WriteParameters(file, frames[i]);
        WriteStackFrameLine(file, frames[i + 1].pc);
    }
    std::fputs("\n", file);
    std::fflush(file);

    CCrashInfoMap info;
    info.Assign(m_settings.info);
    info.Write(file);

    std::fputs("\nProcessor Info:\n", file);
    std::fprintf(file, "%u %s level %u revision 0x%x\n", system.processorCount, "AMD64", system.processorLevel,
                 system.processorRevision);
    std::fputs("\nOperating System Info:\n", file);
    std::fprintf(file, "%u.%u build %u %s\n", system.majorVersion, system.minorVersion, system.buildNumber,
                 system.versionText.c_str());
    std::fputs("\nProcessor Context:\n", file);
    std::fflush(file);

    std::fputs("\nLoaded modules:\n", file);
    for (const CrashModuleRecord& module : m_modules.Records()) {
        std::fprintf(file, "%s\n", module.path.c_str());
        std::fprintf(file, "    base=0x%llx size=0x%x defaultbase=0x%08llx\n",
                     static_cast<unsigned long long>(module.base), module.size,
                     static_cast<unsigned long long>(module.defaultBase));
        std::fprintf(file, "    timestamp=%s fileversion=%u.%u.%u.%u productversion=%u.%u.%u.%u\n",
                     TimeStampText(module.timeStamp).c_str(), module.fileVersionMS >> 16,
                     module.fileVersionMS & 0xFFFF, module.fileVersionLS >> 16, module.fileVersionLS & 0xFFFF,
                     module.productVersionMS >> 16, module.productVersionMS & 0xFFFF,
                     module.productVersionLS >> 16, module.productVersionLS & 0xFFFF);
    }
    std::fflush(file);
}

bool CCrashTextReport::WriteStackFile(std::FILE* file, const CrashCaptureHeader& header) const
{
    std::vector<WalkFrame> frames;
    const bool reachedEnd = m_walker.Walk(header.registers, 0, frames);
    for (size_t i = 0; i < frames.size(); ++i) {
        WriteParameters(file, frames[i]);
        if (i + 1 < frames.size())
            WriteStackFrameLine(file, frames[i + 1].pc);
    }
    std::fputs("\n", file);
    std::fflush(file);
    return reachedEnd;
}
