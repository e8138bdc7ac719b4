#include "qbclient/api/values/TokenProtection.h"

#include "qbclient/core/crypto/AesCipher.h"
#include "qbclient/core/crypto/Pbkdf2.h"
#include "qbclient/core/encoding/Utf8ToCString.h"
#include "qbclient/core/text/TextFormat.h"

#include "platform/String.h"

#include <mutex>

namespace qbsync {

namespace {

constexpr UINT kIterations = 4096;
constexpr size_t kKeyLength = 16;

std::mutex g_materialLock;
TokenKeyMaterial g_material{"Coralink long-session token key", "coralink.token.salt.2026"};

}  // namespace

TokenKeyMaterial GetTokenKeyMaterial()
{
    std::lock_guard<std::mutex> guard(g_materialLock);
    return g_material;
}

bool SetTokenKeyMaterial(const TokenKeyMaterial& material)
{
    if (material.salt.empty())
        return false;
    std::lock_guard<std::mutex> guard(g_materialLock);
    g_material = material;
    return true;
}

TokenKey::TokenKey(const std::string& text)
{
    const TokenKeyMaterial material = GetTokenKeyMaterial();
    const std::string password = material.passPhrase + text;
    BYTE key[kKeyLength];
    if (Pbkdf2HmacSha1(password.data(), password.size(), material.salt.data(), material.salt.size(), key,
                       kKeyLength, kIterations) == 0)
        m_key.SetBytes(key, kKeyLength);
}

std::string EncryptToken(const TokenKey& key, const std::string& token)
{
    if (token.empty() || !key.IsValid())
        return {};
    CBuffer plain;
    CBuffer sealed;
    if (!plain.SetBytes(token.data(), static_cast<UINT>(token.size())) ||
        !CAesCipher(key.Bytes()).Encrypt(plain, sealed))
        return {};
    return BytesToHex(sealed.GetData(), sealed.GetSize()).ToUtf8();
}

std::string DecryptToken(const TokenKey& key, const std::string& stored)
{
    if (stored.empty() || !key.IsValid())
        return {};
    // Decoding stops at the first pair that is not two digits; what was
    // decoded must still be whole blocks after the IV.
    CBuffer sealed;
    HexToBytes(Utf8ToCString(stored.c_str()), sealed);
    if (sealed.GetSize() <= kAesBlockSize || sealed.GetSize() % kAesBlockSize != 0)
        return {};
    CBuffer plain;
    if (!CAesCipher(key.Bytes()).Decrypt(sealed, plain))
        return {};
    return std::string(reinterpret_cast<const char*>(plain.GetData()), plain.GetSize());
}

}  // namespace qbsync
