#pragma once
// MIME character-set names and the Windows code pages they stand for, as
// the MIME message composer and parser use them.

#include "platform/Types.h"

// The code page of a charset name (8-bit text, compared without regard to
// case); 0 when the name is unknown or null.
UINT CharsetToCodePage(const char* charset);

// The names the look-up knows and the number of distinct code pages they
// name (for tests and diagnostics).
size_t GetCharsetNameCount();
size_t GetCharsetCodePageCount();
