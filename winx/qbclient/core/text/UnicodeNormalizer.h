#pragma once
// Unicode normalisation of search and sort keys, and the key-making step
// that follows it with ASCII folding.
//
// The normaliser is one process-wide object over the platform's Unicode
// facility; it holds no state that changes after start-up, so any thread
// may use it.

#include "platform/String.h"

class CBuffer;

// The normalisation forms, numbered as callers store and pass them.
enum NORM_FORM : int {
    NormalizationOther = 0,
    NormalizationC = 0x1,
    NormalizationD = 0x2,
    NormalizationKC = 0x5,
    NormalizationKD = 0x6,
};

class CUnicodeNormalizer {
public:
    static const CUnicodeNormalizer& Instance();

    // Whether texts can be brought into `form`. Only compatibility
    // composition (NormalizationKC), which every key of the note database
    // uses, is provided.
    bool IsFormAvailable(NORM_FORM form) const { return form == NormalizationKC; }

    // Normalises the wide text of `buffer` in place. True when the text is
    // now in the form (unchanged when it already was); false, and the text
    // unchanged, for a form that is not available or text that cannot be
    // normalised.
    bool Normalize(CBuffer& buffer, NORM_FORM form) const;
};

// Normalises a copy of the text and stores it when that succeeded, then
// folds the text to ASCII (AsciiFolding.h) in every case. Returns whether the
// normalisation succeeded. Keys are made with NormalizationKC: "①" becomes
// "1" by normalisation, "Ａ" becomes "A".
bool NormalizeAndFold(CString& text, NORM_FORM form);
