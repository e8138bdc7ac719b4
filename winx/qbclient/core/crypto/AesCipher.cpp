#include "qbclient/core/crypto/AesCipher.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

namespace {

struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContextPtr = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

// Key bytes used from a key of the given length; 0 when the length is not
// one of the accepted ones.
size_t UsableKeyBytes(UINT length)
{
    switch (length) {
    case 16:
    case 24:
    case 32:
        return length;
    case 128:
    case 192:
    case 256:
        return length / 8;
    default:
        return 0;
    }
}

const EVP_CIPHER* CbcCipherFor(size_t keyBytes)
{
    switch (keyBytes) {
    case 16:
        return EVP_aes_128_cbc();
    case 24:
        return EVP_aes_192_cbc();
    default:
        return EVP_aes_256_cbc();
    }
}

// Runs AES-CBC over whole blocks (the padding is ours, the library's is off).
bool RunCbc(const std::vector<BYTE>& key, bool encrypt, const BYTE* iv, const BYTE* input, size_t length,
            BYTE* output)
{
    CipherContextPtr context(EVP_CIPHER_CTX_new());
    if (!context ||
        EVP_CipherInit_ex(context.get(), CbcCipherFor(key.size()), nullptr, key.data(), iv, encrypt ? 1 : 0) != 1)
        return false;
    EVP_CIPHER_CTX_set_padding(context.get(), 0);
    size_t done = 0;
    while (done < length) {
        // The library counts in int; large messages go in slices.
        const size_t slice = std::min<size_t>(length - done, 1u << 30);
        int written = 0;
        if (EVP_CipherUpdate(context.get(), output + done, &written, input + done, static_cast<int>(slice)) != 1 ||
            static_cast<size_t>(written) != slice)
            return false;
        done += slice;
    }
    int tail = 0;
    return EVP_CipherFinal_ex(context.get(), output + done, &tail) == 1 && tail == 0;
}

// Wipes the whole block of a buffer that held plaintext.
void Wipe(CBuffer& buffer)
{
    if (buffer.GetData())
        OPENSSL_cleanse(buffer.GetData(), buffer.GetCapacity());
}

}  // namespace

bool GenerateRandomIv(BYTE* iv)
{
    return iv && RAND_bytes(iv, static_cast<int>(kAesBlockSize)) == 1;
}

CAesCipher::CAesCipher(const CBuffer& key)
{
    const size_t keyBytes = UsableKeyBytes(key.GetSize());
    if (keyBytes == 0)
        return;
    m_key.assign(key.GetData(), key.GetData() + keyBytes);
    m_rounds = static_cast<int>(keyBytes / 4) + 6;
}

CAesCipher::~CAesCipher()
{
    if (!m_key.empty())
        OPENSSL_cleanse(m_key.data(), m_key.size());
}

bool CAesCipher::Encrypt(const CBuffer& plaintext, CBuffer& output) const
{
    if (!IsUsable())
        return false;
    const UINT size = plaintext.GetSize();
    const UINT padding = kAesBlockSize - size % kAesBlockSize;
    const ULONGLONG added = ULONGLONG(kAesBlockSize) + size + padding;
    if (added > std::numeric_limits<UINT>::max() - output.GetSize())
        return false;

    BYTE iv[kAesBlockSize];
    if (!GenerateRandomIv(iv))
        return false;

    // The padded copy is made first, so that plaintext and output may be the
    // same buffer.
    CBuffer padded;
    BYTE* block = padded.GetWritePointer(size + padding);
    if (!block)
        return false;
    if (size)
        std::memcpy(block, plaintext.GetData(), size);
    std::memset(block + size, static_cast<int>(padding), padding);

    const UINT oldSize = output.GetSize();
    BYTE* target = output.GetWritePointer(static_cast<UINT>(added));
    bool ok = target != nullptr;
    if (ok) {
        std::memcpy(target, iv, kAesBlockSize);
        ok = RunCbc(m_key, true, iv, padded.GetData(), padded.GetSize(), target + kAesBlockSize);
        if (!ok)
            output.SetSize(oldSize);
    }
    Wipe(padded);
    return ok;
}

bool CAesCipher::Decrypt(const CBuffer& input, CBuffer& output) const
{
    const UINT size = input.GetSize();
    if (!IsUsable() || size < 2 * kAesBlockSize || size % kAesBlockSize != 0)
        return false;

    const UINT length = size - kAesBlockSize;
    CBuffer plaintext;
    BYTE* block = plaintext.GetWritePointer(length);
    if (!block)
        return false;
    const BYTE* iv = input.GetData();
    bool ok = RunCbc(m_key, false, iv, iv + kAesBlockSize, length, block);

    // Padding of 1 to 16 bytes, all of them holding the count. Longer runs
    // could only come from a damaged or forged message.
    const BYTE count = block[length - 1];
    ok = ok && count >= 1 && count <= kAesBlockSize;
    for (UINT i = 0; ok && i < count; ++i)
        ok = block[length - 1 - i] == count;
    if (!ok) {
        Wipe(plaintext);
        return false;
    }
    plaintext.SetSize(length - count);
    output = std::move(plaintext);
    return true;
}
