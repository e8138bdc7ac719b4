#include "qbclient/core/encoding/Base64.h"

#include <cstring>
#include <string>

namespace {

constexpr int kInvalid = -1;
constexpr int kPadding = -2;

int SextetOf(char ch)
{
    if (ch >= 'A' && ch <= 'Z')
        return ch - 'A';
    if (ch >= 'a' && ch <= 'z')
        return ch - 'a' + 26;
    if (ch >= '0' && ch <= '9')
        return ch - '0' + 52;
    if (ch == '+')
        return 62;
    if (ch == '/')
        return 63;
    if (ch == '=')
        return kPadding;
    return kInvalid;
}

}  // namespace

UINT Base64Decode(const char* text, int length, BYTE* out, UINT capacity)
{
    if (!text || !out)
        return 0;
    const size_t size = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
    if (size == 0 || size % 4 != 0)
        return 0;

    size_t padding = 0;
    if (text[size - 1] == '=')
        padding = text[size - 2] == '=' ? 2 : 1;
    const size_t decodedSize = size / 4 * 3 - padding;
    if (decodedSize > capacity)
        return 0;

    size_t written = 0;
    for (size_t at = 0; at < size; at += 4) {
        const bool lastQuantum = at + 4 == size;
        int sextets[4];
        for (int i = 0; i < 4; ++i) {
            sextets[i] = SextetOf(text[at + i]);
            if (sextets[i] == kInvalid)
                return 0;
            // Padding belongs only to the last quantum's final places.
            if (sextets[i] == kPadding && (!lastQuantum || i < 4 - static_cast<int>(padding)))
                return 0;
        }
        const UINT group = (UINT(sextets[0]) << 18) | (UINT(sextets[1]) << 12) |
                           (UINT(sextets[2] < 0 ? 0 : sextets[2]) << 6) | UINT(sextets[3] < 0 ? 0 : sextets[3]);
        out[written++] = static_cast<BYTE>(group >> 16);
        if (!(lastQuantum && padding == 2))
            out[written++] = static_cast<BYTE>(group >> 8);
        if (!(lastQuantum && padding >= 1))
            out[written++] = static_cast<BYTE>(group);
    }
    return static_cast<UINT>(written);
}

UINT Base64Decode(const char* text, int length, BYTE* out, UINT capacity, Base64Mode mode)
{
    if (mode == Base64Mode::Strict || !text)
        return Base64Decode(text, length, out, capacity);
    // The lenient text, cleaned and padded, is read by the strict rules.
    const size_t size = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
    std::string clean;
    clean.reserve(size + 3);
    for (size_t i = 0; i < size && text[i] != '='; ++i) {
        if (SextetOf(text[i]) >= 0)
            clean += text[i];
    }
    if (clean.size() % 4 == 1)
        clean.pop_back();  // a lone sextet carries no whole byte
    while (clean.size() % 4 != 0)
        clean += '=';
    return Base64Decode(clean.data(), static_cast<int>(clean.size()), out, capacity);
}

UINT Base64Decode(const char16_t* text, int length, BYTE* out, UINT capacity)
{
    if (!text || !out)
        return 0;
    const size_t size = length < 0 ? std::char_traits<char16_t>::length(text) : static_cast<size_t>(length);
    std::string narrow(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        if (text[i] > 0x7F)
            return 0;
        narrow[i] = static_cast<char>(text[i]);
    }
    return Base64Decode(narrow.data(), static_cast<int>(size), out, capacity);
}
