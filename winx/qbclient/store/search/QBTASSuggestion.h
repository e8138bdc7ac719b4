#pragma once
// The choice of the type-ahead suggestions shown under the search box.
//
// The type-ahead index answers a typed prefix with candidate terms, best
// score first, and asks for twice as many as it will show. The selection
// drops candidates that are too common (their stem is a weak word) and
// candidates that merely repeat another: the same words in another
// inflection (compared by their Porter stem), or a phrase that occurs in
// exactly as many notes as a longer phrase that contains it.

#include "platform/String.h"
#include "platform/Types.h"

#include <vector>

struct CQBTASSuggestion {
    CString text;             // the term, lower case, Hangul recomposed
    int documents = 0;        // index documents that hold the term
    int occurrences = 0;
    int totalDocuments = 0;
    UINT words = 0;           // 0 until ComputeStem ran
    double score = 0;
    CString stem;             // set by ComputeStem

    // Sets words (one more than the spaces; for text that starts with a
    // CJK character, one per character) and stem (the text with its last
    // word Porter-stemmed; the whole text when that word is not ASCII). An
    // empty text is left alone.
    void ComputeStem();
};

// a's text occurs in b's text as whole words (for a CJK term, anywhere).
// Only the first occurrence is tried.
bool ContainsPhrase(const CQBTASSuggestion& a, const CQBTASSuggestion& b);

// Appends the texts of the chosen candidates to `out` until it holds
// `limit` entries. When there are no more candidates than `limit`, every
// one is taken as it is. Fills words and stem of the candidates it looks at.
void SelectSuggestions(std::vector<CQBTASSuggestion>& candidates, std::vector<CString>& out, size_t limit);
