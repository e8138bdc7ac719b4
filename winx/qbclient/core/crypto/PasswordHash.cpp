#include "qbclient/core/crypto/PasswordHash.h"

#include "qbclient/core/crypto/Pbkdf2.h"
#include "qbclient/core/crypto/RandomBytes.h"

#include <array>
#include <string>

namespace {

constexpr size_t kKeyBytes = 20;
constexpr size_t kSaltBytes = 20;
constexpr UINT kIterations = 4096;

using Bytes20 = std::array<BYTE, 20>;

CString ToHex(const Bytes20& bytes)
{
    static const char16_t kDigits[] = u"0123456789abcdef";
    CString text;
    for (BYTE byte : bytes) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0xF];
    }
    return text;
}

bool FromHex(const CString& text, int offset, Bytes20& bytes)
{
    const auto digit = [](char16_t c) -> int {
        if (c >= u'0' && c <= u'9')
            return c - u'0';
        if (c >= u'a' && c <= u'f')
            return c - u'a' + 10;
        if (c >= u'A' && c <= u'F')
            return c - u'A' + 10;
        return -1;
    };
    for (size_t index = 0; index < bytes.size(); ++index) {
        const int high = digit(text[offset + static_cast<int>(2 * index)]);
        const int low = digit(text[offset + static_cast<int>(2 * index) + 1]);
        if (high < 0 || low < 0)
            return false;
        bytes[index] = static_cast<BYTE>(high << 4 | low);
    }
    return true;
}

bool DeriveKey(const CString& password, const Bytes20& salt, Bytes20& key)
{
    const std::string utf8 = password.ToUtf8();
    return Pbkdf2HmacSha1(utf8.data(), utf8.size(), salt.data(), salt.size(), key.data(), key.size(), kIterations) ==
           0;
}

}  // namespace

CString HashPassword(const CString& password)
{
    Bytes20 salt{};
    Bytes20 key{};
    if (!GenerateRandomBytes(salt.data(), kSaltBytes) || !DeriveKey(password, salt, key))
        return CString();
    return ToHex(key) + ToHex(salt);
}

bool VerifyPasswordHash(const CString& password, const CString& hash)
{
    Bytes20 expected{};
    Bytes20 salt{};
    Bytes20 key{};
    if (hash.GetLength() != static_cast<int>(2 * (kKeyBytes + kSaltBytes)) || !FromHex(hash, 0, expected) ||
        !FromHex(hash, 2 * kKeyBytes, salt) || !DeriveKey(password, salt, key))
        return false;
    BYTE difference = 0;  // compared in constant time
    for (size_t index = 0; index < key.size(); ++index)
        difference |= static_cast<BYTE>(key[index] ^ expected[index]);
    return difference == 0;
}
