#pragma once
// The files that match a search pattern (a folder, a separator and a name
// that may hold wildcards), folders left out, in the order the search gives
// them.

#include "platform/String.h"

#include <vector>

// Appends the full path of every match that is not a folder. True when the
// search ran, also when nothing matched; false (with the last error) when
// the folder cannot be searched.
bool FindMatchingFiles(const CString& pattern, std::vector<CString>& paths);
