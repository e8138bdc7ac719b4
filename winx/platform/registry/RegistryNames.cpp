// The registry file's names and times.

#include "platform/registry/RegistryNames.h"

#include "platform/Clock.h"
#include "platform/Unicode.h"

#include <algorithm>
#include <cstdint>

namespace winx::detail {

namespace {

constexpr size_t kMaxKeyNameLength = 255;
constexpr size_t kMaxValueNameLength = 16383;

}  // namespace

// Names are stored as UTF-16 bytes so that any name, even one holding a lone
// surrogate, comes back unchanged. The stored name is little-endian; the folded
// lookup key is big-endian so that SQLite's byte order is code-unit order.
std::string NameBytes(std::u16string_view name)
{
    std::string bytes;
    bytes.reserve(name.size() * 2);
    for (char16_t u : name) {
        bytes += static_cast<char>(u & 0xFF);
        bytes += static_cast<char>(u >> 8);
    }
    return bytes;
}

// Key and value names are looked up by their case folding, the way Windows
// compares them without regard to case. The folding is pinned to one Unicode
// version, so the stored lookup keys stay valid whatever ICU the program runs
// with.
std::string FoldBytes(std::u16string_view name)
{
    const std::u16string folded = winx::FoldCase(name);
    std::string bytes;
    bytes.reserve(folded.size() * 2);
    for (char16_t u : folded) {
        bytes += static_cast<char>(u >> 8);
        bytes += static_cast<char>(u & 0xFF);
    }
    return bytes;
}

std::u16string NameFromBytes(const void* data, int size)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::u16string name;
    name.reserve(static_cast<size_t>(size / 2));
    for (int i = 0; i + 1 < size; i += 2)
        name += static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
    return name;
}

std::u16string_view ViewOf(const char16_t* text)
{
    return text ? std::u16string_view(text) : std::u16string_view();
}

// Splits a key path at '\'. One trailing separator is allowed; an empty
// component is not.
LSTATUS SplitKeyPath(const char16_t* path, std::vector<std::u16string_view>& parts)
{
    std::u16string_view rest = ViewOf(path);
    if (!rest.empty() && rest.back() == u'\\')
        rest.remove_suffix(1);
    if (rest.empty())
        return ERROR_SUCCESS;
    for (;;) {
        const size_t sep = rest.find(u'\\');
        const std::u16string_view part = rest.substr(0, sep);
        if (part.empty())
            return ERROR_BAD_PATHNAME;
        if (part.size() > kMaxKeyNameLength)
            return ERROR_INVALID_PARAMETER;
        parts.push_back(part);
        if (sep == std::u16string_view::npos)
            return ERROR_SUCCESS;
        rest.remove_prefix(sep + 1);
    }
}

LSTATUS CheckValueName(const char16_t* name)
{
    return ViewOf(name).size() > kMaxValueNameLength ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
}

// Copies a name with its terminator into a caller's buffer of `room` units.
bool CopyName(const std::u16string& name, char16_t* buffer, DWORD* room)
{
    if (name.size() + 1 > *room)
        return false;
    std::copy(name.begin(), name.end(), buffer);
    buffer[name.size()] = 0;
    *room = static_cast<DWORD>(name.size());
    return true;
}

sqlite3_int64 FileTimeNow()
{
    constexpr sqlite3_int64 kUnixEpochInFileTimeMs = 11644473600000LL;
    return (winx::Clock().UnixTimeMs() + kUnixEpochInFileTimeMs) * 10000;
}

FILETIME ToFileTime(sqlite3_int64 value)
{
    const auto v = static_cast<std::uint64_t>(value);
    return FILETIME{static_cast<DWORD>(v & 0xFFFFFFFFu), static_cast<DWORD>(v >> 32)};
}

}  // namespace winx::detail
