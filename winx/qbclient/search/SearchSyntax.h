#pragma once
// The characters and small texts of the search language: code points read
// from UTF-16, the word and CJK classes of the full-text index, search white
// space, the reading of keyword values, and the texts a query hands to SQL
// (LIKE patterns and MATCH texts) or writes back (quoted names).
//
// Free functions without state; any thread.

#include "platform/String.h"
#include "platform/Types.h"

#include <string>

namespace qbsearch {

// The code point at `text` (a lone surrogate reads as '?'); `units` gets
// the UTF-16 units it takes (0 at the terminating NUL).
UINT PeekCodePoint(const char16_t* text, int& units);
bool IsSearchAlnum(UINT codePoint);
bool IsSearchCjk(UINT codePoint);
// The store's search white space (NormalizeText.h).
bool IsSearchSpace(UINT codePoint);
// Advances over search white space.
void SkipSearchSpaces(const char16_t*& cursor);
// Advances over alphanumeric code points.
void ScanAlnum(const char16_t*& cursor);
// At the end of the text or at search white space.
bool AtValueEnd(const char16_t* cursor);

// Reads a text value after a keyword's colon into `value`: a quoted value
// (`\"` a double quote, `\\` a backslash, `\*` a star that is no wildcard;
// no closing quote fails) or the
// characters up to white space. A "*" that ends the value is dropped and
// sets `wildcard`. False when the text ends right after the colon.
bool ParseStringValue(const char16_t*& cursor, CString& value, bool& wildcard);

// "*" (sets `wildcard`), or an optional "-", decimal digits, optionally "."
// and more digits, with at least one digit. Stops at the first other
// character.
bool ParseNumberValue(const char16_t*& cursor, double& value, bool& wildcard);
// "*" (sets `wildcard`), "true" or "false", compared over exactly their own
// length so that what follows stays in the query.
bool ParseBooleanValue(const char16_t*& cursor, bool& value, bool& wildcard);
// One or more ASCII digits as an unsigned 32-bit number (modulo 2^32).
bool ParseUidValue(const char16_t*& cursor, UINT& value);

// The name as it must appear after "notebook:", "stack:" or "tag:" to read
// back the same: in double quotes, with `"` and `\` escaped, when it holds
// a space or a double quote or ends in "*" (escaped too); else unchanged.
CString QuoteIfNeeded(const CString& name);

// The value as a LIKE pattern with ESCAPE '\': its own "%", "_" and "\"
// escaped, then "%" when `wildcard` is set.
CString MakeLikePattern(const CString& value, bool wildcard);
// The value and "%" when `wildcard` is set, for NORMALIZEDSTRMATCH.
CString MakeMatchPattern(const CString& value, bool wildcard);

// The MATCH text of a free-text search: the search text without double
// quotes, "*" after it when `wildcard` is set, always in double quotes, so
// that words such as AND, OR, NOT and NEAR are searched as words. Empty when
// the text is.
std::string MakeFtsMatchText(const CString& searchText, bool wildcard);

// The stop words of free-text search, from the program's text services.
bool IsStopWord(const CString& word);

}  // namespace qbsearch
