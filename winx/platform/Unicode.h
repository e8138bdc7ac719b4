#pragma once
// Unicode facts in one place: UTF-8 <-> UTF-16 conversion (our own code),
// and over ICU the character classes, case mappings, the case folding of the
// full-text index, NFKC normalisation and Hangul (de)composition.
//
// Functions on code points take char32_t; a surrogate code point or a value
// above U+10FFFF belongs to no class and maps to itself. Functions on text
// read UTF-16 with surrogate pairs joined; a lone surrogate is kept as it is.

#include <string>
#include <string_view>

namespace winx {

inline constexpr char32_t kReplacementChar = 0xFFFD;

// Decoding never fails: an overlong form, a surrogate code point, a value
// above U+10FFFF, a 5- or 6-byte form or a truncated sequence each become one
// U+FFFD, and decoding goes on at the next byte that can start a sequence.
std::u16string Utf8ToUtf16(std::string_view utf8);
// A lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view utf16);

// Strict forms: false (and nothing stored) when the input is not well formed.
bool TryUtf8ToUtf16(std::string_view utf8, std::u16string& out);
bool TryUtf16ToUtf8(std::u16string_view utf16, std::string& out);

bool IsValidUtf8(std::string_view utf8);

// ---- Character classes (the current Unicode version of ICU) ----

// General category L (Lu, Ll, Lt, Lm, Lo): ideographs, kana and Hangul
// syllables count as letters.
bool IsLetter(char32_t c);
// General category Nd: a decimal digit of any script.
bool IsDigit(char32_t c);
// The White_Space property: U+0009-000D, U+0020, U+0085, U+00A0, U+1680,
// U+2000-200A, U+2028, U+2029, U+202F, U+205F and U+3000.
bool IsSpace(char32_t c);
// General categories Lu and Ll.
bool IsUpper(char32_t c);
bool IsLower(char32_t c);

// A word character of full-text search (the classifier behind the search
// index's tokenizer and the search parser): general categories L, M and N.
// Marks are word characters so that a letter written with a combining
// accent, or an Indic vowel sign, never splits a word.
bool IsAlphanumeric(char32_t c);

// A character that full-text search treats one at a time because its script
// writes no spaces between words (Han, kana, Bopomofo and their symbols;
// Hangul is not among them, Korean separates words). The ranges are those of
// classes 1 to 4 of the type-ahead tokenizer's script table plus the
// supplementary planes:
//   U+3000-303F CJK symbols and punctuation, U+3040-309F Hiragana,
//   U+30A0-30FF Katakana, U+3100-312F Bopomofo, U+3190-31BF Kanbun and
//   Bopomofo extended, U+31F0-31FF Katakana phonetic extensions,
//   U+3200-9FFF enclosed CJK, CJK compatibility, extension A and unified
//   ideographs, U+F900-FAFF compatibility ideographs, U+FF65-FF9F halfwidth
//   Katakana, U+1B000-1B16F kana supplement and extensions, U+20000-2FA1F
//   extensions B to F and the compatibility supplement, U+30000-323AF
//   extensions G and H.
bool IsCJK(char32_t c);

// ---- Case ----

// Simple (one to one) upper- and lower-case mappings: the length of a text
// never changes (U+00DF stays U+00DF in upper case).
char32_t ToUpper(char32_t c);
char32_t ToLower(char32_t c);
std::u16string ToUpper(std::u16string_view text);
std::u16string ToLower(std::u16string_view text);

// The case folding of SQLite's unicode61 tokenizer, code point for code
// point: simple case folding (no expansions, so U+00DF stays and U+0130 is
// kept) of the characters that Unicode 6.1 assigns; later characters map to
// themselves. Pinning the version keeps stored search keys valid whatever
// ICU the program runs with.
// With removeDiacritics, a folded character below U+10000 whose canonical
// decomposition is an ASCII letter and one non-spacing mark becomes that
// letter ("É" -> "e"; a letter with two marks such as U+01D6 stays),
// and the marks that such decompositions use (U+0300-0304, 0306-030C, 030F,
// 0311, 031B, 0323-0328, 032D, 032E, 0330, 0331) become 0: removed.
char32_t FoldCase(char32_t c, bool removeDiacritics = false);
// The text folded code point by code point; with removeDiacritics the
// removed marks are left out.
std::u16string FoldCase(std::u16string_view text, bool removeDiacritics = false);

// ---- Normalisation ----

// Unicode normalisation form KC of `text` into `out`; false (and `out`
// untouched) when ICU cannot normalise it.
bool NormalizeNfkc(std::u16string_view text, std::u16string& out);

// ---- Hangul ----

// Every precomposed syllable (U+AC00-D7A3) becomes its leading consonant,
// vowel and, when it has one, trailing consonant as conjoining jamo (the
// standard arithmetic decomposition). With mapCompatibilityJamo the
// compatibility jamo U+3131-318D become the conjoining jamo of their
// compatibility decomposition (U+3131 -> U+1100, U+3133 -> U+11AA); U+318E
// stays. Everything else is copied.
std::u16string DecomposeHangul(std::u16string_view text, bool mapCompatibilityJamo);

// The inverse for modern jamo: a leading consonant U+1100-1112 followed by a
// vowel U+1161-1175 becomes a syllable, taking a following trailing
// consonant U+11A8-11C2 into it too. Everything else is copied.
std::u16string ComposeHangul(std::u16string_view text);

// ---- Collation ----

// Compares two texts in the sort order of a locale ("ll-CC" or "ll"; empty:
// the user's format locale, as the Locale facility reads it), with case
// ignored (differences of letter case and width count as equal; accents do
// not) and runs of digits compared by their numeric value ("Note 2" before
// "Note 10"). Stores -1, 0 or 1 in `result`; false when no collator could be
// opened for the locale.
bool CompareLogical(std::u16string_view a, std::u16string_view b, std::u16string_view localeTag, int& result);

}  // namespace winx
