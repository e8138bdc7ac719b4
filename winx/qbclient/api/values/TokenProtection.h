#pragma once
// The protection of the account's authentication token at rest. The token
// provider never stores a token as plain text: it stores the text this file
// makes of it, and turns that text back into the token after loading.
//
// The key (TokenKey) is derived from the key material (a pass-phrase and a
// salt, both settings of the program) and the caller's text (the device
// identifier of the sync context): PBKDF2-HMAC-SHA1 with 4096 iterations,
// 16 bytes. The stored form is lower-case hexadecimal of IV ‖ ciphertext:
// AES-128-CBC with a fresh random IV and PKCS #7 padding (1 to 16 bytes).
// The note database then seals that text once more with the per-user data
// protection before it reaches the disk.
//
// Every failure (decoding, length, padding, a key that cannot be derived)
// gives the empty string; the provider then treats the token as absent and
// signs in again. Nothing here is logged.

#include "qbclient/core/buffers/Buffer.h"

#include <string>

namespace qbsync {

// The settings the key is derived from. The defaults are the program's own
// values; a token stored under other values does not decrypt. An empty
// salt is refused (the defaults stay).
struct TokenKeyMaterial {
    std::string passPhrase;
    std::string salt;
};
TokenKeyMaterial GetTokenKeyMaterial();
bool SetTokenKeyMaterial(const TokenKeyMaterial& material);

class TokenKey {
public:
    // Derives the key from the key material and `text`.
    explicit TokenKey(const std::string& text);

    // False when the derivation failed (every use then fails).
    bool IsValid() const { return m_key.GetSize() == 16; }
    const CBuffer& Bytes() const { return m_key; }

private:
    CBuffer m_key;
};

// The stored form of `token`; empty for an empty token or a failure.
std::string EncryptToken(const TokenKey& key, const std::string& token);
// The token; empty for an empty, damaged or foreign stored text.
std::string DecryptToken(const TokenKey& key, const std::string& stored);

}  // namespace qbsync
