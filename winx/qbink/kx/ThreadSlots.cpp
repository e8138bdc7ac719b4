#include "qbink/kx/ThreadSlots.h"

#include <atomic>
#include <map>
#include <utility>

namespace kx::ThreadSlots {

namespace {

struct Entry {
    void* value = nullptr;
    Cleanup cleanup = nullptr;
};

// One per thread; its destructor runs at thread end.
class SlotTable {
public:
    SlotTable() = default;
    SlotTable(const SlotTable&) = delete;
    SlotTable& operator=(const SlotTable&) = delete;
    ~SlotTable()
    {
        // A cleanup may touch the table again (it is still alive here).
        while (!m_entries.empty()) {
            const auto first = m_entries.begin();
            const Entry entry = first->second;
            m_entries.erase(first);
            if (entry.cleanup && entry.value)
                entry.cleanup(entry.value);
        }
    }

    std::map<uint32_t, Entry>& Entries() { return m_entries; }

private:
    std::map<uint32_t, Entry> m_entries;
};

std::atomic<uint32_t> g_lastKey{0};

SlotTable& Table()
{
    thread_local SlotTable table;
    return table;
}

}  // namespace

uint32_t newKey()
{
    return g_lastKey.fetch_add(1, std::memory_order_relaxed) + 1;
}

void* set(uint32_t key, void* value, Cleanup cleanup)
{
    auto& entries = Table().Entries();
    Entry& entry = entries[key];
    return std::exchange(entry, Entry{value, cleanup}).value;
}

void* get(uint32_t key)
{
    auto& entries = Table().Entries();
    const auto found = entries.find(key);
    return found == entries.end() ? nullptr : found->second.value;
}

void** slot(uint32_t key)
{
    auto& entries = Table().Entries();
    const auto found = entries.find(key);
    return found == entries.end() ? nullptr : &found->second.value;
}

void dispose(uint32_t key)
{
    auto& entries = Table().Entries();
    const auto found = entries.find(key);
    if (found == entries.end())
        return;
    const Entry entry = found->second;
    entries.erase(found);
    if (entry.cleanup && entry.value)
        entry.cleanup(entry.value);
}

}  // namespace kx::ThreadSlots
