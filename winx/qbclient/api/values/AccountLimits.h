#pragma once
// The account limits the service reported (maximum note size, resource
// size, linked notebooks ...), kept in the note database so that they are
// known without asking again. CQBAccountLimits reads and writes them;
// CQBTier2AccountLimits keeps them in the base item's ORBIS_TIER2LIMITS
// blob. Every getter decodes the stored blob again; nothing is cached.

#include "qbclient/api/orbis/Types_types.h"

#include "platform/Types.h"

#include <cstdint>

class CBuffer;
class CQBBase;
class CTran;

namespace qbsync {

class CQBAccountLimits {
public:
    // Not owned.
    explicit CQBAccountLimits(CQBBase* base) : m_base(base) {}
    virtual ~CQBAccountLimits() = default;

    // `limits` starts with no field set; true only when the database is
    // open and the stored blob reads and decodes.
    bool GetLimits(quillbox::orbis::AccountLimits& limits);
    bool StoreLimits(CTran& tran, const quillbox::orbis::AccountLimits& limits);

    // True, with the value, when the stored limits hold that field; the
    // output is left alone otherwise.
    bool GetNoteSizeMax(std::int64_t& value);
    bool GetResourceSizeMax(std::int64_t& value);
    bool GetUserLinkedNotebookMax(std::int32_t& value);

protected:
    virtual bool LoadBlob(CBuffer& buffer) = 0;
    virtual bool StoreBlob(CTran& tran, const CBuffer& buffer) = 0;

    CQBBase* const m_base;
};

class CQBTier2AccountLimits : public CQBAccountLimits {
public:
    using CQBAccountLimits::CQBAccountLimits;

protected:
    bool LoadBlob(CBuffer& buffer) override;
    bool StoreBlob(CTran& tran, const CBuffer& buffer) override;
};

}  // namespace qbsync
