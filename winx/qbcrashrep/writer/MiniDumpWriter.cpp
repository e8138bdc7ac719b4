#include "qbcrashrep/writer/MiniDumpWriter.h"

#include "platform/String.h"

#include <cstring>
#include <ctime>
#include <sys/ucontext.h>

namespace {

constexpr uint32_t kSignature = 0x504D444D;  // "MDMP"
constexpr uint32_t kVersion = 0xA793;
constexpr uint32_t kThreadListStream = 3;
constexpr uint32_t kModuleListStream = 4;
constexpr uint32_t kExceptionStream = 6;
constexpr uint32_t kSystemInfoStream = 7;
constexpr uint16_t kArchitectureAmd64 = 9;
constexpr uint32_t kPlatformLinux = 0x8201;
constexpr uint32_t kCodeViewElf = 0x4270454C;  // "BpEL"
constexpr uint32_t kContextAmd64Full = 0x0010000F;  // control, integer, segments, floating point
constexpr size_t kContextSize = 1232;
constexpr uint32_t kFixedFileInfoSignature = 0xFEEF04BD;

// Little-endian writing into a growing byte string, with patching of
// earlier fields.
class CDumpBytes {
public:
    size_t Size() const { return m_bytes.size(); }
    const std::string& Bytes() const { return m_bytes; }

    void Align(size_t to)
    {
        while (m_bytes.size() % to)
            m_bytes.push_back('\0');
    }
    void U8(uint8_t value) { m_bytes.push_back(static_cast<char>(value)); }
    void U16(uint16_t value) { Little(value, 2); }
    void U32(uint32_t value) { Little(value, 4); }
    void U64(uint64_t value) { Little(value, 8); }
    void Raw(const void* data, size_t size) { m_bytes.append(static_cast<const char*>(data), size); }
    void Zeros(size_t count) { m_bytes.append(count, '\0'); }
    void PatchU32(size_t at, uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            m_bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }

