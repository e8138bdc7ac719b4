#pragma once
// CZipReader: a zip archive held in memory, unpacked below a folder.
//
// The archive comes from outside, so unpacking refuses the whole archive
// rather than write anything it should not: an entry whose name is
// absolute, holds a backslash, a drive colon or a ".." component, an entry
// that is a symbolic link, more than kMaxEntries entries, or more than
// kMaxTotalBytes bytes unpacked (counted as they are inflated, whatever the
// entry headers claim). Files are created new and never through a link.
//
// Ownership: the bytes are borrowed and outlive the reader.
// Threads: one thread uses a reader.

#include "qbclient/core/files/MemoryZip.h"

#include "platform/String.h"
#include "platform/Types.h"

#include <cstddef>

class CZipReader {
public:
    static constexpr unsigned long kMaxEntries = 20000;
    static constexpr unsigned long long kMaxTotalBytes = 512ull * 1024 * 1024;

    CZipReader() = default;
    ~CZipReader();
    CZipReader(const CZipReader&) = delete;
    CZipReader& operator=(const CZipReader&) = delete;

    // False when the bytes are not a zip archive.
    [[nodiscard]] bool OpenFromMemory(const BYTE* bytes, std::size_t size);
    // Unpacks every entry below `folder` (no password). False at the first
    // entry that is refused or cannot be written; what was written stays.
    [[nodiscard]] bool ExtractAll(const CString& folder, const char* password = nullptr);
    void Close();

    // The name is one a zip entry may safely have below a folder.
    static bool IsSafeEntryName(const std::string& name);

private:
    [[nodiscard]] bool ExtractCurrent(const CString& folder, unsigned long long& total);

    CZipMemoryStream m_memory;
    void* m_zip = nullptr;
};
