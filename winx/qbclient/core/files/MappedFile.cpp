#include "qbclient/core/files/MappedFile.h"

#include "platform/Error.h"
#include "qbclient/core/files/Paths.h"

// ---- CFileMappingHandle -------------------------------------------------

bool CFileMappingHandle::Create(HANDLE file, DWORD pageProtection, const char16_t* name)
{
    Close();
    HANDLE mapping = CreateFileMappingW(file, nullptr, pageProtection, 0, 0, name);
    if (!mapping)
        return false;
    m_handle = mapping;
    return true;
}

bool CFileMappingHandle::Close()
{
    if (!m_handle)
        return true;
    if (!CloseHandle(m_handle))
        return false;
    m_handle = nullptr;
    return true;
}

// ---- CFileMappingView ---------------------------------------------------

bool CFileMappingView::Map(HANDLE mapping, DWORD desiredAccess, DWORD offsetLow, DWORD offsetHigh, SIZE_T length)
{
    if (!Unmap())
        return false;
    void* address = MapViewOfFile(mapping, desiredAccess, offsetHigh, offsetLow, length);
    if (!address)
        return false;
    m_address = address;
    m_length = length;
    m_offsetLow = offsetLow;
    m_offsetHigh = offsetHigh;
    return true;
}

bool CFileMappingView::Unmap()
{
    if (!m_address)
        return true;
    if (!UnmapViewOfFile(m_address))
        return false;
    m_address = nullptr;
    m_length = 0;
    m_offsetLow = 0;
    m_offsetHigh = 0;
    return true;
}

// ---- CMappedFile --------------------------------------------------------

CMappedFile::~CMappedFile()
{
    Close();
}

void CMappedFile::Unmap()
{
    if (m_view) {
        UnmapViewOfFile(m_view);
        m_view = nullptr;
        m_dataSize = 0;
    }
    m_mapping.Reset();
}

void CMappedFile::Close()
{
    Unmap();
    CFile::Close();
}

void CMappedFile::SetViewLength(DWORD length)
{
    const DWORD granularity = GetAllocationGranularity();
    const ULONGLONG rounded = (static_cast<ULONGLONG>(length) + granularity - 1) / granularity * granularity;
    m_viewLength = rounded > 0xFFFFFFFFull ? length : static_cast<DWORD>(rounded);
}

bool CMappedFile::Open(const char16_t* path, DWORD access, DWORD shareMode, DWORD creationDisposition,
                       DWORD flagsAndAttributes)
{
    // Unmapping a present view forgets its data size; a size set on a file
    // without a view survives and sizes the file opened for writing.
    Close();
    if (!CFile::Open(path, access, shareMode, creationDisposition, flagsAndAttributes))
        return false;

    const bool writing = (access & GENERIC_WRITE) != 0;
    if (writing && m_dataSize != 0) {
        if (!SetLength(m_dataSize))
            return false;
    } else {
        const DWORD size = GetSize();
        if (size == INVALID_FILE_SIZE)
            return false;
        m_dataSize = size;
        if (m_dataSize == 0) {
            SetError(ERROR_INVALID_DATA);
            return false;
        }
    }

    m_mapping.Reset(CreateFileMappingW(GetHandle(), nullptr, writing ? PAGE_READWRITE : PAGE_READONLY, 0, 0, nullptr));
    if (!m_mapping.IsValid()) {
        SetLastSystemError();
        return false;
    }
    m_mapAccess = writing ? FILE_MAP_WRITE : FILE_MAP_READ;
    m_view = MapViewOfFile(m_mapping.Get(), m_mapAccess, 0, m_viewOffset, m_viewLength);
    if (!m_view) {
        SetLastSystemError();
        return false;
    }
    SetError(0);
    return true;
}
