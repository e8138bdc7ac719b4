#pragma once
// The encrypted block of the program's own secrets and of encrypted note
// passages (magic "QBC0"):
//
//   "QBC0" | encryption-key salt (16) | authentication-key salt (16) |
//   IV (16) | AES-128-CBC ciphertext, PKCS #7 padded | HMAC-SHA-256 (32)
//
// Both keys are PBKDF2-HMAC-SHA-256 of the pass phrase's UTF-8 bytes with
// their salt, 50000 iterations, 16 bytes. The tag covers everything before
// it, so a wrong pass phrase or a damaged block is refused before the
// cipher runs. Salts and IV come from the system's random source.
//
// Re-entrant: any thread may call them.

#include "platform/String.h"
#include "platform/Types.h"

class CBuffer;

// The magic, the two salts, no IV and the tag: the least a block can be.
inline constexpr UINT kCryptBlockMinSize = 68;

// Replaces the plaintext in `buffer` by its block. False (the buffer
// unchanged) only when memory runs out or the cipher or the random source
// fails.
[[nodiscard]] bool EncryptTextAes(CBuffer& buffer, const CString& passphrase);

// Replaces a block in `buffer` by its plaintext when the block is at least
// kCryptBlockMinSize bytes, starts with "QBC0", its tag verifies under the
// pass phrase and its ciphertext decrypts with valid padding. Otherwise
// false, and the buffer is unchanged.
[[nodiscard]] bool DecryptTextAes(CBuffer& buffer, const CString& passphrase);
