// The printf engine behind CString::Format, FormatWide and FormatNarrow.
//
// One engine serves wide (UTF-16) and narrow (UTF-8) formats; the unit type
// of the format is also the unit type of the output. Numbers are produced
// with std::to_chars, which never looks at the process locale, so a decimal
// point is always ".", whatever locale the user interface has set.
#include "platform/String.h"

#include "platform/Unicode.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <limits>
#include <string_view>
#include <type_traits>

namespace winx {

namespace {

// Widths and precisions above this make the directive invalid (it is copied
// as text): a format from outside must not make us build gigabytes of padding.
// The precision of a string is exempt: it only bounds how much is read.
constexpr int kMaxField = 1 << 20;

enum class SizePrefix { None, Char, Short, Long, LongLong, Pointer, Int32 };

struct Directive {
    bool left = false;
    bool plus = false;
    bool space = false;
    bool alternate = false;
    bool zero = false;
    int width = 0;
    int precision = -1;  // -1: none given
    SizePrefix size = SizePrefix::None;
};

bool IsUpperConversion(char conversion)
{
    return conversion == 'X' || conversion == 'E' || conversion == 'F' || conversion == 'G' || conversion == 'A';
}

// Owns a copy of the caller's va_list so that the caller's stays usable.
class Arguments {
public:
    explicit Arguments(va_list args) { va_copy(m_args, args); }
    ~Arguments() { va_end(m_args); }
    Arguments(const Arguments&) = delete;
    Arguments& operator=(const Arguments&) = delete;

    template <class T>
    T Next() { return va_arg(m_args, T); }

private:
    va_list m_args;
};

// Collects the output, keeping at most `limit` units (the bounded form only
// needs to know that the text went past its room).
template <class Unit>
class Output {
public:
    explicit Output(size_t limit = std::numeric_limits<size_t>::max()) : m_limit(limit) {}

    bool Full() const { return m_text.size() >= m_limit; }
    void Put(Unit unit)
    {
        if (!Full())
            m_text += unit;
    }
    void Put(std::basic_string_view<Unit> text) { m_text.append(text.substr(0, m_limit - m_text.size())); }
    void Repeat(Unit unit, size_t count) { m_text.append(std::min(count, m_limit - m_text.size()), unit); }
    void PutAscii(std::string_view text)
    {
        for (char c : text)
            Put(static_cast<Unit>(c));
    }
    std::basic_string<Unit>& Text() { return m_text; }

private:
    std::basic_string<Unit> m_text;
    size_t m_limit;
};

// Writes prefix and body into a field of the directive's width. Zero padding
// goes between the prefix (sign, "0x") and the body.
template <class Unit>
void PutField(Output<Unit>& out, const Directive& d, std::string_view prefix, std::basic_string_view<Unit> body,
              bool zeroPad)
{
    const size_t length = prefix.size() + body.size();
    const size_t padding = static_cast<size_t>(d.width) > length ? static_cast<size_t>(d.width) - length : 0;
    if (d.left) {
        out.PutAscii(prefix);
        out.Put(body);
        out.Repeat(Unit(' '), padding);
    } else if (zeroPad) {
        out.PutAscii(prefix);
        out.Repeat(Unit('0'), padding);
        out.Put(body);
    } else {
        out.Repeat(Unit(' '), padding);
        out.PutAscii(prefix);
        out.Put(body);
    }
}

template <class Unit>
void PutNumber(Output<Unit>& out, const Directive& d, std::string_view prefix, std::string_view digits, bool zeroPad)
{
    const std::basic_string<Unit> body(digits.begin(), digits.end());
    PutField<Unit>(out, d, prefix, body, zeroPad && !d.left);
}

std::string_view SignOf(bool negative, const Directive& d)
{
    if (negative)
        return "-";
    if (d.plus)
        return "+";
    if (d.space)
        return " ";
    return {};
}

// ---- integers ----

template <class Unit>
void PutInteger(Output<Unit>& out, const Directive& d, char conversion, std::uint64_t magnitude, bool negative)
{
    const bool isSigned = conversion == 'd' || conversion == 'i';
    const int base = conversion == 'o' ? 8 : (conversion == 'x' || conversion == 'X') ? 16 : 10;

    char buffer[32];
    std::string digits;
    if (!(d.precision == 0 && magnitude == 0)) {
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude, base);
        digits.assign(buffer, result.ptr);
    }
    if (conversion == 'X')
        std::transform(digits.begin(), digits.end(), digits.begin(), [](char c) { return c >= 'a' ? c - 32 : c; });
    if (d.precision > 0 && digits.size() < static_cast<size_t>(d.precision))
        digits.insert(0, static_cast<size_t>(d.precision) - digits.size(), '0');
    if (d.alternate && base == 8 && (digits.empty() || digits[0] != '0'))
        digits.insert(0, 1, '0');

