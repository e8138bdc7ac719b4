#pragma once
// The process-wide list of reported service failures: one entry of two
// texts (a category that names the kind of failure, and a detail) per
// failure, in the order they were added. The store connections add to it
// from any thread; the sync result report takes all entries at once after a
// failed run and sends one analytics event per entry.
//
// The list is bounded: failures outside sync runs also add to it, and it is
// emptied only by its reader, so past kMaxEntries the oldest entries are
// dropped. A detail is kept as a short one-line excerpt (LogExcerpt.h): it
// may hold a service's error page.
//
// The typed recorders, which build an entry from a caught exception, belong
// to the service API (SyncErrorRecording.h).

#include "platform/Sync.h"

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace qbsync {

struct SyncErrorEntry {
    std::string category;
    std::string detail;
};

class CSyncErrorList {
public:
    static constexpr std::size_t kMaxEntries = 1000;

    // Created through CSingletonT<CSyncErrorList>::Instance().
    CSyncErrorList();
    ~CSyncErrorList();
    CSyncErrorList(const CSyncErrorList&) = delete;
    CSyncErrorList& operator=(const CSyncErrorList&) = delete;

    // Appends one entry (dropping the oldest when the list is full).
    void Add(std::string_view category, std::string_view detail);

    // Swaps the whole list out and leaves it empty.
    std::vector<SyncErrorEntry> TakeAll();

    std::size_t GetCount();

private:
    CCriticalSection m_lock;
    std::deque<SyncErrorEntry> m_entries;
};

}  // namespace qbsync
