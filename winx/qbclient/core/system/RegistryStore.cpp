#include "qbclient/core/system/RegistryStore.h"

#include <cstring>
#include <vector>

LONG QueryRegistryString(HKEY key, const char16_t* valueName, CString& out)
{
    DWORD type = REG_NONE;
    DWORD size = 0;
    LONG result = RegQueryValueExW(key, valueName, nullptr, &type, nullptr, &size);
    if (result != ERROR_SUCCESS)
        return result;
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        return static_cast<LONG>(ERROR_INVALID_DATA);
    std::vector<char16_t> text(size / sizeof(char16_t) + 1, u'\0');
    DWORD room = static_cast<DWORD>(text.size() * sizeof(char16_t));
    result = RegQueryValueExW(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &room);
    if (result == ERROR_SUCCESS)
        out = CString(text.data());  // up to the first zero
    return result;
}

bool CRegistryStore::SetPath(const char16_t* part1, const char16_t* part2, const char16_t* part3)
{
    m_path.Empty();
    for (const char16_t* part : {part1, part2, part3}) {
        if (!part)
            continue;
        if (!m_path.IsEmpty())
            m_path += u'\\';
        m_path += part;
    }
    winx::CRegKey key;
    return OpenKey(key, nullptr);
}

CString& CRegistryStore::GetKeyPath(CString& out, const char16_t* subKey) const
{
    out = m_path;
    if (subKey && *subKey) {
        if (!out.IsEmpty())
            out += u'\\';
        out += subKey;
    }
    return out;
}

bool CRegistryStore::OpenKey(winx::CRegKey& key, const char16_t* subKey) const
{
    CString path;
    GetKeyPath(path, subKey);
    return key.Create(m_root, path, KEY_READ | KEY_WRITE) == ERROR_SUCCESS;
}

bool CRegistryStore::ReadDword(DWORD& value, const char16_t* name, const char16_t* subKey, bool writeDefault) const
{
    winx::CRegKey key;
    if (!OpenKey(key, subKey))
        return false;
    DWORD type = REG_NONE;
    DWORD stored = 0;
    DWORD size = sizeof(stored);
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&stored), &size) == ERROR_SUCCESS &&
        type == REG_DWORD && size == sizeof(stored)) {
        value = stored;
        return true;
    }
    if (writeDefault)
        key.SetDWORDValue(name, value);
    return false;
}

bool CRegistryStore::ReadString(CString& value, const char16_t* name, const char16_t* subKey,
                                bool writeDefault) const
{
    winx::CRegKey key;
    if (!OpenKey(key, subKey))
        return false;
    CString stored;
    if (QueryRegistryString(key, name, stored) == ERROR_SUCCESS) {
        value = stored;
        return true;
    }
    if (writeDefault)
        key.SetStringValue(name, value, REG_SZ);
    return false;
}

bool CRegistryStore::ReadBinary(void* buffer, DWORD size, const char16_t* name, const char16_t* subKey,
                                bool writeDefault) const
{
    winx::CRegKey key;
    if (!OpenKey(key, subKey))
        return false;
    DWORD type = REG_NONE;
    std::vector<BYTE> stored;
    if (key.QueryValue(name, type, stored) == ERROR_SUCCESS && type == REG_BINARY && stored.size() == size) {
        if (size)
            std::memcpy(buffer, stored.data(), size);
        return true;
    }
    if (writeDefault)
        key.SetBinaryValue(name, buffer, size);
    return false;
}

bool CRegistryStore::WriteDword(DWORD value, const char16_t* name, const char16_t* subKey, bool onlyIfChanged) const
{
    winx::CRegKey key;
    if (!OpenKey(key, subKey))
        return false;
    if (onlyIfChanged) {
        DWORD type = REG_NONE;
        DWORD stored = 0;
        DWORD size = sizeof(stored);
        if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&stored), &size) == ERROR_SUCCESS &&
            type == REG_DWORD && size == sizeof(stored) && stored == value)
            return true;
    }
    return key.SetDWORDValue(name, value) == ERROR_SUCCESS;
}

bool CRegistryStore::WriteString(const char16_t* value, const char16_t* name, const char16_t* subKey,
                                 bool onlyIfChanged) const
{
    if (!value)
        return false;
    winx::CRegKey key;
    if (!OpenKey(key, subKey))
        return false;
    if (onlyIfChanged) {
        CString stored;
        if (QueryRegistryString(key, name, stored) == ERROR_SUCCESS && stored == value)
            return true;
    }
    return key.SetStringValue(name, value, REG_SZ) == ERROR_SUCCESS;
}

bool CRegistryStore::WriteBinary(const void* data, DWORD size, const char16_t* name, const char16_t* subKey,
                                 bool onlyIfChanged) const
{
    if (!data && size)
        return false;
    winx::CRegKey key;
    if (!OpenKey(key, subKey))
        return false;
    if (onlyIfChanged) {
        DWORD type = REG_NONE;
        std::vector<BYTE> stored;
        if (key.QueryValue(name, type, stored) == ERROR_SUCCESS && type == REG_BINARY && stored.size() == size &&
            (size == 0 || std::memcmp(stored.data(), data, size) == 0))
            return true;
    }
    return key.SetBinaryValue(name, data, size) == ERROR_SUCCESS;
}

bool CRegistryStore::DeleteValue(const char16_t* name, const char16_t* subKey) const
{
    winx::CRegKey key;
    if (!OpenKey(key, subKey))
        return false;
    return key.DeleteValue(name) == ERROR_SUCCESS;
}

bool CRegistryStore::DeleteSubtree(const char16_t* subKey) const
{
    if (!subKey || !*subKey)
        return false;
    winx::CRegKey key;
    if (!OpenKey(key, nullptr))
        return false;
    return RegDeleteTreeW(key, subKey) == ERROR_SUCCESS;
}
