#pragma once
// The normal form in which searched text and search patterns meet: the
// text is cut into words of letters and digits (sqlite3QbUnicodeIsAlphanum),
// each word is put into Unicode compatibility composition (NFKC) and, when
// asked, case-folded the way the full-text index folds (accents kept).

#include "platform/String.h"
#include "platform/Types.h"

class CBuffer;

// Mode bits.
inline constexpr UINT kNormalizeFoldCase = 0x1;       // fold each word
inline constexpr UINT kNormalizeKeepSeparators = 0x2;  // keep the characters between words,
                                                       // each whitespace run as one space

// Appends the normal form of `text` (of `length` units; a negative length
// reads up to the NUL) to `out` as wide text, terminated by a NUL that the
// size does not count. Without kNormalizeKeepSeparators the words are joined
// by single spaces and everything else is dropped. A word that cannot be
// normalised is kept as it was, unfolded. False when the buffer cannot grow.
bool NormalizeSearchTextInto(const char16_t* text, int length, CBuffer& out, UINT mode);

// Replaces `text` by its normal form; an empty text stays empty.
bool NormalizeSearchString(CString& text, UINT mode);

// The same on a buffer of wide text (its size counting bytes): trailing zero
// units are dropped and one zero is kept after the text, outside the size.
bool NormalizeSearchBuffer(CBuffer& text, UINT mode);

// The whole text in compatibility composition (NFKC), words and separators
// untouched; with `fold` then case-folded code point by code point, accents
// kept. False, the text unchanged, when it cannot be normalised. The search
// box uses it for what the user types.
bool NormalizeAndFoldString(CString& text, bool fold);

// The white space of search texts: U+0009, U+000A, U+000D, U+0020, U+00A0,
// U+2000 to U+200A, U+202F, U+205F and U+3000.
bool IsSearchSpace(char32_t codePoint);
