#pragma once
// The queue of the on-demand downloads: note (or resource) uids with a
// priority, the highest taken first (order among equal priorities is not
// defined). A uid is queued once; asked for again at a higher priority it
// gets a second entry at that priority, and whichever entry is taken first
// takes the uid out, so the other is dropped when its turn comes.
//
// Any thread; one lock guards the heap and the map.

#include "platform/Types.h"

#include <map>
#include <mutex>
#include <queue>
#include <utility>
#include <vector>

namespace qbsync {

class PriorityRequestQueue {
public:
    void Push(UINT uid, int priority);
    // The top entry's uid and priority; false when the queue is empty.
    bool Pop(UINT& uid, int& priority);
    bool Contains(UINT uid) const;
    bool IsEmpty() const;
    void Clear();

private:
    struct Entry {
        int priority;
        UINT uid;
        bool operator<(const Entry& other) const { return priority < other.priority; }
    };

    mutable std::mutex m_lock;
    std::priority_queue<Entry> m_heap;
    std::map<UINT, int> m_queued;  // uid -> priority of its first entry
};

}  // namespace qbsync
