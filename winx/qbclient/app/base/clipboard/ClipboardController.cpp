#include "qbclient/app/base/clipboard/ClipboardController.h"

#include "qbclient/core/crypto/RandomBytes.h"
#include "qbclient/core/lifetime/Singleton.h"

#include "platform/Clock.h"
#include "platform/Thread.h"

#include <algorithm>
#include <cstring>

namespace {

// 256 key bytes from the system's cryptographic random source: a token
// that another program could predict would let its mark-up pass for ours.
// Should the source fail, the tick count in seconds and the thread id
// (each 32-bit little-endian) key it, and the digest of the copied bytes
// still has to match before a paste is trusted.
std::array<BYTE, 256> CreationKey()
{
    std::array<BYTE, 256> key{};
    if (GenerateRandomBytes(key.data(), key.size()))
        return key;
    key.fill(0);
    const DWORD seconds = ::GetTickCount() / 1000;
    const DWORD thread = ::GetCurrentThreadId();
    for (int n = 0; n < 4; ++n) {
        key[n] = static_cast<BYTE>(seconds >> (8 * n));
        key[4 + n] = static_cast<BYTE>(thread >> (8 * n));
    }
    return key;
}

bool Digest(const BYTE* bytes, size_t length, BYTE* digest)
{
    Sha256Context context;
    return Sha256Init(context) && Sha256Update(context, bytes, length) && Sha256Final(context, digest);
}

}  // namespace

CClipboardController::CClipboardController()
    : m_random([] {
          const std::array<BYTE, 256> key = CreationKey();
          return ArcRandom(key.data(), key.size());
      }())
{
}

CClipboardController* CClipboardController::Instance()
{
    return CSingletonT<CClipboardController>::Instance();
}

CString CClipboardController::NewOwnershipToken()
{
    std::lock_guard lock(m_mutex);
    m_token.Format(u"%07u", m_random.Uniform(1000000, 9999999));
    return CString(m_token.View());
}

bool CClipboardController::IsOwnershipToken(const CString& text)
{
    std::lock_guard lock(m_mutex);
    return text == m_token;
}

void CClipboardController::RememberOwnedData(const BYTE* bytes, size_t length)
{
    std::lock_guard lock(m_mutex);
    m_hasOwnedDigest = Digest(bytes, length, m_ownedDigest.data());
}

bool CClipboardController::IsOwnedData(const BYTE* bytes, size_t length)
{
    std::array<BYTE, kSha256DigestSize> digest{};
    if (!Digest(bytes, length, digest.data()))
        return false;
    std::lock_guard lock(m_mutex);
    return m_hasOwnedDigest && digest == m_ownedDigest;
}