    std::string_view prefix;
    if (isSigned)
        prefix = SignOf(negative, d);
    else if (d.alternate && base == 16 && magnitude != 0)
        prefix = conversion == 'X' ? "0X" : "0x";
    PutNumber(out, d, prefix, digits, d.zero && d.precision < 0);
}

template <class Unit>
void PutSignedArgument(Output<Unit>& out, const Directive& d, char conversion, Arguments& args)
{
    std::int64_t value;
    switch (d.size) {
    case SizePrefix::Char: value = static_cast<signed char>(args.Next<int>()); break;
    case SizePrefix::Short: value = static_cast<short>(args.Next<int>()); break;
    case SizePrefix::LongLong: value = args.Next<long long>(); break;
    case SizePrefix::Pointer: value = args.Next<std::intptr_t>(); break;
    default: value = args.Next<std::int32_t>(); break;
    }
    const bool negative = value < 0;
    // Two's complement negation in unsigned arithmetic also covers INT64_MIN.
    const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    PutInteger(out, d, conversion, magnitude, negative);
}

template <class Unit>
void PutUnsignedArgument(Output<Unit>& out, const Directive& d, char conversion, Arguments& args)
{
    std::uint64_t value;
    switch (d.size) {
    case SizePrefix::Char: value = static_cast<unsigned char>(args.Next<unsigned>()); break;
    case SizePrefix::Short: value = static_cast<unsigned short>(args.Next<unsigned>()); break;
    case SizePrefix::LongLong: value = args.Next<unsigned long long>(); break;
    case SizePrefix::Pointer: value = args.Next<std::uintptr_t>(); break;
    default: value = args.Next<std::uint32_t>(); break;
    }
    PutInteger(out, d, conversion, value, false);
}

template <class Unit>
void PutPointer(Output<Unit>& out, const Directive& d, Arguments& args)
{
    const auto value = reinterpret_cast<std::uintptr_t>(args.Next<void*>());
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, 16);
    std::string digits(buffer, result.ptr);
    std::transform(digits.begin(), digits.end(), digits.begin(), [](char c) { return c >= 'a' ? c - 32 : c; });
    digits.insert(0, sizeof(void*) * 2 - digits.size(), '0');
    PutNumber(out, d, {}, digits, false);
}

// ---- floating point ----

std::string ToChars(double value, std::chars_format format, int precision)
{
    // Fixed notation of DBL_MAX needs 309 digits before the point.
    std::string buffer(static_cast<size_t>(precision) + 400, '\0');
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, format, precision);
    buffer.resize(static_cast<size_t>(result.ptr - buffer.data()));
    return buffer;
}

void StripTrailingZeros(std::string& text)
{
    const size_t point = text.find('.');
    if (point == std::string::npos)
        return;
    const size_t exponent = std::min(text.find('e'), text.size());
    size_t end = exponent;
    while (end > point + 1 && text[end - 1] == '0')
        --end;
    if (end == point + 1)
        --end;  // no fraction left: the point goes too
    text.erase(end, exponent - end);
}

void EnsureDecimalPoint(std::string& text)
{
    if (text.find('.') != std::string::npos)
        return;
    const size_t exponent = text.find_first_of("ep");
    text.insert(exponent == std::string::npos ? text.size() : exponent, 1, '.');
}

