#pragma once
// AES in CBC mode with PKCS #7 padding and a fresh random IV per message.
//
// An encrypted message is the 16-byte IV followed by the ciphertext, whose
// length is a multiple of 16 and at least one block (an empty message still
// carries a whole block of padding). The format has no authentication tag:
// it hides the text but does not prove it unaltered, so callers that must
// detect tampering check the plaintext themselves.

#include "qbclient/core/buffers/Buffer.h"
#include "platform/Types.h"

#include <vector>

inline constexpr UINT kAesBlockSize = 16;

// Fills 16 bytes from the system's cryptographic random generator. Safe on
// any thread. False when the generator failed; the bytes are then not to be
// used.
bool GenerateRandomIv(BYTE* iv);

class CAesCipher {
public:
    // Copies the key and chooses the variant by its length: 16, 24 or 32
    // bytes give AES-128, -192 or -256. A length of 128, 192 or 256 is taken
    // as a count of bits, and the first 16, 24 or 32 bytes are the key. Any
    // other length makes a cipher that fails every operation.
    explicit CAesCipher(const CBuffer& key);
    ~CAesCipher();
    CAesCipher(const CAesCipher&) = delete;
    CAesCipher& operator=(const CAesCipher&) = delete;

    // Whether the key had a usable length.
    bool IsUsable() const { return m_rounds != 0; }
    // 10, 12 or 14; 0 for an unusable key.
    int GetRounds() const { return m_rounds; }

    // Pads the plaintext with n bytes of value n (1 to 16, so that the length
    // becomes a multiple of 16), encrypts it under a new random IV and
    // appends the IV and the ciphertext to `output`. False, with `output`
    // unchanged, when the key is unusable, no IV could be drawn or the result
    // would not fit a buffer.
    bool Encrypt(const CBuffer& plaintext, CBuffer& output) const;

    // Decrypts IV-then-ciphertext and removes the padding; `output` is
    // replaced by the plaintext. Fails when the key is unusable, when the
    // input is shorter than 32 bytes or not a multiple of 16, or when the
    // padding is not 1 to 16 bytes that all hold their count (a wrong key
    // shows itself this way too, most of the time). On failure `output` is
    // left as it was and no decrypted byte is kept.
    bool Decrypt(const CBuffer& input, CBuffer& output) const;

private:
    std::vector<BYTE> m_key;
    int m_rounds = 0;
};
