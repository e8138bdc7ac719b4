#pragma once
// The user texts of the offline-cache views by their string-table keys. The
// English texts are the defaults until the program's string table answers
// (the views ask by key, so a translation replaces them in one place).

#include "platform/String.h"

namespace qbsync {

// The text of a key of this file's table; empty for an unknown key.
CString OfflineText(const char16_t* key);

}  // namespace qbsync
