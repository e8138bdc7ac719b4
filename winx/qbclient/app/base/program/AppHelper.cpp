#include "qbclient/app/base/program/AppHelper.h"

#include "qbclient/core/diagnostics/Logger.h"

void CAppHelper::OnAllocate(UINT newCapacity)
{
    if (newCapacity > kLargeAllocationBytes)
        qb::ProcessLogger().Info(u"CBuffer: allocating %u bytes (%u MB) of memory", newCapacity, newCapacity >> 20);
}

void CAppHelper::OnAllocateFailed(UINT newCapacity)
{
    qb::ProcessLogger().Error(u"CBuffer: failed to allocate %u bytes of memory", newCapacity);
}

void CAppHelper::OnQBThreadStarting(DWORD threadId, const char16_t* name)
{
    qb::ProcessLogger().Info(u"CAppHelper::OnQBThreadStarting: Starting thread [0x%x] %s\n", threadId,
                             name ? name : u"");
}

void CAppHelper::OnQBThreadEnding(DWORD threadId, const char16_t* name)
{
    qb::ProcessLogger().Info(u"CAppHelper::OnQBThreadEnding: Ending thread [0x%x] %s\n", threadId,
                             name ? name : u"");
}
