#pragma once
// Memory-mapped files: a file mapped whole (or from an offset) into memory,
// and the two primitives under it, a mapping handle and one mapped view.

#include "qbclient/core/files/File.h"

#include "platform/Handle.h"

// One file-mapping handle; closed when the holder goes.
class CFileMappingHandle {
public:
    CFileMappingHandle() = default;
    ~CFileMappingHandle() { Close(); }
    CFileMappingHandle(const CFileMappingHandle&) = delete;
    CFileMappingHandle& operator=(const CFileMappingHandle&) = delete;

    // Closes a previous mapping first (the handle is forgotten only when that
    // close succeeds), then maps the file at its current size.
    bool Create(HANDLE file, DWORD pageProtection, const char16_t* name = nullptr);
    // True when there is nothing to close; false when closing fails (the
    // handle is kept).
    bool Close();

    HANDLE Get() const { return m_handle; }

private:
    HANDLE m_handle = nullptr;
};

// One mapped view; unmapped when the holder goes. All fields are zero while
// nothing is mapped.
class CFileMappingView {
public:
    CFileMappingView() = default;
    ~CFileMappingView() { Unmap(); }
    CFileMappingView(const CFileMappingView&) = delete;
    CFileMappingView& operator=(const CFileMappingView&) = delete;

    // Unmaps a present view, then maps `length` bytes (0: to the end) at the
    // offset, which must be a multiple of the allocation granularity.
    bool Map(HANDLE mapping, DWORD desiredAccess, DWORD offsetLow, DWORD offsetHigh, SIZE_T length);
    // True when nothing is mapped; false when unmapping fails.
    bool Unmap();

    void* GetAddress() const { return m_address; }
    SIZE_T GetLength() const { return m_length; }
    DWORD GetOffsetLow() const { return m_offsetLow; }
    DWORD GetOffsetHigh() const { return m_offsetHigh; }

private:
    DWORD m_offsetLow = 0;
    DWORD m_offsetHigh = 0;
    void* m_address = nullptr;
    SIZE_T m_length = 0;
};

// A file opened and mapped in one step. For writing, set the data size
// first: the file is cut or extended to it. For reading, the data size
// becomes the file's size.
class CMappedFile : public CFile {
public:
    CMappedFile() = default;
    ~CMappedFile() override;

    // Unmaps, closes, opens the file, sizes it (writing with a data size) or
    // reads its size (an empty file fails with ERROR_INVALID_DATA), maps it
    // whole and maps the view. Success clears the recorded error.
    [[nodiscard]] bool Open(const char16_t* path, DWORD access, DWORD shareMode, DWORD creationDisposition,
              DWORD flagsAndAttributes = FILE_ATTRIBUTE_NORMAL);
    // Unmaps the view, closes the mapping and the file.
    void Close();

    BYTE* GetData() const { return static_cast<BYTE*>(m_view); }
    DWORD GetDataSize() const { return m_dataSize; }
    void SetDataSize(DWORD size) { m_dataSize = size; }
    DWORD GetMapAccess() const { return m_mapAccess; }
    // Where the view starts; a multiple of the allocation granularity.
    void SetViewOffset(DWORD offset) { m_viewOffset = offset; }
    // Bytes to map (0: to the end of the file), raised to the next multiple
    // of the allocation granularity.
    void SetViewLength(DWORD length);
    DWORD GetViewLength() const { return m_viewLength; }

private:
    void Unmap();

    winx::CHandle m_mapping;
    void* m_view = nullptr;
    DWORD m_dataSize = 0;
    DWORD m_mapAccess = FILE_MAP_READ;
    DWORD m_viewOffset = 0;
    DWORD m_viewLength = 0;
};
