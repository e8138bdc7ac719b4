#include "qbclient/core/crypto/Md5.h"

#include <openssl/evp.h>

#include <cstring>

namespace {

constexpr char16_t kHexDigits[] = u"0123456789abcdef";

void WriteHex(const BYTE* digest, char16_t* out)
{
    for (std::size_t i = 0; i < CMd5::kDigestSize; ++i) {
        out[i * 2] = kHexDigits[digest[i] >> 4];
        out[i * 2 + 1] = kHexDigits[digest[i] & 0x0F];
    }
}

}  // namespace

struct CMd5::Context {
    Context() : digest(EVP_MD_CTX_new()) {}
    ~Context() { EVP_MD_CTX_free(digest); }
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    EVP_MD_CTX* digest;
    bool ok = false;
};

CMd5::CMd5() = default;
CMd5::~CMd5() = default;

void CMd5::Init()
{
    m_context = std::make_unique<Context>();
    m_context->ok = m_context->digest && EVP_DigestInit_ex(m_context->digest, EVP_md5(), nullptr) == 1;
}

void CMd5::Update(const void* bytes, std::size_t count)
{
    if (!m_context)
        Init();
    if (count == 0 || !bytes)
        return;
    if (m_context->ok)
        m_context->ok = EVP_DigestUpdate(m_context->digest, bytes, count) == 1;
}

void CMd5::Final()
{
    if (!m_context)
        Init();
    unsigned int length = 0;
    if (!m_context->ok || EVP_DigestFinal_ex(m_context->digest, m_digest, &length) != 1 || length != kDigestSize)
        std::memset(m_digest, 0, sizeof m_digest);
    m_context.reset();
}

void CMd5::Compute(const void* bytes, std::size_t count)
{
    Init();
    Update(bytes, count);
    Final();
}

void Md5DigestToHex(const BYTE digest[CMd5::kDigestSize], CString& out)
{
    char16_t text[CMd5::kDigestSize * 2];
    WriteHex(digest, text);
    out = CString(text, static_cast<int>(CMd5::kDigestSize * 2));
}

CString Md5ToHex(CMd5& md5, const void* bytes, std::size_t count, CString& out)
{
    md5.Compute(bytes, count);
    Md5DigestToHex(md5.GetDigest(), out);
    return out;
}

void Md5ToHexBuffer(CMd5& md5, const void* bytes, std::size_t count, char16_t* buffer)
{
    md5.Compute(bytes, count);
    WriteHex(md5.GetDigest(), buffer);
    buffer[CMd5::kDigestSize * 2] = 0;
}
