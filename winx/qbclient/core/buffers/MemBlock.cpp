#include "qbclient/core/buffers/MemBlock.h"

#include "qbclient/core/crypto/Md5.h"

#include "platform/Error.h"
#include "platform/Handle.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

constexpr DWORD kFileChunk = 64 * 1024;

// The folder part of a path ("." for a bare name).
CString FolderOf(const CString& path)
{
    int slash = std::max(path.ReverseFind(u'/'), path.ReverseFind(u'\\'));
    if (slash < 0)
        return CString(u".");
    return slash == 0 ? CString(u"/") : path.Left(slash);
}

}  // namespace

CMemBlock::CMemBlock(const CString& name) : m_name(name) {}

CMemBlock::~CMemBlock()
{
    Close();
}

ULONGLONG CMemBlock::ViewSize()
{
    static const ULONGLONG size = [] {
        SYSTEM_INFO info{};
        GetSystemInfo(&info);
        return ULONGLONG{64} * info.dwAllocationGranularity;
    }();
    return size;
}

bool CMemBlock::Create(ULONGLONG size, bool readOnly)
{
    Close();
    m_mapping.Reset(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, readOnly ? PAGE_READONLY : PAGE_READWRITE,
                                       static_cast<DWORD>(size >> 32), static_cast<DWORD>(size),
                                       m_name.IsEmpty() ? nullptr : m_name.GetString()));
    if (!m_mapping.IsValid())
        return false;
    m_size = size;
    m_readOnly = readOnly;
    return true;
}

void CMemBlock::Close()
{
    if (!m_mapping.IsValid())
        return;
    Unmap();
    m_mapping.Reset();
    m_size = 0;
    m_readOnly = false;
}

void CMemBlock::Unmap()
{
    if (m_view.address)
        UnmapViewOfFile(m_view.address);
    m_view = View();
}

bool CMemBlock::MapViewAt(ULONGLONG offset)
{
    if (!m_mapping.IsValid() || offset >= m_size)
        return false;
    const ULONGLONG viewSize = ViewSize();
    const ULONGLONG start = offset - offset % viewSize;
    const auto length = static_cast<std::size_t>(std::min(viewSize, m_size - start));
    if (m_view.address && m_view.offset == start && m_view.length == length)
        return true;
    Unmap();
    void* address = MapViewOfFile(m_mapping.Get(), m_readOnly ? FILE_MAP_READ : FILE_MAP_WRITE,
                                  static_cast<DWORD>(start >> 32), static_cast<DWORD>(start), length);
    if (!address)
        return false;
    m_view.offset = start;
    m_view.address = static_cast<BYTE*>(address);
    m_view.length = length;
    return true;
}

bool CMemBlock::Transfer(BYTE* bytes, std::size_t count, ULONGLONG offset, bool toBlock)
{
    while (count > 0) {
        if (offset >= m_size || !MapViewAt(offset))
            return false;
        const auto within = static_cast<std::size_t>(offset - m_view.offset);
        const std::size_t chunk = std::min(count, m_view.length - within);
        if (toBlock)
            std::memcpy(m_view.address + within, bytes, chunk);
        else
            std::memcpy(bytes, m_view.address + within, chunk);
        bytes += chunk;
        count -= chunk;
        offset += chunk;
    }
    return true;
}

bool CMemBlock::Read(void* destination, std::size_t count, ULONGLONG offset)
{
    if (count == 0)
        return true;
    return destination && Transfer(static_cast<BYTE*>(destination), count, offset, false);
}

bool CMemBlock::Write(const void* source, std::size_t count, ULONGLONG offset)
{
    if (count == 0)
        return true;
    if (!source || m_readOnly) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    return Transfer(const_cast<BYTE*>(static_cast<const BYTE*>(source)), count, offset, true);
}

bool CMemBlock::ComputeMd5(CMd5& md5)
{
    md5.Init();
    for (ULONGLONG start = 0; start < m_size; start += ViewSize()) {
        if (!MapViewAt(start))
            return false;
        md5.Update(m_view.address, m_view.length);
    }
    md5.Final();
    return true;
}

bool CMemBlock::LoadFromFile(const CString& path)
{
    winx::CHandle file(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                 nullptr));
    if (!file.IsValid())
        return false;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.Get(), &size) || size.QuadPart < 0)
        return false;
    if (!Create(static_cast<ULONGLONG>(size.QuadPart), false))
        return false;

    BYTE chunk[kFileChunk];
    for (ULONGLONG offset = 0; offset < m_size;) {
        const auto wanted = static_cast<DWORD>(std::min<ULONGLONG>(kFileChunk, m_size - offset));
        DWORD read = 0;
        // A file that shrank since its size was read ends the load as a failure.
        if (!ReadFile(file.Get(), chunk, wanted, &read, nullptr) || read == 0 || !Write(chunk, read, offset)) {
            Close();
            return false;
        }
        offset += read;
    }
    return true;
}

bool CMemBlock::SaveToFile(const CString& path, DWORD attributes)
{
    char16_t temporary[MAX_PATH + 1] = {};
    if (GetTempFileNameW(FolderOf(path), u"mbk", 0, temporary) == 0)
        return false;
    winx::CHandle file(CreateFileW(temporary, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, attributes, nullptr));
    bool ok = file.IsValid();
    for (ULONGLONG offset = 0; ok && offset < m_size;) {
        ok = MapViewAt(offset);
        if (!ok)
            break;
        const auto within = static_cast<std::size_t>(offset - m_view.offset);
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(m_view.length - within, 1u << 30));
        DWORD written = 0;
        ok = WriteFile(file.Get(), m_view.address + within, chunk, &written, nullptr) && written == chunk;
        offset += chunk;
    }
    ok = ok && FlushFileBuffers(file.Get());
    file.Reset();
    if (ok && MoveFileExW(temporary, path, MOVEFILE_REPLACE_EXISTING))
        return true;
    {
        winx::CLastErrorKeeper keep;  // the caller wants the write's error, not the clean-up's
        DeleteFileW(temporary);
    }
    return false;
}
