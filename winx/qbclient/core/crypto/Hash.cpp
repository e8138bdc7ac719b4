#include "qbclient/core/crypto/Hash.h"

#include <openssl/evp.h>

namespace qb::detail {

void DigestContextFree::operator()(evp_md_ctx_st* context) const
{
    EVP_MD_CTX_free(context);
}

}  // namespace qb::detail

namespace {

using qb::detail::DigestContextPtr;

bool InitDigest(DigestContextPtr& state, const EVP_MD* algorithm)
{
    state.reset(EVP_MD_CTX_new());
    if (state && EVP_DigestInit_ex(state.get(), algorithm, nullptr) == 1)
        return true;
    state.reset();
    return false;
}

bool UpdateDigest(DigestContextPtr& state, const void* data, size_t length)
{
    if (!state)
        return false;
    if (length == 0)
        return true;
    return EVP_DigestUpdate(state.get(), data, length) == 1;
}

// The digest, then the context is released so that nothing of the message
// stays behind in it (EVP_MD_CTX_free wipes the state it frees).
bool FinalDigest(DigestContextPtr& state, BYTE* digest)
{
    if (!digest) {
        state.reset();
        return true;
    }
    if (!state)
        return false;
    const bool ok = EVP_DigestFinal_ex(state.get(), digest, nullptr) == 1;
    state.reset();
    return ok;
}

}  // namespace

bool Sha1Init(Sha1Context& context)
{
    return InitDigest(context.state, EVP_sha1());
}

bool Sha1Update(Sha1Context& context, const void* data, size_t length)
{
    return UpdateDigest(context.state, data, length);
}

bool Sha1Final(Sha1Context& context, BYTE* digest)
{
    return FinalDigest(context.state, digest);
}

bool Sha256Init(Sha256Context& context)
{
    return InitDigest(context.state, EVP_sha256());
}

bool Sha256Update(Sha256Context& context, const void* data, size_t length)
{
    return UpdateDigest(context.state, data, length);
}

bool Sha256Final(Sha256Context& context, BYTE* digest)
{
    return FinalDigest(context.state, digest);
}
