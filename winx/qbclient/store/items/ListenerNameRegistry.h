#pragma once
// CListenerNameRegistry: the names under which listeners registered with
// the database controller, for diagnostics. Entries stay until the registry
// goes; a listener that left is marked " (DELETED)".

#include "platform/String.h"
#include "platform/Sync.h"

#include <map>

class CListenerNameRegistry {
public:
    CListenerNameRegistry() = default;
    CListenerNameRegistry(const CListenerNameRegistry&) = delete;
    CListenerNameRegistry& operator=(const CListenerNameRegistry&) = delete;

    // An empty name is replaced by the listener's address ("%08x").
    void SetName(const void* listener, const char16_t* name);
    // Appends " (DELETED)" to the listener's name when it has one.
    void MarkDeleted(const void* listener);
    // Empty when the listener never registered.
    CString GetName(const void* listener) const;

private:
    mutable CCriticalSection m_section;
    std::map<const void*, CString> m_names;
};
