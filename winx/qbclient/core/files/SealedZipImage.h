#pragma once
// The sealed form in which small per-user files keep one JSON text (the
// account context, the session records): a 4-byte little-endian length N,
// a zip archive of N bytes holding one named entry, zero bytes up to the
// next multiple of 8, and the whole image enciphered with RC2 in ECB mode
// under a 16-byte key with 1024 effective key bits.
//
// RC2 and ECB are kept because earlier versions wrote these files so; the
// format hides nothing from anyone who can read the key.

#include "platform/Types.h"

#include <array>
#include <cstddef>
#include <string>

using SealedZipKey = std::array<BYTE, 16>;

// Why a sealed image could not be opened.
enum class SealedZipError {
    None,
    BadKey,        // the key table could not be made
    Corrupt,       // shorter than a block, not whole blocks, or N too large
    NotAnArchive,  // the N bytes are no zip archive
    BadEntry,      // the entry is missing, damaged or unpacks too large
};

// `image` becomes the sealed image of `content` under `entryName`; false
// when the archive could not be made or is too large for its length field.
bool SealZipImage(const SealedZipKey& key, const std::string& entryName, const std::string& content,
                  std::string& image);

// Deciphers `image` in place and unpacks the entry (at most `maxBytes`).
SealedZipError OpenZipImage(const SealedZipKey& key, std::string& image, const std::string& entryName,
                            std::size_t maxBytes, std::string& content);
