#pragma once
// Folding of accented Latin letters and ligatures to plain ASCII letters,
// which the auto-complete lists, the quick search, the work-chat thread
// search and the database's text functions apply to both the searched text
// and the query. Capitals fold to capitals and small letters to small
// letters ("Ærøskøbing" -> "AEroskobing", "ß" -> "ss", "ﬃ" -> "ffi"); every
// other unit is copied unchanged.

#include "platform/String.h"
#include "platform/Types.h"

class CBuffer;

// The folded form of a NUL-terminated text, written to `out` (room for three
// units per input unit plus one) and terminated. Returns the units written
// without the terminator; 0 for null input.
UINT FoldLatinLetters(const char16_t* text, char16_t* out);

// Replaces a non-empty text by its folded form.
void FoldLatinLettersInString(CString& text);

// Replaces the wide text of a buffer (the size counting its bytes) by its
// folded form. Zero units at the end of the result are dropped from the
// size, and a zero unit is kept just after the counted text. False (and the
// buffer unchanged) when the room could not be had.
bool FoldLatinLettersInBuffer(CBuffer& buffer);
