#include "qbclient/core/crypto/ArcRandom.h"

#include <cstdint>

DWORD ArcRandom::Uniform(DWORD low, DWORD high)
{
    const DWORD span = high - low;
    const int bytes = span < 255 ? 1 : span <= 65534 ? 2 : 4;
    std::uint64_t k = 0;
    for (int n = 0; n < bytes; ++n)
        k = k << 8 | m_stream.NextByte();
    const std::uint64_t count = std::uint64_t{span} + 1;
    return low + static_cast<DWORD>(k * count >> (8 * bytes));
}
