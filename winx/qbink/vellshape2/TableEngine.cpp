#include "qbink/vellshape2/TableEngine.h"

namespace vellshape {

void CTableEngine::Begin(bool tableOption, uint32_t strokeScale)
{
    m_entries.clear();
    m_tableOption = tableOption;
    m_strokeScale = strokeScale == 0 ? 1024 : strokeScale;
}

bool CTableEngine::Add(const TableEntry& entry)
{
    if (m_entries.size() >= kCapacity)
        return false;
    m_entries.push_back(entry);
    m_entries.back().show = 0;
    return true;
}

void CTableEngine::Run(uint32_t)
{
    // Nothing is aligned yet: every entry keeps its geometry and is shown.
    for (TableEntry& entry : m_entries)
        entry.show = 1;
}

TableRecord* CTableEngine::Tables(uint16_t& count) const
{
    count = 0;
    return nullptr;
}

int32_t CTableEngine::StrokeTable(size_t i) const
{
    return i < m_entries.size() ? m_entries[i].table : -1;
}

int32_t CTableEngine::GenerateText()
{
    return 0;
}

}  // namespace vellshape
