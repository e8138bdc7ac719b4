// CreateFileMappingW ... FlushViewOfFile, and GetSystemInfo's page facts.

#include "platform/File.h"
#include "platform/file/FileObjects.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>

using namespace winx::detail;
using winx::CUniqueFd;

namespace {

class CMappingObject : public winx::CKernelObject {
public:
    // A mapping of a file; the file object stays open while the mapping does.
    CMappingObject(std::shared_ptr<CFileObject> file, std::uint64_t size, DWORD protect)
        : m_file(std::move(file)), m_size(size), m_protect(protect)
    {
    }
    // A mapping of memory only.
    CMappingObject(CUniqueFd memory, std::uint64_t size, DWORD protect)
        : m_memory(std::move(memory)), m_size(size), m_protect(protect)
    {
    }

    int Fd() const { return m_file ? m_file->Fd() : m_memory.Get(); }
    std::uint64_t Size() const { return m_size; }
    DWORD Protect() const { return m_protect; }

private:
    std::shared_ptr<CFileObject> m_file;
    CUniqueFd m_memory;
    std::uint64_t m_size;
    DWORD m_protect;
};

// The views mapped by MapViewOfFile, by base address: munmap needs the
// length, and UnmapViewOfFile must refuse addresses it did not hand out.
class CViewTable {
public:
    void Add(void* base, size_t length)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_views[reinterpret_cast<std::uintptr_t>(base)] = length;
    }
    // The length of the view that starts at `base`, removed; 0 when none.
    size_t Remove(const void* base)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_views.find(reinterpret_cast<std::uintptr_t>(base));
        if (it == m_views.end())
            return 0;
        const size_t length = it->second;
        m_views.erase(it);
        return length;
    }
    // The view that holds `address`: its base and length; false when none.
    bool Find(const void* address, std::uintptr_t& base, size_t& length)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto key = reinterpret_cast<std::uintptr_t>(address);
        auto it = m_views.upper_bound(key);
        if (it == m_views.begin())
            return false;
        --it;
        if (key >= it->first + it->second)
            return false;
        base = it->first;
        length = it->second;
        return true;
    }

private:
    std::mutex m_mutex;
    std::map<std::uintptr_t, size_t> m_views;
};

CViewTable& Views()
{
    static CViewTable table;
    return table;
}

}  // namespace

HANDLE CreateFileMappingW(HANDLE file, LPSECURITY_ATTRIBUTES /*security*/, DWORD protect, DWORD maximumSizeHigh,
                          DWORD maximumSizeLow, LPCWSTR name)
{
    if (name && *name) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    const DWORD pageProtect = protect & 0xFF;  // section flags above are accepted and ignored
    if (pageProtect != PAGE_READONLY && pageProtect != PAGE_READWRITE && pageProtect != PAGE_WRITECOPY) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::uint64_t size = (static_cast<std::uint64_t>(maximumSizeHigh) << 32) | maximumSizeLow;
    if (size > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }

    if (file == INVALID_HANDLE_VALUE) {
        if (size == 0) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        CUniqueFd memory(::memfd_create("coralink-mapping", MFD_CLOEXEC));
        if (!memory.IsValid() || ::ftruncate(memory.Get(), static_cast<off_t>(size)) != 0) {
            winx::SetLastErrorFromErrno(errno == ENOSPC || errno == EFBIG ? ENOMEM : errno);
            return nullptr;
        }
        SetLastError(ERROR_SUCCESS);
        return winx::CreateHandle(std::make_shared<CMappingObject>(std::move(memory), size, pageProtect));
    }

    auto object = FileFromHandle(file);
    if (!object)
        return nullptr;
    const bool needsWrite = pageProtect == PAGE_READWRITE;
    if (!object->CanRead() || (needsWrite && !object->CanWrite())) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    struct stat info {};
    if (::fstat(object->Fd(), &info) != 0) {
        winx::SetLastErrorFromErrno(errno);
        return nullptr;
    }
    if (!S_ISREG(info.st_mode)) {
        SetLastError(ERROR_BAD_FILE_TYPE);
        return nullptr;
    }
    const auto fileSize = static_cast<std::uint64_t>(info.st_size);
    if (size == 0) {
        if (fileSize == 0) {
            SetLastError(ERROR_FILE_INVALID);
            return nullptr;
        }
        size = fileSize;
    } else if (size > fileSize) {
        if (!needsWrite) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        if (::ftruncate(object->Fd(), static_cast<off_t>(size)) != 0) {
            winx::SetLastErrorFromErrno(errno == EFBIG ? ENOSPC : errno);
            return nullptr;
        }
    }
    SetLastError(ERROR_SUCCESS);
    return winx::CreateHandle(std::make_shared<CMappingObject>(std::move(object), size, pageProtect));
}

