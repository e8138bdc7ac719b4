#pragma once
// Folding of accented and other non-ASCII characters to ASCII for search and
// comparison keys: a larger table than the Latin letter folding of the
// auto-complete lists (LatinLetterFolding.h). Each unit from U+00AB to
// U+FF5E that has a row becomes one to four ASCII characters ("Æ" -> "AE",
// "ß" -> "ss", "⑩" -> "10", "⑴" -> "(1)", fullwidth letters -> ASCII
// letters); every other unit is copied.

#include "platform/String.h"
#include "platform/Types.h"

// Writes the folded form of a NUL-terminated text to `out` (room for four
// units per input unit) without a terminator; returns the units written.
UINT FoldToAscii(const char16_t* text, char16_t* out);

// Replaces the string by its folded form; an empty string stays as it is.
// False (and the string unchanged) for a string of 0x20000000 units or more.
bool FoldStringToAscii(CString& text);

// The replacement of one unit; null when the unit is copied.
const char* FindAsciiFolding(char16_t unit);
