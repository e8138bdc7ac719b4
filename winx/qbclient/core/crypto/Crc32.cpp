#include "qbclient/core/crypto/Crc32.h"

#include <zlib.h>

DWORD ComputeCrc32(const void* data, size_t length)
{
    if (!data || length == 0)
        return 0xFFFFFFFF;
    return ~static_cast<DWORD>(crc32_z(0, static_cast<const Bytef*>(data), length));
}
