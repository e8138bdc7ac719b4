// CListenerNameRegistry: listener names for diagnostics.

#include "qbclient/store/items/ListenerNameRegistry.h"

#include <cstdint>
#include <string_view>

void CListenerNameRegistry::SetName(const void* listener, const char16_t* name)
{
    CString text = name ? name : u"";
    if (text.IsEmpty())
        text.Format(u"%08x", static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(listener)));
    CCriticalSectionScope scope(m_section);
    m_names[listener] = text;
}

void CListenerNameRegistry::MarkDeleted(const void* listener)
{
    CCriticalSectionScope scope(m_section);
    const auto found = m_names.find(listener);
    static constexpr std::u16string_view kDeleted = u" (DELETED)";
    if (found != m_names.end() && !std::u16string_view(found->second.GetString()).ends_with(kDeleted))
        found->second += kDeleted.data();
}

CString CListenerNameRegistry::GetName(const void* listener) const
{
    CCriticalSectionScope scope(m_section);
    const auto found = m_names.find(listener);
    return found != m_names.end() ? found->second : CString();
}
