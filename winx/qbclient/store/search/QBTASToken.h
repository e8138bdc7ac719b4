#pragma once
// QBTASToken: one word token of the type-ahead scanner (QBTASWordScanner.h)
// and the marks that decide what the term extraction does with it.
//
// The scanner fills the positions and the script marks; Analyze copies the
// token's characters and computes the rest. Every mark is computed afresh
// for every token; a mark the rules do not compute for a token stays false.

#include "platform/String.h"
#include "platform/Types.h"

struct QBTASToken {
    bool isCJK = false;        // the first character is Han, kana or Bopomofo (class 1 to 4)
    bool phraseBreak = false;  // a hard separator lies before the token, or it is the first one
    UINT start = 0;            // index of the first character in the scanned text
    UINT length = 0;           // in UTF-16 units; 0: no token is left
    bool ampersandOnly = false;
    const char16_t* textPointer = nullptr;  // the first character, in the scanned text
    UINT scriptClass = 0;      // GetCjkScriptClass of the first character

    // Set by Analyze.
    bool hasHangul = false;    // some character of `lowered` is Hangul (class 5)
    bool weak = false;         // stop, blocked, isShort or hasDigit
    bool blocked = false;      // `lowered` is an offensive word of its script
    bool stop = false;         // `lowered` is a stop word of its script
    bool isShort = false;      // not CJK and shorter than 3 units
    bool hasDigit = false;     // some character of `lowered` is a decimal digit
    bool weakWord = false;     // not CJK, no Hangul, and a stop word or a weak word
    CString text;              // as written
    CString lowered;           // simple lower-case mapping, unit for unit

    // Clears every field; the strings keep their room.
    void Reset();
    // Builds text and lowered from the scanned characters and computes the
    // marks from them.
    void Analyze();
};
