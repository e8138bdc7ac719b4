#include "qbclient/core/crypto/Pbkdf2.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <climits>

namespace {

constexpr size_t kHmacBlockSize = 64;
constexpr size_t kMaxLength = INT_MAX;

int Pbkdf2(const EVP_MD* algorithm, const void* password, size_t passwordLength, const void* salt,
           size_t saltLength, BYTE* output, size_t outputLength, UINT iterations)
{
    if (iterations == 0 || iterations > kMaxLength || outputLength == 0 || outputLength > kMaxLength ||
        saltLength == 0 || saltLength > kMaxLength || !salt || !output)
        return -1;
    if (passwordLength && !password)
        return -1;

    // The password is the HMAC key, and a key longer than the hash block is
    // replaced by its digest anyway; doing it here lets a password of any
    // length through the library's int-sized interface.
    BYTE hashedPassword[EVP_MAX_MD_SIZE];
    if (passwordLength > kHmacBlockSize) {
        unsigned int hashedLength = 0;
        if (EVP_Digest(password, passwordLength, hashedPassword, &hashedLength, algorithm, nullptr) != 1)
            return -1;
        password = hashedPassword;
        passwordLength = hashedLength;
    }
    static const char kEmpty[1] = {};
    const char* passwordBytes = passwordLength ? static_cast<const char*>(password) : kEmpty;
    const int ok = PKCS5_PBKDF2_HMAC(passwordBytes, static_cast<int>(passwordLength),
                                     static_cast<const unsigned char*>(salt), static_cast<int>(saltLength),
                                     static_cast<int>(iterations), algorithm, static_cast<int>(outputLength),
                                     output);
    OPENSSL_cleanse(hashedPassword, sizeof hashedPassword);
    return ok == 1 ? 0 : -1;
}

const EVP_MD* HashByNumber(int hash)
{
    switch (hash) {
    case PBKDF2_HASH_SHA1:
        return EVP_sha1();
    case PBKDF2_HASH_SHA256:
        return EVP_sha256();
    default:
        return nullptr;
    }
}

}  // namespace

int Pbkdf2HmacSha1(const void* password, size_t passwordLength, const void* salt, size_t saltLength, BYTE* output,
                   size_t outputLength, UINT iterations)
{
    return Pbkdf2(EVP_sha1(), password, passwordLength, salt, saltLength, output, outputLength, iterations);
}

int Pbkdf2HmacSha256(const void* password, size_t passwordLength, const void* salt, size_t saltLength,
                     BYTE* output, size_t outputLength, UINT iterations)
{
    return Pbkdf2(EVP_sha256(), password, passwordLength, salt, saltLength, output, outputLength, iterations);
}

bool DeriveKeyPbkdf2(const std::string& password, const std::string& salt, BYTE* output, size_t outputLength,
                     UINT iterations, int hash)
{
    return DeriveKeyPbkdf2Raw(password.data(), password.size(), salt.data(), salt.size(), output, outputLength,
                              iterations, hash);
}

bool DeriveKeyPbkdf2Raw(const void* password, size_t passwordLength, const void* salt, size_t saltLength,
                        BYTE* output, size_t outputLength, UINT iterations, int hash)
{
    const EVP_MD* algorithm = HashByNumber(hash);
    return algorithm &&
           Pbkdf2(algorithm, password, passwordLength, salt, saltLength, output, outputLength, iterations) == 0;
}
