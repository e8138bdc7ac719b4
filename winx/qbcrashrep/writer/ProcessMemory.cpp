#include "qbcrashrep/writer/ProcessMemory.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

CProcessMemory::CProcessMemory(pid_t pid, bool readProcess, uint64_t copyStart, std::string copy)
    : m_copyStart(copyStart), m_copy(std::move(copy))
{
    if (readProcess) {
        const std::string path = "/proc/" + std::to_string(pid) + "/mem";
        m_memory = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    }
}

CProcessMemory::~CProcessMemory()
{
    if (m_memory >= 0)
        ::close(m_memory);
}

bool CProcessMemory::Read(uint64_t address, void* out, size_t size) const
{
    if (m_memory >= 0 && ::pread(m_memory, out, size, static_cast<off_t>(address)) == static_cast<ssize_t>(size))
        return true;
    if (address < m_copyStart || address - m_copyStart > m_copy.size() || m_copy.size() - (address - m_copyStart) < size)
        return false;
    std::memcpy(out, m_copy.data() + (address - m_copyStart), size);
    return true;
}

std::string CProcessMemory::ReadRange(uint64_t address, size_t size) const
{
    std::string bytes;
    constexpr size_t kPage = 4096;
    while (bytes.size() < size) {
        const size_t piece = std::min(size - bytes.size(), kPage - (address + bytes.size()) % kPage);
        char buffer[kPage];
        if (!Read(address + bytes.size(), buffer, piece))
            break;
        bytes.append(buffer, piece);
    }
    return bytes;
}
