#pragma once
// CListenerList: a list of listeners that may change while it is being
// delivered to.
//
// Adding, removing and delivering take the list's critical section, which a
// delivery holds for its whole walk; it is recursive, so a listener may add
// or remove listeners (itself included) from within a call. A delivery walks
// a snapshot taken at its start, so a listener added meanwhile gets nothing
// from it; a listener removed meanwhile is kept in the removed set and gets
// no further call. Deliveries may nest (a listener that runs pending idle
// calls or a modal loop): the removed set lives until the outermost delivery
// ends, so that no delivery, however deep, calls a listener that is gone.

#include "platform/Sync.h"

#include <algorithm>
#include <iterator>
#include <set>
#include <vector>

template <class Listener>
class CListenerList {
public:
    CListenerList() = default;
    CListenerList(const CListenerList&) = delete;
    CListenerList& operator=(const CListenerList&) = delete;

    CCriticalSection& GetSection() { return m_section; }

    // Appends the listener unless it is there; true when appended.
    bool Add(Listener* listener)
    {
        CCriticalSectionScope scope(m_section);
        if (!listener || std::find(m_listeners.begin(), m_listeners.end(), listener) != m_listeners.end())
            return false;
        m_listeners.push_back(listener);
        return true;
    }

    // True when the listener was in the list. During a delivery it also
    // goes into the removed set.
    bool Remove(Listener* listener)
    {
        CCriticalSectionScope scope(m_section);
        if (m_depth > 0)
            m_removed.insert(listener);
        const auto found = std::find(m_listeners.begin(), m_listeners.end(), listener);
        if (found == m_listeners.end())
            return false;
        m_listeners.erase(found);
        return true;
    }

    // The listeners in list order (the caller holds the section).
    std::vector<Listener*> Snapshot() const
    {
        std::vector<Listener*> listeners;
        std::copy_if(m_listeners.begin(), m_listeners.end(), std::back_inserter(listeners),
                     [](const Listener* listener) { return listener != nullptr; });
        return listeners;
    }

    // Whether the listener was removed during the deliveries in progress.
    bool IsRemoved(const Listener* listener) const
    {
        return m_removed.count(const_cast<Listener*>(listener)) != 0;
    }

    // Calls `call(listener)` for each listener of the snapshot that
    // `takeSnapshot()` gives under the section (the owner's snapshot member,
    // which logs it) and that has not been removed meanwhile. `call` checks
    // IsRemoved itself between several calls to one listener.
    template <class TakeSnapshot, class Call>
    void Deliver(TakeSnapshot&& takeSnapshot, Call&& call)
    {
        CCriticalSectionScope scope(m_section);
        CDepth depth(*this);
        for (Listener* listener : takeSnapshot()) {
            if (!IsRemoved(listener))
                call(*listener);
        }
    }

    int GetDeliveryDepth() const { return m_depth; }

private:
    class CDepth {
    public:
        explicit CDepth(CListenerList& list) : m_list(list) { ++m_list.m_depth; }
        ~CDepth()
        {
            if (--m_list.m_depth == 0)
                m_list.m_removed.clear();
        }
        CDepth(const CDepth&) = delete;
        CDepth& operator=(const CDepth&) = delete;

    private:
        CListenerList& m_list;
    };

    mutable CCriticalSection m_section;
    std::vector<Listener*> m_listeners;
    int m_depth = 0;
    std::set<Listener*> m_removed;
};
