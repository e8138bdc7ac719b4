#pragma once
// Formatting into and scanning from bounded character buffers, with the
// C runtime's printf/scanf conventions but never writing or reading past the
// given size.

#include <cstddef>

// Formats (wide printf conventions of platform/String.h) into `buffer`, which
// holds `size` units including the terminator. Returns the units written
// without the terminator, or -1 when the text and its terminator do not fit
// (never any other negative count).
int FormatIntoBuffer(char16_t* buffer, std::size_t size, const char16_t* format, ...);

// Scans at most the first `limit` units of `text` (less when a NUL comes
// first) like the C runtime's scanf family and returns the number of fields
// converted (0 when the first one already fails; %n is not counted).
// Conversions: %u (unsigned*), %d (int*), %x and %X (unsigned*), each with an
// optional maximum width, and %n (int*: units consumed so far). As in scanf,
// the numeric conversions skip leading white space and take an optional sign,
// hexadecimal ones an optional 0x; white space in the format matches any run
// of white space; every other character must match itself. Values beyond 32
// bits saturate.
int ScanText(const char16_t* text, std::size_t limit, const char16_t* format, ...);
int ScanText(const char* text, std::size_t limit, const char* format, ...);
