#include "qbink/ink/RmpText.h"

#include <charconv>
#include <cstdio>

namespace kx::ink {

namespace {

constexpr std::string_view kHexPrefix = "hexEncoded";

int HexDigit(char ch)
{
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    if (ch >= 'a' && ch <= 'f')
        return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F')
        return ch - 'A' + 10;
    return -1;
}

}  // namespace

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    const auto lower = [](char ch) { return ch >= 'A' && ch <= 'Z' ? char(ch - 'A' + 'a') : ch; };
    for (size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

std::string hexEncode(const CString& text)
{
    std::string out(kHexPrefix);
    out.reserve(kHexPrefix.size() + size_t(text.GetLength()) * 4);
    for (const char16_t unit : text.View()) {
        char group[8];
        std::snprintf(group, sizeof group, "%04hX", static_cast<unsigned short>(unit));
        out += group;
    }
    return out;
}

std::optional<CString> hexDecode(std::string_view text)
{
    if (text.substr(0, kHexPrefix.size()) != kHexPrefix)
        return CString(text);
    text.remove_prefix(kHexPrefix.size());
    std::u16string units;
    for (size_t at = 0; at + 4 <= text.size(); at += 4) {
        unsigned value = 0;
        for (size_t i = 0; i < 4; ++i) {
            const int digit = HexDigit(text[at + i]);
            if (digit < 0)
                return std::nullopt;
            value = value * 16 + unsigned(digit);
        }
        units += static_cast<char16_t>(value);
    }
    return CString(std::move(units));
}

const char* brushTypeName(int32_t type)
{
    switch (type) {
    case 1:
        return "Pencil";
    case 2:
        return "Pen";
    case 3:
        return "Whiter";
    case 5:
        return "Marker";
    default:
        return "VOID";
    }
}

int16_t brushTypeOf(std::string_view name)
{
    if (equalsIgnoringCase(name, "Pencil") || name == "1")
        return 1;
    if (equalsIgnoringCase(name, "Pen") || name == "2")
        return 2;
    if (equalsIgnoringCase(name, "Marker"))
        return 5;
    if (equalsIgnoringCase(name, "Whiter"))
        return 3;
    return 0;
}

std::string twoDigitReal(double value)
{
    char digits[32];
    const auto end = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::general, 2).ptr;
    return std::string(digits, end);
}

double parseReal(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r' || text.front() == '\n'))
        text.remove_prefix(1);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    double value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() ? value : 0;
}

}  // namespace kx::ink
