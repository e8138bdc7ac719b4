#pragma once
// One named entry in a zip archive held in memory: written with deflate at
// the default level (no password, dated with the local time of writing),
// and read back with its size capped, since the archive comes from a file
// that anyone able to write it may have changed.

#include <cstddef>
#include <string>

// Replaces `archive` with an archive holding only `entryName` = `content`.
bool WriteSingleEntryZip(const std::string& entryName, const std::string& content, std::string& archive);

// The content of `entryName` in the archive; false when the bytes are no
// zip archive, the entry is missing or damaged, or it unpacks to more than
// `maxBytes`.
bool ReadZipEntry(const void* archive, std::size_t size, const std::string& entryName, std::size_t maxBytes,
                  std::string& content);
