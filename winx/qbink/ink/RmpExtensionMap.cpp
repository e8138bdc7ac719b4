#include "qbink/ink/RmpExtensionMap.h"

namespace kx::ink {

void RmpExtensionMap::append(std::string_view name, std::string_view bytes)
{
    if (bytes.empty())
        return;
    auto found = m_entries.find(name);
    if (found == m_entries.end())
        found = m_entries.emplace(std::string(name), std::string()).first;
    found->second.append(bytes);
}

const std::string* RmpExtensionMap::get(std::string_view name) const
{
    const auto found = m_entries.find(name);
    return found == m_entries.end() ? nullptr : &found->second;
}

void RmpExtensionMap::erase(std::string_view name)
{
    const auto found = m_entries.find(name);
    if (found != m_entries.end())
        m_entries.erase(found);
}

size_t RmpExtensionMap::totalBytes() const
{
    size_t total = 0;
    for (const auto& [name, bytes] : m_entries)
        total += bytes.size();
    return total;
}

}  // namespace kx::ink