// %g: the style follows the exponent the value has after rounding to P
// significant digits.
std::string FormatGeneral(double value, int precision, bool alternate)
{
    const int significant = precision == 0 ? 1 : precision;
    const std::string scientific = ToChars(value, std::chars_format::scientific, significant - 1);
    const int exponent = std::atoi(scientific.c_str() + scientific.find('e') + 1);
    std::string text = significant > exponent && exponent >= -4
        ? ToChars(value, std::chars_format::fixed, significant - 1 - exponent)
        : scientific;
    if (alternate)
        EnsureDecimalPoint(text);
    else
        StripTrailingZeros(text);
    return text;
}

template <class Unit>
void PutFloat(Output<Unit>& out, const Directive& d, char conversion, double value)
{
    const bool upper = IsUpperConversion(conversion);
    const bool negative = std::signbit(value);
    std::string prefix(SignOf(negative, d));
    std::string digits;
    if (!std::isfinite(value)) {
        digits = std::isnan(value) ? "nan" : "inf";
    } else {
        const double magnitude = std::fabs(value);
        const int precision = d.precision < 0 ? 6 : d.precision;
        switch (conversion) {
        case 'f':
        case 'F':
            digits = ToChars(magnitude, std::chars_format::fixed, precision);
            break;
        case 'e':
        case 'E':
            digits = ToChars(magnitude, std::chars_format::scientific, precision);
            break;
        case 'g':
        case 'G':
            digits = FormatGeneral(magnitude, precision, d.alternate);
            break;
        default:  // 'a', 'A'
            if (d.precision < 0) {
                char buffer[64];
                const auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::hex);
                digits.assign(buffer, result.ptr);
            } else {
                digits = ToChars(magnitude, std::chars_format::hex, precision);
            }
            prefix += "0x";
            break;
        }
        if (d.alternate)
            EnsureDecimalPoint(digits);
    }
    if (upper) {
        std::transform(digits.begin(), digits.end(), digits.begin(), [](char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; });
        std::transform(prefix.begin(), prefix.end(), prefix.begin(), [](char c) { return c == 'x' ? 'X' : c; });
    }
    PutNumber(out, d, prefix, digits, d.zero && std::isfinite(value));
}

// ---- characters and strings ----

bool IsNativeWide(char16_t) { return true; }
bool IsNativeWide(char) { return false; }

// Whether a %s/%S/%c/%C argument is wide, from the conversion and its prefix.
template <class Unit>
bool TakesWideArgument(char conversion, SizePrefix size)
{
    if (size == SizePrefix::Short)
        return false;
    if (size == SizePrefix::Long)
        return true;
    const bool native = conversion == 's' || conversion == 'c';
    return native == IsNativeWide(Unit());
}

// The number of units of `text` to print: all of it, or at most `precision`
// units without reading past them (such an argument need not be terminated).
// A limit that would cut a character in two stops before that character.
size_t PrintedLength(const char16_t* text, int precision)
{
    if (precision < 0)
        return WideLength(text);
    size_t n = 0;
    while (n < static_cast<size_t>(precision) && text[n])
        ++n;
    if (n == static_cast<size_t>(precision) && n > 0 && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF)
        --n;
    return n;
}

size_t PrintedLength(const char* text, int precision)
{
    if (precision < 0)
        return std::char_traits<char>::length(text);
    size_t n = 0;
    while (n < static_cast<size_t>(precision) && text[n])
        ++n;
    if (n == static_cast<size_t>(precision)) {
        // Back off a multi-byte sequence whose tail lies past the limit.
        size_t lead = n;
        while (lead > 0 && n - lead < 4 && (static_cast<unsigned char>(text[lead - 1]) & 0xC0) == 0x80)
            --lead;
        if (lead > 0) {
            const auto first = static_cast<unsigned char>(text[lead - 1]);
            const size_t needed = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
            if (n - (lead - 1) < needed)
                n = lead - 1;
        }
    }
    return n;
}

// Text of either width in the output's encoding.
std::u16string InOutputEncoding(std::u16string_view text, char16_t) { return std::u16string(text); }
std::u16string InOutputEncoding(std::string_view text, char16_t) { return Utf8ToUtf16(text); }
std::string InOutputEncoding(std::u16string_view text, char) { return Utf16ToUtf8(text); }
std::string InOutputEncoding(std::string_view text, char) { return std::string(text); }

