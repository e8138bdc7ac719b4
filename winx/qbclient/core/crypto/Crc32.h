#pragma once
// The checksum of stored blobs: CRC-32 with the reflected IEEE 802.3
// polynomial 0xEDB88320 and initial value 0xFFFFFFFF, but without the final
// complement, so the result is the bitwise complement of the usual CRC-32
// (as zip and PNG compute it). Stored files depend on exactly this form.
// No bytes (or a null pointer) give 0xFFFFFFFF; "abc" gives 0xCADBBE3D.

#include "platform/Types.h"

#include <cstddef>

DWORD ComputeCrc32(const void* data, size_t length);
