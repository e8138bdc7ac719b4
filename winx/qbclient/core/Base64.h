#pragma once
// Base64 encoding (standard alphabet, with padding, no line breaks).

#include "platform/Types.h"

class CBuffer;

// Length of Base64Encode's input when it is NUL-terminated.
inline constexpr UINT kBase64NulTerminated = 0xFFFFFFFF;

// Appends the Base64 text of the bytes to `buffer` (no terminator) and
// returns the characters appended; 0 for empty input or when the buffer
// cannot grow (it is unchanged then).
UINT Base64Encode(const void* bytes, UINT length, CBuffer& buffer);
