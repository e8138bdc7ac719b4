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

// Decodes standard Base64 text (length a multiple of 4, "=" padding only at
// the end) into `out` and returns the number of bytes written. `length` -1
// means the text is NUL-terminated. 0 for empty text, a character outside
// the alphabet, misplaced padding, a length that is not a multiple of 4, or
// a result that would not fit in `capacity` (nothing usable is written then).
UINT Base64Decode(const char* text, int length, BYTE* out, UINT capacity);

// How strictly Base64Decode reads its text.
enum class Base64Mode {
    Strict,
    // As some device files carry Base64: characters outside the alphabet
    // (line breaks, blanks) are skipped, and the first "=" ends the data.
    Lenient,
};
UINT Base64Decode(const char* text, int length, BYTE* out, UINT capacity, Base64Mode mode);

// The same for UTF-16 text, as data URLs and attachment bodies carry it.
// Base64 is ASCII: a unit above 0x7F is refused (0) like any other character
// outside the alphabet, never read as its low byte.
UINT Base64Decode(const char16_t* text, int length, BYTE* out, UINT capacity);
