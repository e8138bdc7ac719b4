#pragma once
// ITP4: the text form of the integer lists of ink documents (the X, Y and P
// point lists of strokes, and the coordinates of recognition answers).
//
// Each value is written as one character standing for its difference from
// the previous value when that difference is within ±36, otherwise as an
// absolute item "@hex:" or "@-hex:" (lower-case hexadecimal of the
// magnitude). The first value of a list is always absolute. Differences and
// magnitudes are computed in 64 bits, so every 32-bit value, INT32_MIN
// included, round-trips.
//
// Header-only and free of the rest of the library: the shape library, which
// has no other part of ours, writes its coordinates with it too.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace kx::ink::itp4 {

// Position p stands for the difference p - 36.
inline constexpr std::string_view kAlphabet =
    "9876543210ZYXWVUTSRQPONMLKJIHGFEDCBA-abcdefghijklmnopqrstuvwxyz()[]{}*+^~";
inline constexpr int kZeroPosition = 36;
static_assert(kAlphabet.size() == 73);

// Appends "@hex:" or "@-hex:" for the value.
inline void appendAbsolute(std::string& out, int64_t value)
{
    out += '@';
    uint64_t magnitude = value < 0 ? uint64_t(0) - uint64_t(value) : uint64_t(value);
    if (value < 0)
        out += '-';
    char digits[16];
    int count = 0;
    do {
        digits[count++] = "0123456789abcdef"[magnitude & 0xF];
        magnitude >>= 4;
    } while (magnitude);
    while (count)
        out += digits[--count];
    out += ':';
}

// Appends the items of a list of values.
template <class Value>
void appendList(std::string& out, const Value* values, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        const int64_t value = int64_t(values[i]);
        const int64_t difference = i == 0 ? 0 : value - int64_t(values[i - 1]);
        if (i > 0 && difference >= -36 && difference <= 36)
            out += kAlphabet[size_t(difference + kZeroPosition)];
        else
            appendAbsolute(out, value);
    }
}

// Where in the alphabet a character stands, or -1.
constexpr int positionOf(char ch)
{
    const size_t at = kAlphabet.find(ch);
    return at == std::string_view::npos ? -1 : int(at);
}

// Decodes the item at `at` given the previous value (0 before a list's first
// item). On success moves `at` past the item and sets `value`; false for a
// malformed item, which is never read past the end of the text: an "@"
// without ":", a sign or digit that is no hexadecimal, a magnitude outside
// 32 bits, or a character outside the alphabet.
inline bool decodeItem(std::string_view text, size_t& at, int64_t previous, int64_t& value)
{
    if (at >= text.size())
        return false;
    if (text[at] != '@') {
        const int position = positionOf(text[at]);
        if (position < 0)
            return false;
        value = previous + (position - kZeroPosition);
        ++at;
        return true;
    }
    const size_t colon = text.find(':', at + 1);
    if (colon == std::string_view::npos)
        return false;
    size_t digit = at + 1;
    bool negative = false;
    if (digit < colon && (text[digit] == '-' || text[digit] == '+'))
        negative = text[digit++] == '-';
    if (digit == colon)
        return false;
    uint64_t magnitude = 0;
    for (; digit < colon; ++digit) {
        const char ch = text[digit];
        int nibble;
        if (ch >= '0' && ch <= '9')
            nibble = ch - '0';
        else if (ch >= 'a' && ch <= 'f')
            nibble = ch - 'a' + 10;
        else if (ch >= 'A' && ch <= 'F')
            nibble = ch - 'A' + 10;
        else
            return false;
        magnitude = magnitude * 16 + uint64_t(nibble);
        if (magnitude > uint64_t(1) << 32)
            return false;
    }
    const int64_t result = negative ? -int64_t(magnitude) : int64_t(magnitude);
    if (result < std::numeric_limits<int32_t>::min() || result > std::numeric_limits<int32_t>::max())
        return false;
    value = result;
    at = colon + 1;
    return true;
}

}  // namespace kx::ink::itp4
