#pragma once
// An estimate of how deeply an HTML text nests its elements, made before
// HTML Tidy sees the text: Tidy builds and prints its tree by recursion, and
// a page of some ten thousand nested elements exhausts the stack inside it.
//
// The scan is a light tokenizer, not a parser. It skips comments,
// declarations and the content of script and style (as far as Tidy reads it
// as text), and keeps a stack of the open elements whose end tag HTML requires: void
// elements, self-closed tags and the elements whose end tag may be left out
// (p, li, td, tr, dd, ...) are not pushed, and an end tag closes the nearest
// open element of its name (a stray one closes nothing). Tidy's own tree is
// at most a small multiple deeper than this count (a list adds its items, a
// table its body, rows and cells), so a bound on the count bounds Tidy's
// recursion while pages of any ordinary structure pass.

#include <cstddef>
#include <string_view>

// The deepest nesting a page may have. Deeper documents could never be
// stored anyway: the validator refuses notes nested deeper than 256 levels.
inline constexpr std::size_t kMaxHtmlNestingDepth = 512;

// Where the limit was first passed.
struct CHtmlNestingExcess {
    unsigned line = 0;    // from 1
    unsigned column = 0;  // from 1, in bytes
};

// True when no point of the text nests deeper than `limit` elements;
// otherwise false and `excess` locates the start tag that went past.
bool CheckHtmlNesting(std::string_view html, std::size_t limit, CHtmlNestingExcess& excess);
