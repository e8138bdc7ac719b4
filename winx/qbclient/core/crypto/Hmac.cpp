#include "qbclient/core/crypto/Hmac.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace {

constexpr size_t kHmacBlockSize = 64;

bool Hmac(const EVP_MD* algorithm, const void* message, size_t messageLength, const void* key, size_t keyLength,
          BYTE* output)
{
    static const BYTE kNoByte = 0;
    BYTE hashedKey[EVP_MAX_MD_SIZE];
    if (keyLength > kHmacBlockSize) {
        unsigned int hashedLength = 0;
        if (EVP_Digest(key, keyLength, hashedKey, &hashedLength, algorithm, nullptr) != 1)
            return false;
        key = hashedKey;
        keyLength = hashedLength;
    }
    // OpenSSL wants a non-null key and message even when they are empty.
    const BYTE* keyBytes = keyLength ? static_cast<const BYTE*>(key) : &kNoByte;
    const BYTE* messageBytes = messageLength ? static_cast<const BYTE*>(message) : &kNoByte;
    const bool ok = HMAC(algorithm, keyBytes, static_cast<int>(keyLength), messageBytes, messageLength, output,
                         nullptr) != nullptr;
    OPENSSL_cleanse(hashedKey, sizeof hashedKey);
    return ok;
}

}  // namespace

bool HmacSha1(const void* message, size_t messageLength, const void* key, size_t keyLength, BYTE* output)
{
    return Hmac(EVP_sha1(), message, messageLength, key, keyLength, output);
}

bool HmacSha256(const void* message, size_t messageLength, const void* key, size_t keyLength, BYTE* output)
{
    return Hmac(EVP_sha256(), message, messageLength, key, keyLength, output);
}
