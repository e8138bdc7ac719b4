#pragma once
// PBKDF2 (RFC 8018, PKCS #5 v2) with HMAC-SHA-1 or HMAC-SHA-256: stretches a
// password and a salt into key bytes. The last block of the output is cut to
// the length asked for.
//
// Lengths: the password may be of any length and may be empty; the salt must
// not be empty; salt, output and iteration count must be at least 1 and at
// most 2,147,483,647 (the widest the underlying library takes).

#include "platform/Types.h"

#include <cstddef>
#include <string>

// 0 on success, -1 on error (a length or count out of range, no memory); the
// output is not written on error.
int Pbkdf2HmacSha1(const void* password, size_t passwordLength, const void* salt, size_t saltLength, BYTE* output,
                   size_t outputLength, UINT iterations);
int Pbkdf2HmacSha256(const void* password, size_t passwordLength, const void* salt, size_t saltLength,
                     BYTE* output, size_t outputLength, UINT iterations);

// The hash a key derivation uses, by its stored number.
enum Pbkdf2Hash : int {
    PBKDF2_HASH_SHA1 = 0,
    PBKDF2_HASH_SHA256 = 1,
};

// The same derivation with the hash chosen by number (any other number
// fails). True on success.
bool DeriveKeyPbkdf2(const std::string& password, const std::string& salt, BYTE* output, size_t outputLength,
                     UINT iterations, int hash);
bool DeriveKeyPbkdf2Raw(const void* password, size_t passwordLength, const void* salt, size_t saltLength,
                        BYTE* output, size_t outputLength, UINT iterations, int hash);
