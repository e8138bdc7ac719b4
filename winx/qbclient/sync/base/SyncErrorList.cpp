#include "qbclient/sync/base/SyncErrorList.h"

#include "qbclient/sync/base/LogExcerpt.h"

#include "qbclient/core/diagnostics/Logger.h"

#include <cstdint>

namespace qbsync {

CSyncErrorList::CSyncErrorList()
{
    QB_LOG_DEBUG(u"CSyncErrorList::ctor: %08x\n", static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(this)));
}

CSyncErrorList::~CSyncErrorList() = default;

void CSyncErrorList::Add(std::string_view category, std::string_view detail)
{
    SyncErrorEntry entry{LogExcerpt(category), LogExcerpt(detail)};
    CCriticalSectionScope lock(m_lock);
    if (m_entries.size() >= kMaxEntries)
        m_entries.pop_front();
    m_entries.push_back(std::move(entry));
}

std::vector<SyncErrorEntry> CSyncErrorList::TakeAll()
{
    std::deque<SyncErrorEntry> taken;
    {
        CCriticalSectionScope lock(m_lock);
        taken.swap(m_entries);
    }
    return {std::make_move_iterator(taken.begin()), std::make_move_iterator(taken.end())};
}

std::size_t CSyncErrorList::GetCount()
{
    CCriticalSectionScope lock(m_lock);
    return m_entries.size();
}

}  // namespace qbsync
