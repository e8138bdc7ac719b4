#pragma once
// A queue of reference-counted objects under its own critical section: each
// entry holds one reference to its object. The queue type of the service
// request threads. The lock is held only to add or take entries, never
// while an object runs or is released by a taker.

#include "qbclient/core/lifetime/RefCount.h"
#include "qbclient/core/threads/CriticalSectionLock.h"

#include "platform/Sync.h"

#include <deque>
#include <vector>

template <class T>
class CLockedRefList {
public:
    CLockedRefList() = default;
    ~CLockedRefList() { ReleaseAll(); }
    CLockedRefList(const CLockedRefList&) = delete;
    CLockedRefList& operator=(const CLockedRefList&) = delete;

    // Takes one reference to `object` (not null) and queues it at the tail,
    // or at the head.
    void Add(T* object, bool atFront = false)
    {
        CRefCountPtr<T> entry(object);
        CCriticalSectionLock lock(m_section);
        if (atFront)
            m_entries.push_front(std::move(entry));
        else
            m_entries.push_back(std::move(entry));
    }

    // The head entry with its reference; empty when the queue is empty.
    CRefCountPtr<T> TakeFirst()
    {
        CCriticalSectionLock lock(m_section);
        if (m_entries.empty())
            return {};
        CRefCountPtr<T> first = std::move(m_entries.front());
        m_entries.pop_front();
        return first;
    }

    // Every entry, oldest first; the queue is empty afterwards.
    std::vector<CRefCountPtr<T>> TakeAll()
    {
        CCriticalSectionLock lock(m_section);
        std::vector<CRefCountPtr<T>> all(std::make_move_iterator(m_entries.begin()),
                                         std::make_move_iterator(m_entries.end()));
        m_entries.clear();
        return all;
    }

    // Drops every entry's reference (outside the lock) and empties the queue.
    void ReleaseAll() { TakeAll(); }

    size_t GetCount() const
    {
        CCriticalSectionLock lock(m_section);
        return m_entries.size();
    }

private:
    mutable CCriticalSection m_section;
    std::deque<CRefCountPtr<T>> m_entries;
};
