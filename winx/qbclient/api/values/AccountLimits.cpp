#include "qbclient/api/values/AccountLimits.h"

#include "qbclient/api/wire/BufferSerializers.h"

#include "qbclient/store/notedb/QBBase.h"

namespace qbsync {

using quillbox::orbis::AccountLimits;

bool CQBAccountLimits::GetLimits(AccountLimits& limits)
{
    limits = AccountLimits();
    if (!m_base || !m_base->IsOpen())
        return false;
    CBuffer bytes;
    return LoadBlob(bytes) && DeserializeAccountLimits(limits, bytes);
}

bool CQBAccountLimits::StoreLimits(CTran& tran, const AccountLimits& limits)
{
    CBuffer bytes;
    return SerializeAccountLimits(limits, bytes) && StoreBlob(tran, bytes);
}

bool CQBAccountLimits::GetNoteSizeMax(std::int64_t& value)
{
    AccountLimits limits;
    if (!GetLimits(limits) || !limits.__isset.noteSizeMax)
        return false;
    value = limits.noteSizeMax;
    return true;
}

bool CQBAccountLimits::GetResourceSizeMax(std::int64_t& value)
{
    AccountLimits limits;
    if (!GetLimits(limits) || !limits.__isset.resourceSizeMax)
        return false;
    value = limits.resourceSizeMax;
    return true;
}

bool CQBAccountLimits::GetUserLinkedNotebookMax(std::int32_t& value)
{
    AccountLimits limits;
    if (!GetLimits(limits) || !limits.__isset.userLinkedNotebookMax)
        return false;
    value = limits.userLinkedNotebookMax;
    return true;
}

bool CQBTier2AccountLimits::LoadBlob(CBuffer& buffer)
{
    return m_base->GetBlob(m_base->GetBaseItemUid(), m_base->Aid(AttrDict::ORBIS_TIER2LIMITS), buffer);
}

bool CQBTier2AccountLimits::StoreBlob(CTran& tran, const CBuffer& buffer)
{
    return m_base->SetBlobInTran(tran, m_base->GetBaseItemUid(), m_base->Aid(AttrDict::ORBIS_TIER2LIMITS),
                                 buffer.GetData(), buffer.GetSize());
}

}  // namespace qbsync
