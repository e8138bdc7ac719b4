#include "qbclient/core/encoding/Utf8.h"

#include "platform/Unicode.h"
#include "qbclient/core/buffers/Buffer.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

constexpr char16_t kReplacement = 0xFFFD;
constexpr char16_t kQuestionMark = u'?';
// Units converted per step of the bulk conversions, so long texts are
// appended in few large pieces.
constexpr UINT kBlockUnits = 8191;

bool IsContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

bool IsHighSurrogate(UINT unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogate(UINT unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// The length of the sequence a lead byte starts, and the value bits it
// carries; 0 for a byte that cannot lead.
UINT SequenceLength(unsigned char lead, UINT& bits)
{
    if ((lead & 0xE0) == 0xC0) {
        bits = lead & 0x1F;
        return 2;
    }
    if ((lead & 0xF0) == 0xE0) {
        bits = lead & 0x0F;
        return 3;
    }
    if ((lead & 0xF8) == 0xF0) {
        bits = lead & 0x07;
        return 4;
    }
    if ((lead & 0xFC) == 0xF8) {
        bits = lead & 0x03;
        return 5;
    }
    if ((lead & 0xFE) == 0xFC) {
        bits = lead & 0x01;
        return 6;
    }
    return 0;
}

// The smallest value that needs a sequence of each length: anything below is
// an overlong form, which could smuggle "/" or "<" past a check on bytes.
constexpr UINT kSmallestValue[7] = {0, 0, 0x80, 0x800, 0x10000, 0x200000, 0x4000000};

// A code point as UTF-16: one unit, a surrogate pair, or a question mark
// beyond Unicode. Returns the units written.
UINT CodePointToUtf16(UINT codePoint, char16_t* units)
{
    if (codePoint >= 0x110000) {
        units[0] = kQuestionMark;
        return 1;
    }
    if (codePoint >= 0x10000) {
        const UINT offset = codePoint - 0x10000;
        units[0] = static_cast<char16_t>(0xD800 | (offset >> 10));
        units[1] = static_cast<char16_t>(0xDC00 | (offset & 0x3FF));
        return 2;
    }
    units[0] = static_cast<char16_t>(codePoint);
    return 1;
}

// Decodes one sequence at bytes[at] into `units`; a malformed one gives
// U+FFFD for its first byte. Advances `at` and returns the units written.
UINT DecodeNext(const char* bytes, UINT count, UINT& at, char16_t* units)
{
    UINT codePoint = 0;
    const UINT used = DecodeUtf8Char(bytes + at, count - at, codePoint);
    if (used == 0) {
        ++at;
        units[0] = kReplacement;
        return 1;
    }
    at += used;
    return CodePointToUtf16(codePoint, units);
}

// The UTF-8 length of one character (see EncodeUtf8Char) without writing it.
UINT EncodedLength(const char16_t* units, UINT count, UINT& unitsUsed)
{
    char scratch[4];
    return EncodeUtf8Char(units, count, unitsUsed, scratch);
}

bool HasNonCharacter(std::u16string_view text)
{
    return std::any_of(text.begin(), text.end(), [](char16_t unit) { return unit >= 0xFFFE; });
}

}  // namespace

UINT DecodeUtf8Char(const char* bytes, UINT count, UINT& codePoint)
{
    if (!bytes || count == 0)
        return 0;
    const auto lead = static_cast<unsigned char>(bytes[0]);
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    UINT value = 0;
    const UINT length = SequenceLength(lead, value);
    if (length == 0 || count < length)
        return 0;
    for (UINT i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (!IsContinuation(byte))
            return 0;
        value = (value << 6) | (byte & 0x3F);
    }
    if (value < kSmallestValue[length] || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    codePoint = value;
    return length;
}

UINT DecodeUtf8CharToUtf16(const char* bytes, UINT count, char16_t* units, bool& twoUnits)
{
    twoUnits = false;
    UINT codePoint = 0;
    const UINT used = units ? DecodeUtf8Char(bytes, count, codePoint) : 0;
    if (used == 0)
        return 0;
    twoUnits = CodePointToUtf16(codePoint, units) == 2;
    return used;
}

UINT AppendUtf8ToString(const char* bytes, UINT count, CString& text)
{
    if (!bytes || count == 0)
        return 0;
    const auto* nul = static_cast<const char*>(std::memchr(bytes, 0, count));
    const UINT end = nul ? static_cast<UINT>(nul - bytes) : count;
    const UINT endedByNul = nul ? 1 : 0;

    // Well-formed text, the usual case, converts in one piece.
    std::u16string converted;
    if (winx::TryUtf8ToUtf16(std::string_view(bytes, end), converted)) {
        text.Append(converted.data(), static_cast<int>(converted.size()));
        return static_cast<UINT>(converted.size()) + endedByNul;
    }

    char16_t block[kBlockUnits];
    UINT filled = 0;
    UINT produced = 0;
    for (UINT at = 0; at < end;) {
        if (filled + 2 > kBlockUnits) {
            text.Append(block, static_cast<int>(filled));
            filled = 0;
        }
        const UINT units = DecodeNext(bytes, end, at, block + filled);
        filled += units;
        produced += units;
    }
    text.Append(block, static_cast<int>(filled));
    return produced + endedByNul;
}

UINT AppendUtf8ToWideBuffer(const char* bytes, UINT count, CBuffer& buffer)
{
    if (!bytes || count == 0)
        return 0;
    char16_t block[kBlockUnits];
    UINT filled = 0;
    UINT appended = 0;
    // A block the buffer cannot take is skipped; the rest still gets its chance.
    const auto flush = [&] {
        if (filled > 0 && buffer.Append(block, filled * sizeof(char16_t)))
            appended += filled;
        filled = 0;
    };
    for (UINT at = 0; at < count;) {
        if (filled + 2 > kBlockUnits)
            flush();
        filled += DecodeNext(bytes, count, at, block + filled);
    }
    flush();
    return appended;
}

UINT Utf8ToWideText(const char* bytes, UINT count, CBuffer& buffer)
{
    const UINT converted = AppendUtf8ToWideBuffer(bytes, count, buffer);
    if (converted == 0)
        return 0;
    UINT size = buffer.GetSize();
    while (size >= sizeof(char16_t) && buffer.GetData()[size - 1] == 0 && buffer.GetData()[size - 2] == 0)
        size -= sizeof(char16_t);
    buffer.SetSize(size);
    const char16_t terminator = 0;
    if (buffer.Append(&terminator, sizeof terminator))
        buffer.SetSize(size);
    return converted;
}

UINT Utf8ToWideArray(const char* bytes, UINT count, char16_t* units, UINT capacity)
{
    if (!bytes || !units)
        return 0;
    UINT written = 0;
    for (UINT at = 0; at < count;) {
        char16_t character[2];
        const UINT n = DecodeNext(bytes, count, at, character);
        if (capacity - written < n)
            return 0;
        std::copy(character, character + n, units + written);
        written += n;
    }
    return written;
}

UINT CountUtf8Chars(const char* bytes, UINT count)
{
    if (!bytes)
        return 0;
    UINT characters = 0;
    for (UINT at = 0; at < count; ++characters) {
        UINT codePoint = 0;
        const UINT used = DecodeUtf8Char(bytes + at, count - at, codePoint);
        if (used == 0)
            return 0;
        at += used;
    }
    return characters;
}

UINT EncodeUtf8Char(const char16_t* units, UINT count, UINT& unitsUsed, char* bytes)
{
    unitsUsed = 0;
    if (!units || count == 0 || !bytes)
        return 0;
    UINT codePoint = units[0];
    unitsUsed = 1;
    if (codePoint >= 0xFFFE || IsLowSurrogate(codePoint)) {
        bytes[0] = '?';
        return 1;
    }
    if (IsHighSurrogate(codePoint)) {
        if (count < 2 || !IsLowSurrogate(units[1])) {
            bytes[0] = '?';
            return 1;
        }
        codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (units[1] - 0xDC00u);
        unitsUsed = 2;
    }
    if (codePoint < 0x80) {
        bytes[0] = static_cast<char>(codePoint);
        return 1;
    }
    if (codePoint < 0x800) {
        bytes[0] = static_cast<char>(0xC0 | (codePoint >> 6));
        bytes[1] = static_cast<char>(0x80 | (codePoint & 0x3F));
        return 2;
    }
    if (codePoint < 0x10000) {
        bytes[0] = static_cast<char>(0xE0 | (codePoint >> 12));
        bytes[1] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        bytes[2] = static_cast<char>(0x80 | (codePoint & 0x3F));
        return 3;
    }
    bytes[0] = static_cast<char>(0xF0 | (codePoint >> 18));
    bytes[1] = static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
    bytes[2] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    bytes[3] = static_cast<char>(0x80 | (codePoint & 0x3F));
    return 4;
}

UINT WideToUtf8(const char16_t* units, UINT count, std::string& out)
{
    out.clear();
    if (!units || count == 0)
        return 0;
    // Well-formed text without the two non-characters converts in one piece.
    const std::u16string_view text(units, count);
    if (!HasNonCharacter(text) && winx::TryUtf16ToUtf8(text, out))
        return static_cast<UINT>(out.size());

    size_t length = 0;
    for (UINT at = 0, used = 0; at < count; at += used)
        length += EncodedLength(units + at, count - at, used);
    out.resize(length);
    size_t written = 0;
    for (UINT at = 0, used = 0; at < count; at += used)
        written += EncodeUtf8Char(units + at, count - at, used, out.data() + written);
    return static_cast<UINT>(written);
}

UINT EncodeUtf8Into(const char16_t* units, UINT count, char* bytes, UINT capacity, UINT* consumed)
{
    if (!units || !bytes)
        return 0;
    UINT written = 0;
    UINT at = 0;
    while (at < count) {
        char character[4];
        UINT used = 0;
        const UINT n = EncodeUtf8Char(units + at, count - at, used, character);
        if (capacity - written < n) {
            if (!consumed)
                return 0;
            break;
        }
        std::memcpy(bytes + written, character, n);
        written += n;
        at += used;
    }
    if (consumed)
        *consumed += at;
    return written;
}
