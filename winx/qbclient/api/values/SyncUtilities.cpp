#include "qbclient/api/values/SyncUtilities.h"

#include "qbclient/api/values/OrbisExceptions.h"

#include "qbclient/core/text/TextFormat.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <set>
#include <string_view>

namespace qbsync {

namespace {

constexpr std::array<std::int32_t, 10> kDataErrorCodes = {2, 5, 10, 11, 13, 14, 15, 16, 17, 18};

// Any character that is no hexadecimal digit counts as 0.
BYTE HexValue(char16_t c)
{
    BYTE value = 0;
    return HexDigitValue(c, value) ? value : 0;
}

struct Signature {
    std::string_view leading;  // the first bytes
    std::string_view at8;      // bytes that must follow at offset 8 (may be empty)
    const char* mimeType;
};

// Tried in order. A RIFF container is WebP only when its form type says so:
// WAV and AVI files are RIFF containers too.
constexpr Signature kSignatures[] = {
    {std::string_view("\xFF\xD8", 2), {}, "image/jpeg"},
    {std::string_view("\x89PNG\r\n", 6), {}, "image/png"},
    {"RIFF", "WEBP", "image/webp"},
    {"GIF89a", {}, "image/gif"},
    {"GIF87a", {}, "image/gif"},
    {"RMMessage", {}, "application/vnd.quillbox.ink"},
};

bool Matches(const unsigned char* bytes, size_t count, const Signature& signature)
{
    const size_t length = signature.at8.empty() ? signature.leading.size() : 8 + signature.at8.size();
    // The data must be longer than the signature.
    if (count <= length)
        return false;
    if (std::memcmp(bytes, signature.leading.data(), signature.leading.size()) != 0)
        return false;
    return signature.at8.empty() || std::memcmp(bytes + 8, signature.at8.data(), signature.at8.size()) == 0;
}

bool IsWave(const unsigned char* bytes, size_t count)
{
    if (count <= 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0)
        return false;
    const std::uint32_t size = bytes[4] | (bytes[5] << 8) | (bytes[6] << 16) | (static_cast<std::uint32_t>(bytes[7]) << 24);
    return size == count - 8;
}

}  // namespace

void AppendHexBytes(std::string& target, const char16_t* text, size_t count)
{
    for (size_t i = 0; i + 1 < count; i += 2)
        target.push_back(static_cast<char>((HexValue(text[i]) << 4) | HexValue(text[i + 1])));
}

bool IsNonDataErrorCode(std::int32_t code)
{
    return std::find(kDataErrorCodes.begin(), kDataErrorCodes.end(), code) == kDataErrorCodes.end();
}

bool IsNonDataErrorName(const CString& name)
{
    static const std::set<std::string> names = [] {
        std::set<std::string> built;
        for (std::int32_t code : kDataErrorCodes)
            built.insert(OrbisErrorCodeName(code));
        return built;
    }();
    return names.count(name.ToUtf8()) == 0;
}

bool GuessMimeType(const unsigned char* bytes, size_t count, std::string& mimeType)
{
    if (!bytes)
        return false;
    if (IsWave(bytes, count)) {
        mimeType = "audio/wav";
        return true;
    }
    for (const Signature& signature : kSignatures) {
        if (Matches(bytes, count, signature)) {
            mimeType = signature.mimeType;
            return true;
        }
    }
    return false;
}

bool GuessMimeType(const std::string& data, std::string& mimeType)
{
    return GuessMimeType(reinterpret_cast<const unsigned char*>(data.data()), data.size(), mimeType);
}

}  // namespace qbsync
