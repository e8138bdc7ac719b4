#pragma once
// SHA-1 and SHA-256, computed in steps: initialise a context, feed it the
// message in as many pieces as convenient, then take the digest.
//
// A context belongs to its caller and is used by one thread at a time. Taking
// the digest clears the context; it must be initialised again before it is
// fed another message. The functions return false only when the context was
// not initialised (or its initialisation ran out of memory): a digest is then
// not written.

#include "platform/Types.h"

#include <cstddef>
#include <memory>

struct evp_md_ctx_st;

inline constexpr size_t kSha1DigestSize = 20;
inline constexpr size_t kSha256DigestSize = 32;

namespace qb::detail {
struct DigestContextFree {
    void operator()(evp_md_ctx_st* context) const;
};
using DigestContextPtr = std::unique_ptr<evp_md_ctx_st, DigestContextFree>;
}  // namespace qb::detail

struct Sha1Context {
    qb::detail::DigestContextPtr state;
};

struct Sha256Context {
    qb::detail::DigestContextPtr state;
};

bool Sha1Init(Sha1Context& context);
bool Sha1Update(Sha1Context& context, const void* data, size_t length);
// Writes the 20-byte digest and clears the context. A null output only
// clears it.
bool Sha1Final(Sha1Context& context, BYTE* digest);

bool Sha256Init(Sha256Context& context);
bool Sha256Update(Sha256Context& context, const void* data, size_t length);
// Writes the 32-byte digest and clears the context. A null output only
// clears it (and succeeds).
bool Sha256Final(Sha256Context& context, BYTE* digest);
