#pragma once
// The registry file's names and times: how key and value names are stored
// and looked up, checked and handed to callers. Private to platform/registry/.
//
// Threads: any; these are plain functions of their arguments.

#include "platform/Registry.h"

#include <sqlite3.h>

#include <string>
#include <string_view>
#include <vector>

namespace winx::detail {

// Names are stored as UTF-16 bytes so that any name, even one holding a lone
// surrogate, comes back unchanged. The stored name is little-endian; the folded
// lookup key is big-endian so that SQLite's byte order is code-unit order.
std::string NameBytes(std::u16string_view name);
// Key and value names are looked up by their case folding, the way Windows
// compares them without regard to case.
std::string FoldBytes(std::u16string_view name);
std::u16string NameFromBytes(const void* data, int size);
std::u16string_view ViewOf(const char16_t* text);
// Splits a key path at '\'. One trailing separator is allowed; an empty
// component is not.
LSTATUS SplitKeyPath(const char16_t* path, std::vector<std::u16string_view>& parts);
LSTATUS CheckValueName(const char16_t* name);
// Copies a name with its terminator into a caller's buffer of `room` units.
bool CopyName(const std::u16string& name, char16_t* buffer, DWORD* room);
// Now, and a stored time, as Windows file times.
sqlite3_int64 FileTimeNow();
FILETIME ToFileTime(sqlite3_int64 value);

}  // namespace winx::detail
