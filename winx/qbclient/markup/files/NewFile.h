#pragma once
// Writing a file that must not exist yet: created exclusively, private to
// the user (0600) and never through a link, so a name planted in a shared
// folder cannot redirect the write. A failed write leaves no partial file.

#include "platform/String.h"

#include <cstddef>

bool WriteNewFile(const CString& path, const void* bytes, size_t size);
