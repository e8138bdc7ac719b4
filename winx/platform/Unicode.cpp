#include "platform/Unicode.h"

namespace winx {

namespace {

bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// Decodes one code point at `pos`; returns false for a malformed sequence
// and sets `pos` past the bytes that belong to it.
bool DecodeUtf8(std::string_view s, size_t& pos, char32_t& out)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(pos);
    if (lead < 0x80) {
        out = lead;
        ++pos;
        return true;
    }
    size_t length;
    char32_t value;
    char32_t minimum;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2; value = lead & 0x1F; minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3; value = lead & 0x0F; minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4; value = lead & 0x07; minimum = 0x10000;
    } else {
        ++pos;  // continuation byte, overlong lead C0/C1 or a 5/6-byte lead
        return false;
    }
    size_t i = 1;
    for (; i < length; ++i) {
        if (pos + i >= s.size() || (byte(pos + i) & 0xC0) != 0x80)
            break;
        value = (value << 6) | (byte(pos + i) & 0x3F);
    }
    if (i < length) {
        pos += i;
        return false;
    }
    pos += length;
    if (value < minimum || value > 0x10FFFF || IsSurrogate(value))
        return false;
    out = value;
    return true;
}

void AppendUtf16(std::u16string& out, char32_t c)
{
    if (c < 0x10000) {
        out += static_cast<char16_t>(c);
    } else {
        c -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (c >> 10));
        out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    }
}

void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Walks UTF-16 code points; false for a lone surrogate.
bool DecodeUtf16(std::u16string_view s, size_t& pos, char32_t& out)
{
    const char16_t unit = s[pos++];
    if (unit < 0xD800 || unit > 0xDFFF) {
        out = unit;
        return true;
    }
    if (unit <= 0xDBFF && pos < s.size() && s[pos] >= 0xDC00 && s[pos] <= 0xDFFF) {
        out = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (s[pos] - 0xDC00);
        ++pos;
        return true;
    }
    return false;
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view utf8)
{
    std::u16string out;
    out.reserve(utf8.size());
    for (size_t pos = 0; pos < utf8.size();) {
        char32_t c;
        AppendUtf16(out, DecodeUtf8(utf8, pos, c) ? c : kReplacementChar);
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16)
{
    std::string out;
    out.reserve(utf16.size());
    for (size_t pos = 0; pos < utf16.size();) {
        char32_t c;
        AppendUtf8(out, DecodeUtf16(utf16, pos, c) ? c : kReplacementChar);
    }
    return out;
}

bool TryUtf8ToUtf16(std::string_view utf8, std::u16string& out)
{
    std::u16string result;
    result.reserve(utf8.size());
    for (size_t pos = 0; pos < utf8.size();) {
        char32_t c;
        if (!DecodeUtf8(utf8, pos, c))
            return false;
        AppendUtf16(result, c);
    }
    out = std::move(result);
    return true;
}

bool TryUtf16ToUtf8(std::u16string_view utf16, std::string& out)
{
    std::string result;
    result.reserve(utf16.size());
    for (size_t pos = 0; pos < utf16.size();) {
        char32_t c;
        if (!DecodeUtf16(utf16, pos, c))
            return false;
        AppendUtf8(result, c);
    }
    out = std::move(result);
    return true;
}

bool IsValidUtf8(std::string_view utf8)
{
    for (size_t pos = 0; pos < utf8.size();) {
        char32_t c;
        if (!DecodeUtf8(utf8, pos, c))
            return false;
    }
    return true;
}

}  // namespace winx
