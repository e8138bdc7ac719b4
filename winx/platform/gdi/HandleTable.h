#pragma once
// CHandleTable: drawing objects found by the handle the program holds. The
// handle is the object's address, looked up in the table before use, so a
// stale or made-up handle is refused instead of followed. Private to the
// drawing layer.
//
// Threads: any; an object found is used by one thread at a time, and
// freeing it while another thread still draws with it is the caller's fault,
// as with GDI.

#include <memory>
#include <mutex>
#include <unordered_map>

namespace winx::detail {

template <class Handle, class Object>
class CHandleTable {
public:
    Handle Add(std::unique_ptr<Object> object)
    {
        const auto handle = reinterpret_cast<Handle>(object.get());
        std::lock_guard lock(m_mutex);
        m_objects.emplace(handle, std::move(object));
        return handle;
    }

    // Null for a handle that is not in the table.
    Object* Find(Handle handle)
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_objects.find(handle);
        return found == m_objects.end() ? nullptr : found->second.get();
    }

    bool Remove(Handle handle)
    {
        std::unique_ptr<Object> removed;
        std::lock_guard lock(m_mutex);
        const auto found = m_objects.find(handle);
        if (found == m_objects.end())
            return false;
        removed = std::move(found->second);
        m_objects.erase(found);
        return true;
    }

private:
    std::mutex m_mutex;
    std::unordered_map<Handle, std::unique_ptr<Object>> m_objects;
};

}  // namespace winx::detail
