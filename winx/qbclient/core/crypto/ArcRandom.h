#pragma once
// ArcRandom: numbers drawn evenly from a range off an ARC4 keystream, for
// values that must differ between calls but need not be secret (clipboard
// ownership tokens, the jitter of service polling, update rollout buckets).
//
// Ownership: a plain value; its owner keys it once.
// Threads: not synchronised; an owner shared between threads draws under its
// own lock.

#include "qbclient/core/crypto/Arc4.h"

#include "platform/Types.h"

#include <cstddef>

class ArcRandom {
public:
    // The ARC4 key schedule over `key` (at least one byte).
    ArcRandom(const BYTE* key, std::size_t length) : m_stream(key, length) {}

    // low + floor(k / 2^(8n) * (high - low + 1)), where k is the next n
    // keystream bytes, the first in the highest bits, and n is 1 when
    // high - low is below 255, 2 when it is at most 65534, else 4. `high`
    // must not be below `low`.
    DWORD Uniform(DWORD low, DWORD high);

private:
    CArc4 m_stream;
};
