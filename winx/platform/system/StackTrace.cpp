// Stack frames from glibc's backtrace, placed in their modules' loaded
// segments through the dynamic linker's program headers.

#include "platform/StackTrace.h"

#include "platform/File.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <link.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace winx {
namespace {

struct SegmentSearch {
    std::uintptr_t address = 0;
    bool found = false;
    std::string module;
    UINT section = 0;
    DWORD offset = 0;
};

int FindSegment(dl_phdr_info* info, size_t, void* data)
{
    auto& search = *static_cast<SegmentSearch*>(data);
    UINT loadIndex = 0;
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        if (header.p_type != PT_LOAD)
            continue;
        ++loadIndex;
        const std::uintptr_t start = info->dlpi_addr + header.p_vaddr;
        if (search.address >= start && search.address < start + header.p_memsz) {
            search.found = true;
            search.module = info->dlpi_name ? info->dlpi_name : "";
            search.section = loadIndex;
            search.offset = static_cast<DWORD>(search.address - start);
            return 1;
        }
    }
    return 0;
}

std::string ProgramPath()
{
    char path[4096];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
}

}  // namespace

std::vector<StackFrame> CaptureStackFrames(UINT maxFrames, UINT skipFrames)
{
    std::vector<StackFrame> frames;
    if (maxFrames == 0)
        return frames;
    std::vector<void*> addresses(maxFrames + skipFrames + 1);
    const int count = ::backtrace(addresses.data(), static_cast<int>(addresses.size()));
    // Frame 0 is this function.
    for (int i = 1 + static_cast<int>(skipFrames); i < count && frames.size() < maxFrames; ++i) {
        SegmentSearch search;
        // A return address points after its call; one byte back stays inside
        // the calling instruction's segment.
        search.address = reinterpret_cast<std::uintptr_t>(addresses[static_cast<size_t>(i)]) - 1;
        if (::dl_iterate_phdr(FindSegment, &search) == 0 || !search.found)
            break;
        std::string module = search.module.empty() ? ProgramPath() : search.module;
        const size_t slash = module.rfind('/');
        if (slash != std::string::npos)
            module.erase(0, slash + 1);
        frames.push_back({FromNativePath(module), search.section, search.offset});
    }
    return frames;
}

}  // namespace winx