template <class Unit, class Source>
void PutText(Output<Unit>& out, const Directive& d, const Source* text)
{
    static constexpr Source kNull[] = {'(', 'n', 'u', 'l', 'l', ')', 0};
    if (!text)
        text = kNull;
    const std::basic_string_view<Source> source(text, PrintedLength(text, d.precision));
    const std::basic_string<Unit> converted = InOutputEncoding(source, Unit());
    PutField<Unit>(out, d, {}, converted, d.zero);
}

template <class Unit>
void PutString(Output<Unit>& out, const Directive& d, char conversion, Arguments& args)
{
    if (TakesWideArgument<Unit>(conversion, d.size))
        PutText(out, d, args.Next<const char16_t*>());
    else
        PutText(out, d, args.Next<const char*>());
}

template <class Unit>
void PutCharacter(Output<Unit>& out, const Directive& d, char conversion, Arguments& args)
{
    std::basic_string<Unit> converted;
    if (TakesWideArgument<Unit>(conversion, d.size)) {
        const char16_t unit = static_cast<char16_t>(args.Next<int>());
        converted = InOutputEncoding(std::u16string_view(&unit, 1), Unit());
    } else {
        const char byte = static_cast<char>(args.Next<int>());
        if constexpr (sizeof(Unit) == 1)
            converted.assign(1, byte);
        else  // a lone byte of a multi-byte sequence is no character
            converted.assign(1, static_cast<unsigned char>(byte) < 0x80 ? static_cast<char16_t>(byte) : char16_t(0xFFFD));
    }
    PutField<Unit>(out, d, {}, converted, d.zero);
}

// ---- parsing ----

// Reads decimal digits, saturating just above kMaxField.
template <class Unit>
int ReadNumber(const Unit*& p)
{
    int value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        value = std::min(value * 10 + static_cast<int>(*p - '0'), kMaxField + 1);
    return value;
}

template <class Unit>
SizePrefix ReadSizePrefix(const Unit*& p)
{
    switch (*p) {
    case 'h':
        ++p;
        if (*p == 'h') {
            ++p;
            return SizePrefix::Char;
        }
        return SizePrefix::Short;
    case 'l':
        ++p;
        if (*p == 'l') {
            ++p;
            return SizePrefix::LongLong;
        }
        return SizePrefix::Long;  // LONG and DWORD are 32-bit; with s/c: wide
    case 'w':
        ++p;
        return SizePrefix::Long;
    case 'L':
        ++p;  // long double is double on the platform whose formats these are
        return SizePrefix::None;
    case 'z':
    case 't':
    case 'j':
        ++p;
        return SizePrefix::Pointer;
    case 'I':
        if (p[1] == '6' && p[2] == '4') {
            p += 3;
            return SizePrefix::LongLong;
        }
        if (p[1] == '3' && p[2] == '2') {
            p += 3;
            return SizePrefix::Int32;
        }
        ++p;
        return SizePrefix::Pointer;
    default:
        return SizePrefix::None;
    }
}

// Carries out one directive; false when the conversion is unknown or its
// width or precision out of range (the caller then copies it as text).
template <class Unit>
bool PutConversion(Output<Unit>& out, const Directive& d, char conversion, Arguments& args)
{
    const bool text = conversion == 's' || conversion == 'S' || conversion == 'c' || conversion == 'C';
    if (d.width > kMaxField || (!text && d.precision > kMaxField)) {
        // The directive is copied as text, but its argument is still taken
        // (into nothing), so that the directives after it read their own.
        Output<Unit> discard(0);
        Directive plain = d;
        plain.width = 0;
        if (!text)
            plain.precision = -1;  // a string's precision still bounds what is read
        PutConversion(discard, plain, conversion, args);
        return false;
    }
    switch (conversion) {
    case 'd':
    case 'i':
        PutSignedArgument(out, d, conversion, args);
        return true;
    case 'u':
    case 'x':
    case 'X':
    case 'o':
        PutUnsignedArgument(out, d, conversion, args);
        return true;
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
    case 'a':
    case 'A':
        PutFloat(out, d, conversion, args.Next<double>());
        return true;
    case 'p':
        PutPointer(out, d, args);
        return true;
    case 's':
    case 'S':
        PutString(out, d, conversion, args);
        return true;
    case 'c':
    case 'C':
        PutCharacter(out, d, conversion, args);
        return true;
    case 'n':
        // Writing a count through an argument would let a format from
        // outside write memory: refused, and its argument is left alone.
        return true;
    default:
        return false;
    }
}