    // A MINIDUMP_STRING: its byte length, the UTF-16 units and a zero.
    uint32_t String(const std::string& utf8)
    {
        Align(4);
        const uint32_t at = static_cast<uint32_t>(Size());
        const CString text(utf8);
        U32(static_cast<uint32_t>(text.GetLength() * 2));
        for (int i = 0; i < text.GetLength(); ++i)
            U16(text[i]);
        U16(0);
        return at;
    }

private:
    void Little(uint64_t value, int bytes)
    {
        for (int i = 0; i < bytes; ++i)
            m_bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
    std::string m_bytes;
};

struct CStream {
    uint32_t type;
    uint32_t size;
    uint32_t rva;
};

// The Windows AMD64 CONTEXT of the captured registers.
uint32_t WriteContext(CDumpBytes& out, const CrashCaptureHeader& header)
{
    out.Align(16);
    const uint32_t at = static_cast<uint32_t>(out.Size());
    const uint64_t* r = header.registers;
    const uint64_t segments = r[REG_CSGSFS];
    out.Zeros(6 * 8);  // P1Home ... P6Home
    out.U32(kContextAmd64Full);
    uint32_t mxcsr = 0;
    if (header.hasFloatingPoint)
        std::memcpy(&mxcsr, header.floatingPoint + 24, 4);
    out.U32(mxcsr);
    out.U16(static_cast<uint16_t>(segments & 0xFFFF));  // cs
    out.U16(0);                                         // ds
    out.U16(0);                                         // es
    out.U16(static_cast<uint16_t>((segments >> 32) & 0xFFFF));  // fs
    out.U16(static_cast<uint16_t>((segments >> 16) & 0xFFFF));  // gs
    out.U16(static_cast<uint16_t>((segments >> 48) & 0xFFFF));  // ss
    out.U32(static_cast<uint32_t>(r[REG_EFL]));
    out.Zeros(6 * 8);  // debug registers
    for (int reg : {REG_RAX, REG_RCX, REG_RDX, REG_RBX, REG_RSP, REG_RBP, REG_RSI, REG_RDI, REG_R8, REG_R9, REG_R10,
                    REG_R11, REG_R12, REG_R13, REG_R14, REG_R15, REG_RIP})
        out.U64(r[reg]);
    if (header.hasFloatingPoint)
        out.Raw(header.floatingPoint, sizeof header.floatingPoint);
    else
        out.Zeros(512);
    out.Zeros(kContextSize - (out.Size() - at));  // vector registers and debug control
    return at;
}

}  // namespace

std::string BuildMiniDump(const CrashCaptureHeader& header, const std::string& stack,
                          const std::vector<CrashModuleRecord>& modules, const MiniDumpSystem& system,
                          bool withException)
{
    CDumpBytes out;
    const uint32_t streamCount = withException ? 4 : 3;
    out.U32(kSignature);
    out.U32(kVersion);
    out.U32(streamCount);
    out.U32(32);  // the stream directory follows the header
    out.U32(0);   // checksum
    out.U32(static_cast<uint32_t>(std::time(nullptr)));
    out.U64(0);   // flags: type 0, a normal dump
    const size_t directory = out.Size();
    out.Zeros(streamCount * 12);
    std::vector<CStream> streams;

    // System information.
    const uint32_t versionText = out.String(system.versionText);
    out.Align(8);
    const uint32_t systemAt = static_cast<uint32_t>(out.Size());
    out.U16(kArchitectureAmd64);
    out.U16(system.processorLevel);
    out.U16(system.processorRevision);
    out.U8(system.processorCount);
    out.U8(1);  // a workstation
    out.U32(system.majorVersion);
    out.U32(system.minorVersion);
    out.U32(system.buildNumber);
    out.U32(kPlatformLinux);
    out.U32(versionText);
    out.U16(0);  // suite mask
    out.U16(0);
    out.Zeros(24);  // processor features
    streams.push_back({kSystemInfoStream, static_cast<uint32_t>(out.Size() - systemAt), systemAt});

    // The thread: its context and stack.
    const uint32_t contextAt = WriteContext(out, header);
    out.Align(16);
    const uint32_t stackAt = static_cast<uint32_t>(out.Size());
    out.Raw(stack.data(), stack.size());
    out.Align(8);
    const uint32_t threadsAt = static_cast<uint32_t>(out.Size());
    out.U32(1);
    out.U32(header.threadId);
    out.U32(0);  // suspend count
    out.U32(0);  // priority class
    out.U32(0);  // priority
    out.U64(0);  // thread environment block
    out.U64(header.stackStart);
    out.U32(static_cast<uint32_t>(stack.size()));
    out.U32(stackAt);
    out.U32(static_cast<uint32_t>(kContextSize));
    out.U32(contextAt);
    streams.push_back({kThreadListStream, static_cast<uint32_t>(out.Size() - threadsAt), threadsAt});

    // Modules: names and CodeView records first, then the list.
    std::vector<uint32_t> names;
    std::vector<std::pair<uint32_t, uint32_t>> codeViews;
    for (const CrashModuleRecord& module : modules) {
        names.push_back(out.String(module.path));
        out.Align(4);
        const uint32_t at = static_cast<uint32_t>(out.Size());
        out.U32(kCodeViewElf);
        out.Raw(module.buildId.data(), module.buildId.size());
        codeViews.emplace_back(static_cast<uint32_t>(4 + module.buildId.size()), at);
    }
    out.Align(8);
    const uint32_t modulesAt = static_cast<uint32_t>(out.Size());
    out.U32(static_cast<uint32_t>(modules.size()));
    for (size_t i = 0; i < modules.size(); ++i) {
        const CrashModuleRecord& module = modules[i];
        out.U64(module.base);
        out.U32(module.size);
        out.U32(module.checksum);
        out.U32(module.timeStamp);
        out.U32(names[i]);
        out.U32(kFixedFileInfoSignature);
        out.U32(0x00010000);  // structure version
        out.U32(module.fileVersionMS);
        out.U32(module.fileVersionLS);
        out.U32(module.productVersionMS);
        out.U32(module.productVersionLS);
        out.Zeros(7 * 4);  // flags mask, flags, OS, type, subtype, date
        out.U32(codeViews[i].first);
        out.U32(codeViews[i].second);
        out.Zeros(8);   // miscellaneous record
        out.Zeros(16);  // reserved
    }
    streams.push_back({kModuleListStream, static_cast<uint32_t>(out.Size() - modulesAt), modulesAt});

    if (withException) {
        out.Align(8);
        const uint32_t exceptionAt = static_cast<uint32_t>(out.Size());
        out.U32(header.threadId);
        out.U32(0);
        out.U32(header.exceptionCode);
        out.U32(0);  // flags
        out.U64(0);  // nested record
        out.U64(header.exceptionAddress);
        out.U32(header.parameterCount);
        out.U32(0);
        for (int i = 0; i < 15; ++i)
            out.U64(i < 2 && static_cast<uint32_t>(i) < header.parameterCount ? header.parameters[i] : 0);
        out.U32(static_cast<uint32_t>(kContextSize));
        out.U32(contextAt);
        streams.push_back({kExceptionStream, static_cast<uint32_t>(out.Size() - exceptionAt), exceptionAt});
    }

    for (size_t i = 0; i < streams.size(); ++i) {
        out.PatchU32(directory + i * 12, streams[i].type);
        out.PatchU32(directory + i * 12 + 4, streams[i].size);
        out.PatchU32(directory + i * 12 + 8, streams[i].rva);
    }
    return out.Bytes();
}
