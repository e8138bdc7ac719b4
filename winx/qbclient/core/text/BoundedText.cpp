#include "qbclient/core/text/BoundedText.h"

#include "platform/String.h"

#include <cstdarg>
#include <cstdint>

int FormatIntoBuffer(char16_t* buffer, std::size_t size, const char16_t* format, ...)
{
    if (!buffer || size == 0)
        return -1;
    va_list args;
    va_start(args, format);
    const int written = winx::FormatWideInto(buffer, size, format, args);
    va_end(args);
    // A text that fills the buffer exactly has no room for its terminator.
    if (written < 0 || static_cast<std::size_t>(written) >= size) {
        buffer[size - 1] = 0;
        return -1;
    }
    return written;
}

namespace {

template <class C>
bool IsScanSpace(C ch)
{
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r';
}

template <class C>
int DigitValue(C ch, unsigned base)
{
    int value = -1;
    if (ch >= '0' && ch <= '9')
        value = ch - '0';
    else if (ch >= 'a' && ch <= 'f')
        value = ch - 'a' + 10;
    else if (ch >= 'A' && ch <= 'F')
        value = ch - 'A' + 10;
    return value >= 0 && static_cast<unsigned>(value) < base ? value : -1;
}

// Reads one number of at most `width` units (0: no limit) from text[pos, end).
// Gives false when no digit is there.
template <class C>
bool ScanNumber(const C* text, std::size_t& pos, std::size_t end, std::size_t width, unsigned base,
                bool& negative, std::uint64_t& magnitude)
{
    const std::size_t stop = width == 0 || end - pos < width ? end : pos + width;
    std::size_t at = pos;
    negative = false;
    if (at < stop && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    if (base == 16 && stop - at >= 3 && text[at] == '0' && (text[at + 1] == 'x' || text[at + 1] == 'X') &&
        DigitValue(text[at + 2], base) >= 0)
        at += 2;
    constexpr std::uint64_t kCap = std::uint64_t{1} << 33;  // far beyond 32 bits: saturation is decided later
    magnitude = 0;
    const std::size_t firstDigit = at;
    for (int digit; at < stop && (digit = DigitValue(text[at], base)) >= 0; ++at)
        magnitude = magnitude >= kCap ? kCap : magnitude * base + static_cast<unsigned>(digit);
    if (at == firstDigit)
        return false;
    pos = at;
    return true;
}

template <class C>
int ScanTextV(const C* text, std::size_t limit, const C* format, va_list args)
{
    if (!text || !format)
        return 0;
    std::size_t end = 0;
    while (end < limit && text[end])
        ++end;

    std::size_t pos = 0;
    int fields = 0;
    for (const C* f = format; *f;) {
        if (IsScanSpace(*f)) {
            while (IsScanSpace(*f))
                ++f;
            while (pos < end && IsScanSpace(text[pos]))
                ++pos;
            continue;
        }
        if (*f != '%' || f[1] == '%') {
            if (*f == '%') {
                ++f;
                while (pos < end && IsScanSpace(text[pos]))
                    ++pos;
            }
            if (pos >= end || text[pos] != *f)
                return fields;
            ++pos;
            ++f;
            continue;
        }
        ++f;
        std::size_t width = 0;
        while (*f >= '0' && *f <= '9')
            width = width * 10 + static_cast<std::size_t>(*f++ - '0');
        const C conversion = *f;
        if (!conversion)
            return fields;
        ++f;
        if (conversion == 'n') {
            *va_arg(args, int*) = static_cast<int>(pos);
            continue;
        }
        if (conversion != 'u' && conversion != 'd' && conversion != 'x' && conversion != 'X')
            return fields;
        while (pos < end && IsScanSpace(text[pos]))
            ++pos;
        bool negative = false;
        std::uint64_t magnitude = 0;
        if (!ScanNumber(text, pos, end, width, conversion == 'x' || conversion == 'X' ? 16 : 10, negative, magnitude))
            return fields;
        if (conversion == 'd') {
            const std::int64_t limitValue = negative ? std::int64_t{1} << 31 : (std::int64_t{1} << 31) - 1;
            const std::int64_t value = static_cast<std::int64_t>(magnitude > static_cast<std::uint64_t>(limitValue)
                                                                     ? limitValue
                                                                     : magnitude);
            *va_arg(args, int*) = static_cast<int>(negative ? -value : value);
        } else {
            const std::uint64_t value = magnitude > 0xFFFFFFFFu ? 0xFFFFFFFFu : magnitude;
            // As strtoul: a minus sign negates in unsigned arithmetic.
            *va_arg(args, unsigned*) = static_cast<unsigned>(negative ? 0u - value : value);
        }
        ++fields;
    }
    return fields;
}

}  // namespace

int ScanText(const char16_t* text, std::size_t limit, const char16_t* format, ...)
{
    va_list args;
    va_start(args, format);
    const int fields = ScanTextV(text, limit, format, args);
    va_end(args);
    return fields;
}

int ScanText(const char* text, std::size_t limit, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int fields = ScanTextV(text, limit, format, args);
    va_end(args);
    return fields;
}
