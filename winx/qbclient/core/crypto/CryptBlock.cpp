#include "qbclient/core/crypto/CryptBlock.h"

#include "qbclient/core/buffers/Buffer.h"
#include "qbclient/core/crypto/AesCipher.h"
#include "qbclient/core/crypto/Hmac.h"
#include "qbclient/core/crypto/Pbkdf2.h"
#include "qbclient/core/crypto/RandomBytes.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

namespace {

constexpr char kMagic[] = {'Q', 'B', 'C', '0'};
constexpr UINT kMagicSize = sizeof kMagic;
constexpr UINT kSaltSize = 16;
constexpr UINT kEncryptionSaltOffset = kMagicSize;
constexpr UINT kAuthenticationSaltOffset = kEncryptionSaltOffset + kSaltSize;
constexpr UINT kHeaderSize = kAuthenticationSaltOffset + kSaltSize;  // 36: the IV follows
constexpr UINT kTagSize = 32;
constexpr UINT kKeySize = 16;
constexpr UINT kIterations = 50000;

static_assert(kHeaderSize + kTagSize == kCryptBlockMinSize);

// Key bytes that are wiped when they go.
class CKey {
public:
    ~CKey() { Wipe(m_bytes.data(), m_bytes.size()); }
    BYTE* Data() { return m_bytes.data(); }
    const BYTE* Data() const { return m_bytes.data(); }
    static constexpr UINT Size() { return kKeySize; }

    static void Wipe(void* bytes, size_t count)
    {
        volatile BYTE* p = static_cast<volatile BYTE*>(bytes);
        while (count--)
            *p++ = 0;
    }

private:
    std::array<BYTE, kKeySize> m_bytes{};
};

bool DeriveKey(const std::string& passphrase, const BYTE* salt, CKey& key)
{
    return Pbkdf2HmacSha256(passphrase.data(), passphrase.size(), salt, kSaltSize, key.Data(), CKey::Size(),
                            kIterations) == 0;
}

bool MakeCipherKey(const CKey& key, CBuffer& out) { return out.SetBytes(key.Data(), CKey::Size()); }

// The wiping of a CBuffer that held key bytes.
void WipeBuffer(CBuffer& buffer) { CKey::Wipe(buffer.GetData(), buffer.GetSize()); }

bool TagsEqual(const BYTE* a, const BYTE* b)
{
    BYTE difference = 0;  // constant time: the comparison tells nothing about where they differ
    for (UINT i = 0; i < kTagSize; ++i)
        difference |= static_cast<BYTE>(a[i] ^ b[i]);
    return difference == 0;
}

}  // namespace

bool EncryptTextAes(CBuffer& buffer, const CString& passphrase)
{
    const std::string secret = passphrase.ToUtf8();
    BYTE salts[2 * kSaltSize];
    if (!GenerateRandomBytes(salts, sizeof salts))
        return false;
    CKey encryptionKey;
    CKey authenticationKey;
    if (!DeriveKey(secret, salts, encryptionKey) || !DeriveKey(secret, salts + kSaltSize, authenticationKey))
        return false;

    CBuffer block;
    if (!block.Append(kMagic, kMagicSize) || !block.Append(salts, sizeof salts))
        return false;
    CBuffer cipherKey;
    if (!MakeCipherKey(encryptionKey, cipherKey))
        return false;
    const bool encrypted = CAesCipher(cipherKey).Encrypt(buffer, block);  // appends IV and ciphertext
    WipeBuffer(cipherKey);
    if (!encrypted)
        return false;
    BYTE tag[kTagSize];
    if (!HmacSha256(block.GetData(), block.GetSize(), authenticationKey.Data(), CKey::Size(), tag) ||
        !block.Append(tag, kTagSize))
        return false;
    buffer = std::move(block);
    return true;
}

bool DecryptTextAes(CBuffer& buffer, const CString& passphrase)
{
    const UINT size = buffer.GetSize();
    const BYTE* bytes = buffer.GetData();
    if (size < kCryptBlockMinSize || std::memcmp(bytes, kMagic, kMagicSize) != 0)
        return false;
    const std::string secret = passphrase.ToUtf8();
    CKey authenticationKey;
    if (!DeriveKey(secret, bytes + kAuthenticationSaltOffset, authenticationKey))
        return false;
    const UINT signedSize = size - kTagSize;
    BYTE tag[kTagSize];
    if (!HmacSha256(bytes, signedSize, authenticationKey.Data(), CKey::Size(), tag) ||
        !TagsEqual(tag, bytes + signedSize))
        return false;

    CKey encryptionKey;
    if (!DeriveKey(secret, bytes + kEncryptionSaltOffset, encryptionKey))
        return false;
    CBuffer cipherKey;
    CBuffer sealed;
    if (!MakeCipherKey(encryptionKey, cipherKey) || !sealed.SetBytes(bytes + kHeaderSize, signedSize - kHeaderSize))
        return false;
    CBuffer plaintext;
    // Refuses a block with no ciphertext after the IV and a padding that
    // is not 1 to 16 bytes each holding the count.
    const bool decrypted = CAesCipher(cipherKey).Decrypt(sealed, plaintext);
    WipeBuffer(cipherKey);
    if (!decrypted)
        return false;
    buffer = std::move(plaintext);
    return true;
}
