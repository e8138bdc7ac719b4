#pragma once
// The registry: hives of keys with typed values, kept in one SQLite file
// ("registry.db" in the config folder) that every process of the user shares.
//
// The functions have the Win32 shape and answers:
// - Key names are separated by '\'. Key and value names compare without
//   regard to case (simple Unicode case folding) and keep the case they were
//   created with. A key name has at most 255 units, a value name at most
//   16383; an empty key name component ("a\\b", "\a") is refused with
//   ERROR_BAD_PATHNAME. Sub-keys are enumerated in the order of their folded
//   names, values in the order they were first set.
// - Value data is stored as given (a REG_SZ keeps exactly the bytes the
//   caller passed, with or without its terminating zero).
// - A handle keeps the access it was opened with; an operation the access does
//   not cover answers ERROR_ACCESS_DENIED. A handle whose key was deleted (by
//   this or another process) answers ERROR_KEY_DELETED.
// - Every change is one transaction of its own, so processes writing at the
//   same time lose nothing (a writer waits up to 10 s for another's). Failures
//   of the file itself answer ERROR_CANTOPEN (also for a file that is not a
//   registry, which is left untouched), ERROR_CANTREAD, ERROR_CANTWRITE,
//   ERROR_DISK_FULL or ERROR_BUSY.
// - The file is private to the user (mode 0600) and written ahead-logged. Each
//   process holds one connection, opened on first use and shared by its
//   threads; a child made by fork() without exec must not use its parent's
//   (programs are started with posix_spawn).
// - Each key keeps its last-write time (the platform clock): set when the key
//   is created, a value of it is set or deleted, or a direct sub-key is created
//   or deleted.
//
// HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE and HKEY_CLASSES_ROOT are hives of the
// same file; there are no access rules between them, so an installer's or a
// test's machine-wide values are written like the user's. HKEY_CLASSES_ROOT is
// a hive of its own, not a merged view of machine and user classes.

#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/String.h"
#include "platform/Types.h"

#include <vector>

struct HKEY__;
using HKEY = HKEY__*;
using PHKEY = HKEY*;
using LSTATUS = LONG;
using REGSAM = DWORD;

// The predefined hive handles; always open, closing them does nothing.
#define HKEY_CLASSES_ROOT  (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000000u)))
#define HKEY_CURRENT_USER  (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000002u)))

// Access rights of a key handle.
inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_NOTIFY = 0x0010;
inline constexpr REGSAM KEY_CREATE_LINK = 0x0020;
inline constexpr REGSAM KEY_WOW64_64KEY = 0x0100;  // accepted and ignored: there is one view
inline constexpr REGSAM KEY_WOW64_32KEY = 0x0200;  // accepted and ignored
inline constexpr REGSAM KEY_READ = 0x20019;
inline constexpr REGSAM KEY_EXECUTE = 0x20019;
inline constexpr REGSAM KEY_WRITE = 0x20006;
inline constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

// Options and dispositions of RegCreateKeyExW.
inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0x0000;
inline constexpr DWORD REG_OPTION_VOLATILE = 0x0001;  // not kept here: refused with ERROR_NOT_SUPPORTED
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Value types.
inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_DWORD_LITTLE_ENDIAN = 4;
inline constexpr DWORD REG_DWORD_BIG_ENDIAN = 5;
inline constexpr DWORD REG_LINK = 6;
inline constexpr DWORD REG_MULTI_SZ = 7;
inline constexpr DWORD REG_QWORD = 11;
inline constexpr DWORD REG_QWORD_LITTLE_ENDIAN = 11;

// Opens or creates the key `subKey` below `key`, with every missing key on the
// way. A null or empty `subKey` opens a new handle to `key` itself. `className`
// is kept for a key this call creates. `security` is accepted and ignored.
LSTATUS RegCreateKeyExW(HKEY key, const char16_t* subKey, DWORD reserved, const char16_t* className,
                        DWORD options, REGSAM access, const void* security, PHKEY result,
                        DWORD* disposition);
// Opens an existing key; ERROR_FILE_NOT_FOUND when it does not exist.
LSTATUS RegOpenKeyExW(HKEY key, const char16_t* subKey, DWORD options, REGSAM access, PHKEY result);
LSTATUS RegCloseKey(HKEY key);

// Reads a value (null or empty name: the key's default value). With `data`
// null only the type and size are given. A buffer too small answers
// ERROR_MORE_DATA with the size needed in *dataSize and leaves the buffer as
// it was.
LSTATUS RegQueryValueExW(HKEY key, const char16_t* valueName, DWORD* reserved, DWORD* type, BYTE* data,
                         DWORD* dataSize);
LSTATUS RegSetValueExW(HKEY key, const char16_t* valueName, DWORD reserved, DWORD type, const BYTE* data,
                       DWORD dataSize);
LSTATUS RegDeleteValueW(HKEY key, const char16_t* valueName);