template <class Unit>
void Run(Output<Unit>& out, const Unit* format, Arguments& args)
{
    const Unit* p = format;
    while (*p && !out.Full()) {
        if (*p != '%') {
            const Unit* literal = p;
            while (*p && *p != '%')
                ++p;
            out.Put(std::basic_string_view<Unit>(literal, static_cast<size_t>(p - literal)));
            continue;
        }
        const Unit* start = p++;
        if (*p == '%') {
            out.Put(Unit('%'));
            ++p;
            continue;
        }
        Directive d;
        for (;; ++p) {
            if (*p == '-') d.left = true;
            else if (*p == '+') d.plus = true;
            else if (*p == ' ') d.space = true;
            else if (*p == '#') d.alternate = true;
            else if (*p == '0') d.zero = true;
            else break;
        }
        if (*p == '*') {
            ++p;
            const int width = args.Next<int>();
            if (width < 0) {
                d.left = true;
                d.width = width == INT_MIN ? INT_MAX : -width;
            } else {
                d.width = width;
            }
        } else {
            d.width = ReadNumber(p);
        }
        if (*p == '.') {
            ++p;
            if (*p == '*') {
                ++p;
                const int precision = args.Next<int>();
                d.precision = precision < 0 ? -1 : precision;
            } else {
                d.precision = ReadNumber(p);
            }
        }
        d.size = ReadSizePrefix(p);
        const Unit conversion = *p;
        if (conversion == 0) {  // the format ends inside a directive
            out.Put(std::basic_string_view<Unit>(start, static_cast<size_t>(p - start)));
            break;
        }
        ++p;
        const auto code = static_cast<std::uint32_t>(static_cast<std::make_unsigned_t<Unit>>(conversion));
        if (code >= 0x80 || !PutConversion(out, d, static_cast<char>(conversion), args))
            out.Put(std::basic_string_view<Unit>(start, static_cast<size_t>(p - start)));
    }
}

template <class Unit>
std::basic_string<Unit> FormatAll(const Unit* format, va_list args)
{
    if (!format)
        return {};
    Output<Unit> out;
    Arguments arguments(args);
    Run(out, format, arguments);
    return std::move(out.Text());
}

}  // namespace

int FormatWideInto(char16_t* dest, size_t room, const char16_t* format, va_list args)
{
    if (!format || (!dest && room > 0))
        return -1;
    Output<char16_t> out(room == std::numeric_limits<size_t>::max() ? room : room + 1);
    Arguments arguments(args);
    Run(out, format, arguments);
    const std::u16string& text = out.Text();
    if (!text.empty() && room > 0)
        std::char_traits<char16_t>::copy(dest, text.data(), std::min(text.size(), room));
    if (text.size() > room || text.size() > static_cast<size_t>(INT_MAX))
        return -1;
    if (text.size() < room)
        dest[text.size()] = 0;
    return static_cast<int>(text.size());
}

std::u16string FormatWide(const char16_t* format, va_list args) { return FormatAll(format, args); }

std::string FormatNarrow(const char* format, va_list args) { return FormatAll(format, args); }

namespace detail {

std::u16string FormatWideVariadic(const char16_t* format, ...)
{
    va_list args;
    va_start(args, format);
    std::u16string text = FormatWide(format, args);
    va_end(args);
    return text;
}

std::string FormatNarrowVariadic(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = FormatNarrow(format, args);
    va_end(args);
    return text;
}

}  // namespace detail

}  // namespace winx
