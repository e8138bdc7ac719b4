#pragma once
// CArc4: the ARC4 keystream, the random source of referral identifiers and
// of ArcRandom (values that need to differ between calls, not to be secret).

#include "platform/Types.h"

#include <array>
#include <cstddef>

class CArc4 {
public:
    // The standard key schedule over `key` (at least one byte).
    CArc4(const BYTE* key, std::size_t length);

    BYTE NextByte();
    // Four keystream bytes, the first in the highest bits.
    DWORD NextDword();

private:
    std::array<BYTE, 256> m_state{};
    BYTE m_i = 0;
    BYTE m_j = 0;
};
