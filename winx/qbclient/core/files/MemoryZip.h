#pragma once
// Zip archives held in memory.
//
// CZipMemoryStream is minizip's file over bytes in memory: a borrowed,
// read-only view of an archive that came from elsewhere, or bytes of its
// own that a writer fills. Over it, one named entry can be written (deflate
// at the default level, no password, dated with the local time of writing)
// and read back with its size capped, since an archive read from a file may
// have been changed by anyone able to write that file.
//
// Threads: a stream is used by one thread.

#include "platform/Types.h"

#include <cstddef>
#include <string>

struct zlib_filefunc64_def_s;

class CZipMemoryStream {
public:
    // Empty and writable.
    CZipMemoryStream() = default;
    CZipMemoryStream(const CZipMemoryStream&) = delete;
    CZipMemoryStream& operator=(const CZipMemoryStream&) = delete;

    // Reads `bytes` (borrowed; they outlive the stream's use); writes fail.
    void View(const BYTE* bytes, std::size_t size);
    // minizip's file functions over this stream.
    void FillFunctions(zlib_filefunc64_def_s& functions);
    // The bytes written so far; the stream is empty afterwards.
    std::string TakeWritten();

    // The file operations (minizip's callbacks call these).
    std::size_t Read(void* buffer, std::size_t size);
    std::size_t Write(const void* buffer, std::size_t size);
    std::size_t Tell() const { return m_position; }
    // False for a position outside the bytes.
    bool Seek(std::size_t base, unsigned long long offset);
    std::size_t Size() const { return m_size; }
    void Rewind() { m_position = 0; }

private:
    std::string m_written;
    const BYTE* m_view = nullptr;
    std::size_t m_size = 0;
    std::size_t m_position = 0;
    bool m_writable = true;
};

// Replaces `archive` with an archive holding only `entryName` = `content`.
bool WriteSingleEntryZip(const std::string& entryName, const std::string& content, std::string& archive);

// Why ReadZipEntry failed.
enum class ZipReadError { None, NotAnArchive, BadEntry };

// The content of `entryName` in the archive; false when the bytes are no
// zip archive, the entry is missing or damaged, or it unpacks to more than
// `maxBytes` (counted as it inflates, whatever its header claims). `error`,
// when given, tells the first two cases apart.
bool ReadZipEntry(const void* archive, std::size_t size, const std::string& entryName, std::size_t maxBytes,
                  std::string& content, ZipReadError* error = nullptr);
