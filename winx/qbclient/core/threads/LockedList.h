#pragma once
// A list of pointers guarded by its own critical section. The list does not
// own what its pointers point to. Single operations lock by themselves; a
// walk or a sequence of operations that must see one state holds Lock().

#include "qbclient/core/threads/CriticalSectionLock.h"

#include "platform/Sync.h"

#include <algorithm>
#include <cstddef>
#include <list>

template <class T>
class CLockedList {
public:
    using List = std::list<T*>;

    // The list itself, for as long as this object holds the lock.
    class CAccess {
    public:
        explicit CAccess(CLockedList& owner) : m_lock(owner.m_section), m_list(owner.m_list) {}
        List& operator*() const { return m_list; }
        List* operator->() const { return &m_list; }

    private:
        CCriticalSectionLock m_lock;
        List& m_list;
    };

    CLockedList() = default;
    CLockedList(const CLockedList&) = delete;
    CLockedList& operator=(const CLockedList&) = delete;

    CAccess Lock() { return CAccess(*this); }

    void Add(T* item)
    {
        CCriticalSectionLock lock(m_section);
        m_list.push_back(item);
    }
    // Removes the first entry equal to `item`; false when there is none.
    bool Remove(T* item)
    {
        CCriticalSectionLock lock(m_section);
        auto found = std::find(m_list.begin(), m_list.end(), item);
        if (found == m_list.end())
            return false;
        m_list.erase(found);
        return true;
    }
    bool Contains(T* item)
    {
        CCriticalSectionLock lock(m_section);
        return std::find(m_list.begin(), m_list.end(), item) != m_list.end();
    }
    size_t GetCount()
    {
        CCriticalSectionLock lock(m_section);
        return m_list.size();
    }

private:
    CCriticalSection m_section;
    List m_list;
};

template <class T>
using CLockedPtrList = CLockedList<T>;
