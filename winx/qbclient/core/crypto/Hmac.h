#pragma once
// HMAC (RFC 2104) over SHA-1 and SHA-256. Both hashes work on 64-byte
// blocks; a key longer than a block is replaced by its digest, as the
// standard says, so keys of any length are accepted.
//
// The output receives the 20- or 32-byte code. False only when the hash
// could not be computed (no memory); the output is not written then.

#include "platform/Types.h"

#include <cstddef>

bool HmacSha1(const void* message, size_t messageLength, const void* key, size_t keyLength, BYTE* output);
bool HmacSha256(const void* message, size_t messageLength, const void* key, size_t keyLength, BYTE* output);
