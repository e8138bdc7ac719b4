#include "qbclient/sync/ondemand/PriorityRequestQueue.h"

namespace qbsync {

void PriorityRequestQueue::Push(UINT uid, int priority)
{
    std::lock_guard<std::mutex> guard(m_lock);
    const auto found = m_queued.find(uid);
    if (found == m_queued.end()) {
        m_queued.emplace(uid, priority);
        m_heap.push({priority, uid});
    } else if (found->second < priority) {
        m_heap.push({priority, uid});  // the map keeps the first priority
    }
}

bool PriorityRequestQueue::Pop(UINT& uid, int& priority)
{
    std::lock_guard<std::mutex> guard(m_lock);
    while (!m_heap.empty()) {
        const Entry top = m_heap.top();
        m_heap.pop();
        if (m_queued.erase(top.uid) == 0)
            continue;  // a duplicate of an entry already taken
        uid = top.uid;
        priority = top.priority;
        return true;
    }
    return false;
}

bool PriorityRequestQueue::Contains(UINT uid) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_queued.count(uid) != 0;
}

bool PriorityRequestQueue::IsEmpty() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_queued.empty();
}

void PriorityRequestQueue::Clear()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_heap = {};
    m_queued.clear();
}

}  // namespace qbsync
