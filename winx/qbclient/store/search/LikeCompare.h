#pragma once
// The matching behind the store's LIKE: "%" matches any run of characters,
// "_" exactly one, and every other character matches when both fold alike
// under the full-text case folding with accents removed ('é' matches 'E').
// An escape character makes the next pattern character literal, except
// that "%" and "_" are wildcards even when they are the escape character.

#include "platform/Types.h"

// 1 when the whole NUL-terminated UTF-8 `text` matches the NUL-terminated
// UTF-8 `pattern`, else 0. `escape` is a code point, 0 for none. Malformed
// UTF-8 is read without validation but never past the terminating NUL.
int LikeCompare(const char* pattern, const char* text, UINT escape);