// Deletes a key that has no sub-keys (ERROR_ACCESS_DENIED when it has some);
// an empty `subKey` deletes the key of the handle itself.
LSTATUS RegDeleteKeyW(HKEY key, const char16_t* subKey);
// Deletes `subKey` with everything below it; with a null or empty `subKey`,
// deletes the values and sub-keys of `key` and keeps the key (that handle must
// have been opened with KEY_ALL_ACCESS, or with DELETE, KEY_QUERY_VALUE and
// KEY_ENUMERATE_SUB_KEYS).
LSTATUS RegDeleteTreeW(HKEY key, const char16_t* subKey);

// Enumeration by index from 0 until ERROR_NO_MORE_ITEMS. *nameLength is the
// room of `name` in units (with its terminator) going in and the name's length
// (without it) coming out; a name that does not fit answers ERROR_MORE_DATA.
LSTATUS RegEnumValueW(HKEY key, DWORD index, char16_t* name, DWORD* nameLength, DWORD* reserved, DWORD* type,
                      BYTE* data, DWORD* dataSize);
LSTATUS RegEnumKeyExW(HKEY key, DWORD index, char16_t* name, DWORD* nameLength, DWORD* reserved,
                      char16_t* className, DWORD* classLength, FILETIME* lastWriteTime);
// Counts and largest sizes of a key's sub-keys and values (name lengths in
// units without terminator, data in bytes) and its last-write time. There is
// no security descriptor: its size is 0.
LSTATUS RegQueryInfoKeyW(HKEY key, char16_t* className, DWORD* classLength, DWORD* reserved, DWORD* subKeys,
                         DWORD* maxSubKeyLength, DWORD* maxClassLength, DWORD* values,
                         DWORD* maxValueNameLength, DWORD* maxValueLength, DWORD* securityDescriptorSize,
                         FILETIME* lastWriteTime);
// Changes are committed when they are made; this only checks the handle.
LSTATUS RegFlushKey(HKEY key);

namespace winx {

// The registry file's path.
CString GetRegistryFilePath();
// Closes the process's connection to the registry file (it opens again on the
// next call). Open key handles stay valid.
void CloseRegistry();

// An owned key handle, closed when the object goes.
class CRegKey {
public:
    CRegKey() noexcept = default;
    explicit CRegKey(HKEY key) noexcept : m_key(key) {}
    ~CRegKey() { Close(); }
    CRegKey(CRegKey&& other) noexcept : m_key(other.Detach()) {}
    CRegKey& operator=(CRegKey&& other) noexcept;
    CRegKey(const CRegKey&) = delete;
    CRegKey& operator=(const CRegKey&) = delete;

    LSTATUS Create(HKEY parent, const char16_t* subKey, REGSAM access = KEY_READ | KEY_WRITE,
                   DWORD* disposition = nullptr);
    LSTATUS Open(HKEY parent, const char16_t* subKey, REGSAM access = KEY_READ | KEY_WRITE);
    LSTATUS Close() noexcept;

    HKEY Get() const noexcept { return m_key; }
    operator HKEY() const noexcept { return m_key; }
    void Attach(HKEY key) noexcept;
    HKEY Detach() noexcept;

    // Typed reads answer ERROR_INVALID_DATA for a value of another type or size.
    LSTATUS QueryDWORDValue(const char16_t* name, DWORD& value) const;
    LSTATUS QueryQWORDValue(const char16_t* name, ULONGLONG& value) const;
    // REG_SZ or REG_EXPAND_SZ (not expanded), cut at its first zero unit.
    LSTATUS QueryStringValue(const char16_t* name, CString& value) const;
    LSTATUS QueryMultiStringValue(const char16_t* name, std::vector<CString>& values) const;
    LSTATUS QueryBinaryValue(const char16_t* name, std::vector<BYTE>& value) const;
    // Any type: the raw bytes and the type.
    LSTATUS QueryValue(const char16_t* name, DWORD& type, std::vector<BYTE>& data) const;

    LSTATUS SetDWORDValue(const char16_t* name, DWORD value);
    LSTATUS SetQWORDValue(const char16_t* name, ULONGLONG value);
    // Written with its terminating zero; `type` is REG_SZ or REG_EXPAND_SZ.
    LSTATUS SetStringValue(const char16_t* name, const char16_t* value, DWORD type = REG_SZ);
    // Each text with its zero, then one more zero. An empty text cannot be
    // part of a multi-string: ERROR_INVALID_PARAMETER.
    LSTATUS SetMultiStringValue(const char16_t* name, const std::vector<CString>& values);
    LSTATUS SetBinaryValue(const char16_t* name, const void* data, DWORD size);

    LSTATUS DeleteValue(const char16_t* name);
    LSTATUS DeleteSubKey(const char16_t* subKey);
    LSTATUS RecurseDeleteKey(const char16_t* subKey);

private:
    HKEY m_key = nullptr;
};

}  // namespace winx
