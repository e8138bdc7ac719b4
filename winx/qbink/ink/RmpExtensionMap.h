#pragma once
// kx::ink::RmpExtensionMap: the elements of an RMP request that the library
// does not read itself (the recognition store, answers of newer versions),
// kept as complete elements by name and written back on the next save.
//
// Ordered bytewise by name. Owned by the caller of the reader or writer (the
// ink control keeps one per page).

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

namespace kx::ink {

class RmpExtensionMap {
public:
    // Appends the bytes to the entry of that name (made when missing);
    // nothing for no bytes.
    void append(std::string_view name, std::string_view bytes);
    // The entry's bytes, or null when the name has none.
    const std::string* get(std::string_view name) const;
    void erase(std::string_view name);
    void clear() { m_entries.clear(); }

    size_t size() const { return m_entries.size(); }
    // Every entry's bytes together.
    size_t totalBytes() const;
    const std::map<std::string, std::string, std::less<>>& entries() const { return m_entries; }

private:
    std::map<std::string, std::string, std::less<>> m_entries;
};

}  // namespace kx::ink