LPVOID MapViewOfFile(HANDLE fileMappingObject, DWORD desiredAccess, DWORD fileOffsetHigh, DWORD fileOffsetLow,
                     SIZE_T numberOfBytesToMap)
{
    const auto mapping = winx::GetHandleObjectAs<CMappingObject>(fileMappingObject);
    if (!mapping) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    const std::uint64_t offset = (static_cast<std::uint64_t>(fileOffsetHigh) << 32) | fileOffsetLow;
    if (offset % winx::kAllocationGranularity != 0) {
        SetLastError(ERROR_MAPPED_ALIGNMENT);
        return nullptr;
    }
    const bool copy = (desiredAccess & FILE_MAP_COPY) && desiredAccess != FILE_MAP_ALL_ACCESS;
    const bool write = copy || (desiredAccess & FILE_MAP_WRITE);
    if (!write && !(desiredAccess & FILE_MAP_READ)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const bool privateCopy = copy || (write && mapping->Protect() == PAGE_WRITECOPY);
    if (write && !privateCopy && mapping->Protect() != PAGE_READWRITE) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    if (offset >= mapping->Size() ||
        (numberOfBytesToMap != 0 && numberOfBytesToMap > mapping->Size() - offset)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    const size_t length = numberOfBytesToMap ? numberOfBytesToMap : static_cast<size_t>(mapping->Size() - offset);
    const int protection = write ? PROT_READ | PROT_WRITE : PROT_READ;
    void* view = ::mmap(nullptr, length, protection, privateCopy ? MAP_PRIVATE : MAP_SHARED, mapping->Fd(),
                        static_cast<off_t>(offset));
    if (view == MAP_FAILED) {
        winx::SetLastErrorFromErrno(errno);
        return nullptr;
    }
    Views().Add(view, length);
    return view;
}

BOOL UnmapViewOfFile(LPCVOID baseAddress)
{
    const size_t length = Views().Remove(baseAddress);
    if (length == 0)
        return Fail(ERROR_INVALID_ADDRESS);
    if (::munmap(const_cast<void*>(baseAddress), length) != 0)
        return FailWithErrno(errno);
    return TRUE;
}

BOOL FlushViewOfFile(LPCVOID baseAddress, SIZE_T numberOfBytesToFlush)
{
    std::uintptr_t base = 0;
    size_t length = 0;
    if (!Views().Find(baseAddress, base, length))
        return Fail(ERROR_INVALID_ADDRESS);
    const auto address = reinterpret_cast<std::uintptr_t>(baseAddress);
    const auto pageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const std::uintptr_t start = address - (address - base) % pageSize;
    const std::uintptr_t viewEnd = base + length;
    const std::uintptr_t end =
        numberOfBytesToFlush == 0 ? viewEnd : std::min<std::uintptr_t>(viewEnd, address + numberOfBytesToFlush);
    if (::msync(reinterpret_cast<void*>(start), end - start, MS_SYNC) != 0)
        return FailWithErrno(errno);
    return TRUE;
}

void GetSystemInfo(SYSTEM_INFO* systemInfo)
{
    if (!systemInfo)
        return;
    *systemInfo = SYSTEM_INFO{};
#if defined(__x86_64__)
    systemInfo->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_AMD64;
    systemInfo->dwProcessorType = 8664;
#elif defined(__aarch64__)
    systemInfo->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_ARM64;
#elif defined(__i386__)
    systemInfo->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_INTEL;
    systemInfo->dwProcessorType = 586;
#else
    systemInfo->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_UNKNOWN;
#endif
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    systemInfo->dwPageSize = pageSize > 0 ? static_cast<DWORD>(pageSize) : 4096;
    systemInfo->dwAllocationGranularity = winx::kAllocationGranularity;
    systemInfo->lpMinimumApplicationAddress = reinterpret_cast<void*>(std::uintptr_t{0x10000});
    systemInfo->lpMaximumApplicationAddress = reinterpret_cast<void*>(~std::uintptr_t{0} >> 17 << 16);
    const long processors = ::sysconf(_SC_NPROCESSORS_ONLN);
    systemInfo->dwNumberOfProcessors = processors > 0 ? static_cast<DWORD>(processors) : 1;
    const DWORD maskBits = std::min<DWORD>(systemInfo->dwNumberOfProcessors, sizeof(DWORD_PTR) * 8);
    systemInfo->dwActiveProcessorMask =
        maskBits >= sizeof(DWORD_PTR) * 8 ? ~DWORD_PTR{0} : (DWORD_PTR{1} << maskBits) - 1;
}
