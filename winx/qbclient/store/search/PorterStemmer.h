#pragma once
// CPorterStemmer: the Porter stemming algorithm (M. F. Porter, 1980) for
// lower-case English words, as its author's reference implementation
// carries it out, with that implementation's departures from the paper (a
// word of one or two letters stays as it is; "bli" becomes "ble" and "logi"
// becomes "log" in step 2) and one of our own: a suffix never matches the
// whole word ("sses" -> "sse", "ies" -> "ie").
//
// It works on UTF-16 units; any unit other than a, e, i, o, u (and y after a
// consonant) counts as a consonant. Every call keeps its state to itself,
// so threads may stem at the same time.

#include "platform/String.h"

class CPorterStemmer {
public:
    // Replaces `word` by its stem.
    static void Stem(CString& word);
};
