#pragma once
// Case folding of stored text with the folding of the full-text index
// (SQLite's unicode61 tokenizer, accents kept), so that the note database's
// searchable columns and the index meet on the same text.

#include "platform/String.h"
#include "platform/Types.h"

// Replaces `text` by its folded form; false (and nothing changed) for an
// empty text.
bool FoldCase(CString& text);

// Writes the folded form of the NUL-terminated `source` and a NUL to
// `destination`, which has room for the source's units and the NUL: the
// folded form is never longer. Returns the units written without the NUL.
// Surrogate pairs fold as one character; a lone surrogate is copied.
UINT FoldCaseInto(const char16_t* source, char16_t* destination);
