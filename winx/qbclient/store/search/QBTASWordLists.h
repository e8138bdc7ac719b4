#pragma once
// The word lists of the type-ahead index, and the small text tests its term
// extraction and suggestion selection make with them.
//
// Each list is an exact, case-sensitive set (the sets themselves are the
// compile-time tables of core/NameSets.h, shared with the tag suggestions):
// callers look up a token's lower-cased text, and the connector list also
// its text as written.

#include "platform/String.h"

#include <cstddef>
#include <string_view>

// Function words of English, Spanish, French, German, Italian and Russian,
// and the three marker words of the note text ("_qb_crypt", ...).
bool IsStopWord(std::u16string_view word);
// Words too common to be offered as suggestions.
bool IsWeakWord(std::u16string_view word);
// Han characters that are stop words.
bool IsChineseStopChar(std::u16string_view word);
// Hiragana particles; each starts a Hiragana segment of its own.
bool IsHiraganaParticle(std::u16string_view word);
// Han characters that always form a segment of their own.
bool IsHanSingleWord(std::u16string_view word);
// Offensive words and phrases: never emitted as terms.
bool IsLatinBlocked(std::u16string_view word);
bool IsCJKBlocked(std::u16string_view word);
// "or", "And" and "&", the words that join two names into one phrase.
bool IsConnector(std::u16string_view word);

// The word without a trailing Korean particle ("학교에서" -> "학교"); empty
// when the whole word is a particle. Words of fewer than two characters and
// words without a particle come back unchanged. The longest tail (up to
// three characters) is tried first.
CString StripKoreanParticle(std::u16string_view word);

// Whether the first `count` units hold both a lower-case and an upper-case
// letter.
bool HasMixedCase(const char16_t* text, size_t count);
