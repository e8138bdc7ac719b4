#pragma once
// CMd5: MD5 digests (RFC 1321) of resource data, and their text form of 32
// lower-case hexadecimal characters, as the service identifies attachments,
// images and ink.
//
// Use: Init, any number of Update calls, Final; then GetDigest. Final
// clears the running state, so the next message starts with Init again (an
// Update or Final without it starts a new message on its own). Compute does
// all three for one block of bytes.
//
// The algorithm is written here rather than borrowed from a crypto library:
// a library configured to refuse MD5 (as FIPS setups are) must not turn
// every digest into the same sixteen zero bytes. It cannot fail.

#include "platform/String.h"
#include "platform/Types.h"

#include <cstddef>
#include <cstdint>

class CMd5 {
public:
    static constexpr std::size_t kDigestSize = 16;

    CMd5() = default;
    CMd5(const CMd5&) = delete;
    CMd5& operator=(const CMd5&) = delete;

    void Init();
    // Adds bytes to the message; a count of 0 adds nothing.
    void Update(const void* bytes, std::size_t count);
    // Pads the message, writes the digest and clears the running state.
    void Final();
    void Compute(const void* bytes, std::size_t count);

    // The digest of the last Final (all zeros before the first).
    const BYTE* GetDigest() const { return m_digest; }

private:
    void ProcessBlock(const BYTE* block);

    BYTE m_digest[kDigestSize] = {};
    uint32_t m_state[4] = {};
    uint32_t m_bitCount[2] = {};  // message length in bits, low word first
    BYTE m_block[64] = {};        // message bytes not yet processed
    bool m_started = false;       // Init ran since the last Final
};

// Writes the 32 hexadecimal characters of a digest, high digit first.
void Md5DigestToHex(const BYTE digest[CMd5::kDigestSize], CString& out);

// Computes the digest of the bytes with `md5` and returns its text (also
// left in `out`).
CString Md5ToHex(CMd5& md5, const void* bytes, std::size_t count, CString& out);

// Computes the digest and writes its 32 characters and a NUL into `buffer`,
// which must have room for 33 characters.
void Md5ToHexBuffer(CMd5& md5, const void* bytes, std::size_t count, char16_t* buffer);
