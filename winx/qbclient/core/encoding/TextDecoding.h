#pragma once
// Text whose encoding comes from outside: the bytes of a text file turned
// into UTF-16, and the list of search stop words read that way.

#include "platform/String.h"
#include "platform/Types.h"

#include <set>

// Appends the text of a file's bytes to `out` (which the caller passes
// empty), recognising in this order: a UTF-16 little-endian byte-order mark
// (the units after it, up to the first zero unit), a big-endian one (the
// units after it, cut at the first zero unit), a UTF-8 mark, text the
// encoding detector takes for UTF-8, and otherwise the ANSI code page (which
// is UTF-8 here, so NUL bytes decode to NUL characters). A mark counts only
// when more bytes follow it. True when the output is not empty.
bool DecodeTextBytes(const BYTE* bytes, UINT length, CString& out);

// Reads the named data (LoadResourceData; files allowed, relative to the
// program's folder), decodes them with DecodeTextBytes and inserts every
// piece between semicolons into `words` as it stands (no trimming, case
// kept; empty pieces skipped). An empty or null name loads nothing and
// succeeds. False when the data cannot be read or decode to nothing;
// otherwise true when the set is not empty afterwards.
bool LoadSearchStopWords(const char16_t* name, std::set<CString>& words);
