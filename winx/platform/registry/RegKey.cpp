// CRegKey: the program's scoped registry key, over the Win32 functions.

#include "platform/Registry.h"

#include <algorithm>
#include <cstring>

namespace winx {

// --- CRegKey ---

CRegKey& CRegKey::operator=(CRegKey&& other) noexcept
{
    if (this != &other)
        Attach(other.Detach());
    return *this;
}

LSTATUS CRegKey::Create(HKEY parent, const char16_t* subKey, REGSAM access, DWORD* disposition)
{
    HKEY key = nullptr;
    const LSTATUS status =
        RegCreateKeyExW(parent, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, &key, disposition);
    if (status == ERROR_SUCCESS)
        Attach(key);
    return status;
}

LSTATUS CRegKey::Open(HKEY parent, const char16_t* subKey, REGSAM access)
{
    HKEY key = nullptr;
    const LSTATUS status = RegOpenKeyExW(parent, subKey, 0, access, &key);
    if (status == ERROR_SUCCESS)
        Attach(key);
    return status;
}

LSTATUS CRegKey::Close() noexcept
{
    if (!m_key)
        return ERROR_SUCCESS;
    const LSTATUS status = RegCloseKey(m_key);
    m_key = nullptr;
    return status;
}

void CRegKey::Attach(HKEY key) noexcept
{
    if (key != m_key)
        Close();
    m_key = key;
}

HKEY CRegKey::Detach() noexcept
{
    HKEY key = m_key;
    m_key = nullptr;
    return key;
}

LSTATUS CRegKey::QueryValue(const char16_t* name, DWORD& type, std::vector<BYTE>& data) const
{
    // Another process may change the value between the size and the read.
    for (int attempt = 0; attempt < 8; ++attempt) {
        DWORD size = 0;
        LSTATUS status = RegQueryValueExW(m_key, name, nullptr, &type, nullptr, &size);
        if (status != ERROR_SUCCESS)
            return status;
        std::vector<BYTE> buffer(size);
        status = RegQueryValueExW(m_key, name, nullptr, &type, buffer.data(), &size);
        if (status == ERROR_MORE_DATA)
            continue;
        if (status == ERROR_SUCCESS) {
            buffer.resize(size);
            data = std::move(buffer);
        }
        return status;
    }
    return ERROR_MORE_DATA;
}

LSTATUS CRegKey::QueryDWORDValue(const char16_t* name, DWORD& value) const
{
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    const LSTATUS status = QueryValue(name, type, data);
    if (status != ERROR_SUCCESS)
        return status;
    if (type != REG_DWORD || data.size() != sizeof(DWORD))
        return ERROR_INVALID_DATA;
    std::memcpy(&value, data.data(), sizeof(DWORD));
    return ERROR_SUCCESS;
}

LSTATUS CRegKey::QueryQWORDValue(const char16_t* name, ULONGLONG& value) const
{
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    const LSTATUS status = QueryValue(name, type, data);
    if (status != ERROR_SUCCESS)
        return status;
    if (type != REG_QWORD || data.size() != sizeof(ULONGLONG))
        return ERROR_INVALID_DATA;
    std::memcpy(&value, data.data(), sizeof(ULONGLONG));
    return ERROR_SUCCESS;
}

namespace {

std::u16string UnitsOf(const std::vector<BYTE>& data)
{
    std::u16string units(data.size() / 2, u'\0');
    if (!units.empty())
        std::memcpy(units.data(), data.data(), units.size() * 2);
    return units;
}

}  // namespace

LSTATUS CRegKey::QueryStringValue(const char16_t* name, CString& value) const
{
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    const LSTATUS status = QueryValue(name, type, data);
    if (status != ERROR_SUCCESS)
        return status;
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        return ERROR_INVALID_DATA;
    std::u16string units = UnitsOf(data);
    units.resize(std::min(units.size(), units.find(u'\0')));
    value = CString(std::move(units));
    return ERROR_SUCCESS;
}

LSTATUS CRegKey::QueryMultiStringValue(const char16_t* name, std::vector<CString>& values) const
{
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    const LSTATUS status = QueryValue(name, type, data);
    if (status != ERROR_SUCCESS)
        return status;
    if (type != REG_MULTI_SZ)
        return ERROR_INVALID_DATA;
    const std::u16string units = UnitsOf(data);
    std::vector<CString> result;
    // The list ends at its empty text; a last text without its zero counts.
    for (size_t start = 0; start < units.size();) {
        const size_t end = std::min(units.size(), units.find(u'\0', start));
        if (end == start)
            break;
        result.emplace_back(std::u16string_view(units).substr(start, end - start));
        start = end + 1;
    }
    values = std::move(result);
    return ERROR_SUCCESS;
}

LSTATUS CRegKey::QueryBinaryValue(const char16_t* name, std::vector<BYTE>& value) const
{
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    const LSTATUS status = QueryValue(name, type, data);
    if (status != ERROR_SUCCESS)
        return status;
    if (type != REG_BINARY)
        return ERROR_INVALID_DATA;
    value = std::move(data);
    return ERROR_SUCCESS;
}

LSTATUS CRegKey::SetDWORDValue(const char16_t* name, DWORD value)
{
    return RegSetValueExW(m_key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
}

LSTATUS CRegKey::SetQWORDValue(const char16_t* name, ULONGLONG value)
{
    return RegSetValueExW(m_key, name, 0, REG_QWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
}

LSTATUS CRegKey::SetStringValue(const char16_t* name, const char16_t* value, DWORD type)
{
    if (!value || (type != REG_SZ && type != REG_EXPAND_SZ))
        return ERROR_INVALID_PARAMETER;
    const size_t bytes = (WideLength(value) + 1) * sizeof(char16_t);
    if (bytes > 0xFFFFFFFFu)
        return ERROR_INVALID_PARAMETER;
    return RegSetValueExW(m_key, name, 0, type, reinterpret_cast<const BYTE*>(value), static_cast<DWORD>(bytes));
}

LSTATUS CRegKey::SetMultiStringValue(const char16_t* name, const std::vector<CString>& values)
{
    std::u16string units;
    for (const CString& text : values) {
        if (text.IsEmpty() || text.View().find(u'\0') != std::u16string_view::npos)
            return ERROR_INVALID_PARAMETER;
        units += text.View();
        units += u'\0';
    }
    units += u'\0';
    const size_t bytes = units.size() * sizeof(char16_t);
    if (bytes > 0xFFFFFFFFu)
        return ERROR_INVALID_PARAMETER;
    return RegSetValueExW(m_key, name, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(units.data()),
                          static_cast<DWORD>(bytes));
}

LSTATUS CRegKey::SetBinaryValue(const char16_t* name, const void* data, DWORD size)
{
    return RegSetValueExW(m_key, name, 0, REG_BINARY, static_cast<const BYTE*>(data), size);
}

LSTATUS CRegKey::DeleteValue(const char16_t* name)
{
    return RegDeleteValueW(m_key, name);
}

LSTATUS CRegKey::DeleteSubKey(const char16_t* subKey)
{
    return RegDeleteKeyW(m_key, subKey);
}

LSTATUS CRegKey::RecurseDeleteKey(const char16_t* subKey)
{
    if (!subKey || !*subKey)
        return ERROR_INVALID_PARAMETER;
    return RegDeleteTreeW(m_key, subKey);
}

}  // namespace winx
