#pragma once
// CMemBlock: a block of memory backed by the system's paging store rather
// than the process's heap, of any 64-bit size, read and written through one
// sliding view. It holds large downloads, images and cache data without
// keeping all of them in the address space at once, and can be loaded from
// and saved to a file and hashed with MD5.
//
// Views start at multiples of the view size (64 allocation-granularity
// units, 4 MiB); at most one is mapped at a time and it moves as offsets
// require. A block of size 0 cannot be made, so loading an empty file fails.
// Writing to a read-only block fails instead of faulting. Saving goes to a
// new file beside the target that replaces it only once every byte is
// written, so a failed save leaves the old file as it was.
//
// Named blocks (shared between processes) are not available here: a block
// with a name fails to be created.
//
// Not synchronised: one thread uses a block at a time.

#include "platform/File.h"
#include "platform/Handle.h"
#include "platform/String.h"
#include "platform/Types.h"

#include <cstddef>

class CMd5;

class CMemBlock {
public:
    explicit CMemBlock(const CString& name = CString());
    ~CMemBlock();
    CMemBlock(const CMemBlock&) = delete;
    CMemBlock& operator=(const CMemBlock&) = delete;

    // The size of every view but the last.
    static ULONGLONG ViewSize();

    // Closes a present mapping, then makes one of `size` bytes (zeros).
    bool Create(ULONGLONG size, bool readOnly);
    // Unmaps the view and releases the memory; size 0 afterwards.
    void Close();

    // Maps the window that holds `offset` (false when the offset is not
    // below the size or the window cannot be mapped).
    bool MapViewAt(ULONGLONG offset);

    // Copy `count` bytes at `offset` window by window. False as soon as the
    // end of the block is reached with bytes still to copy (the bytes copied
    // so far stay copied) or a window cannot be mapped; 0 bytes is true.
    bool Read(void* destination, std::size_t count, ULONGLONG offset);
    bool Write(const void* source, std::size_t count, ULONGLONG offset);

    // The MD5 digest of all bytes (of no bytes for an empty block).
    bool ComputeMd5(CMd5& md5);

    // Makes a read-write block of the file's size holding its bytes. False
    // (and no block) when the file cannot be read whole or is empty.
    bool LoadFromFile(const CString& path);
    // Writes all bytes to the file (created or replaced, with the given
    // attributes); an empty block gives an empty file.
    bool SaveToFile(const CString& path, DWORD attributes = FILE_ATTRIBUTE_NORMAL);

    ULONGLONG GetSize() const { return m_size; }
    bool IsReadOnly() const { return m_readOnly; }
    const CString& GetName() const { return m_name; }

private:
    struct View {
        ULONGLONG offset = 0;
        BYTE* address = nullptr;
        std::size_t length = 0;
    };

    void Unmap();
    // Copies between `bytes` and the block, window by window.
    bool Transfer(BYTE* bytes, std::size_t count, ULONGLONG offset, bool toBlock);

    winx::CHandle m_mapping;
    ULONGLONG m_size = 0;
    bool m_readOnly = false;
    View m_view;
    CString m_name;
};
