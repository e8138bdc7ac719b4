#pragma once
// CRegistryStore: named values under one registry key of the program (and
// optionally one sub-key below it).
//
// No key stays open between calls: every operation opens (creating it when
// missing, also for a read) the key at the path, extended by '\' and the
// sub-key when one is given, does its work and closes it again. Every
// operation answers true on success and false otherwise; nothing is logged.
// The path is set once before use; calls from several threads are then safe.

#include "platform/Registry.h"
#include "platform/String.h"
#include "platform/Types.h"

// Reads a REG_SZ or REG_EXPAND_SZ value (not expanded) into `out`, cut at its
// first zero character. Returns the Win32 code: that of the type and size
// query when it fails, ERROR_INVALID_DATA for a value of another type, else
// that of the read (0 on success).
LONG QueryRegistryString(HKEY key, const char16_t* valueName, CString& out);

class CRegistryStore {
public:
    explicit CRegistryStore(HKEY root = HKEY_CURRENT_USER) : m_root(root) {}

    // The path becomes the given parts joined with '\' (null parts are left
    // out); the key is created or opened to check it.
    bool SetPath(const char16_t* part1, const char16_t* part2 = nullptr, const char16_t* part3 = nullptr);
    HKEY GetRoot() const { return m_root; }
    // The path, followed by '\' and the sub-key when one is given.
    CString& GetKeyPath(CString& out, const char16_t* subKey = nullptr) const;

    // Reads a REG_DWORD of 4 bytes. Missing or of another type: false, and
    // with writeDefault the number's current content is written.
    bool ReadDword(DWORD& value, const char16_t* name, const char16_t* subKey = nullptr,
                   bool writeDefault = false) const;
    // Reads a REG_SZ or REG_EXPAND_SZ (not expanded). Missing or of another
    // type: false, and with writeDefault the text's current content is
    // written (REG_SZ).
    bool ReadString(CString& value, const char16_t* name, const char16_t* subKey = nullptr,
                    bool writeDefault = false) const;
    // Reads a REG_BINARY of exactly `size` bytes. Missing, another type or
    // another length: false, and with writeDefault the buffer's `size` bytes
    // are written.
    bool ReadBinary(void* buffer, DWORD size, const char16_t* name, const char16_t* subKey = nullptr,
                    bool writeDefault = false) const;

    // With onlyIfChanged, an equal stored value (same type, same content)
    // counts as success without a write.
    bool WriteDword(DWORD value, const char16_t* name, const char16_t* subKey = nullptr,
                    bool onlyIfChanged = false) const;
    // A null text is not written (false). Texts compare exactly.
    bool WriteString(const char16_t* value, const char16_t* name, const char16_t* subKey = nullptr,
                     bool onlyIfChanged = false) const;
    bool WriteBinary(const void* data, DWORD size, const char16_t* name, const char16_t* subKey = nullptr,
                     bool onlyIfChanged = false) const;

    // True when the value was deleted.
    bool DeleteValue(const char16_t* name, const char16_t* subKey = nullptr) const;
    // Deletes the sub-key of the store's key with everything below it. An
    // empty sub-key is refused (false): it would wipe the whole store.
    bool DeleteSubtree(const char16_t* subKey) const;

private:
    // Opens (creating when missing) the store's key or its sub-key.
    bool OpenKey(winx::CRegKey& key, const char16_t* subKey) const;

    HKEY m_root;
    CString m_path;
};
