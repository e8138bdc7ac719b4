#pragma once
// Bytes from the system's cryptographic random source, for keys and for
// values that must not be guessed.

#include "platform/Types.h"

#include <cstddef>

// Fills `count` bytes; false when the source failed (the bytes are then
// unspecified and must not be used).
[[nodiscard]] bool GenerateRandomBytes(BYTE* bytes, std::size_t count);
