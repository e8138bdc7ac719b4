#include "qbclient/store/notedb/BaseOptimizer.h"

#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/tables/AttrTable.h"

#include <memory>

void CBaseOptimizer::Progress(UINT phase, UINT index, UINT count)
{
    if (m_callback)
        m_callback->OnProgress(*this, phase, index, count);
}

bool CBaseOptimizer::Optimize(DWORD flags)
{
    if (!m_base.IsOpen())
        return false;
    if (m_callback)
        m_callback->OnStart(*this);
    struct TableStep {
        DWORD skip;
        UINT phase;
        AttrTableId table;
    };
    constexpr TableStep kTableSteps[] = {
        {BASE_OPTIMIZE_SKIP_NOTE_ATTR, 4, AttrTableId::Note},
        {BASE_OPTIMIZE_SKIP_RESOURCE_ATTR, 5, AttrTableId::Resource},
        {BASE_OPTIMIZE_SKIP_TAG_ATTR, 6, AttrTableId::Tag},
    };
    constexpr UINT kTableStepCount = 4;
    for (const TableStep& step : kTableSteps) {
        if ((flags & step.skip) != 0)
            continue;
        Progress(step.phase, step.phase - 3, kTableStepCount);
        if (std::unique_ptr<CAttrTable> table = m_base.GetAttrTables().CreateTemporary(step.table)) {
            m_base.GetLock().LockWrite();
            table->CreateTable();  // its result does not stop the optimization
            m_base.GetLock().UnlockWrite();
        }
    }
    if (m_callback)
        m_callback->OnEnd(*this);
    return true;
}
