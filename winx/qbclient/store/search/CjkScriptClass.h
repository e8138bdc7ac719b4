#pragma once
// The script class of a UTF-16 unit, as the type-ahead index and the search
// box see it: Han, kana, Bopomofo and Hangul each get a class of their own,
// every other unit is "other". The type-ahead scanner cuts Han, Hiragana,
// Katakana and Bopomofo text into short segments (these scripts write no
// spaces between words) and treats Hangul like a Latin-script letter.
//
// The table is the index's own and fixed: the classes decide how stored
// term documents were cut, so they must not follow a Unicode update the way
// the platform's character classes do. Surrogates and the supplementary
// planes are class 0.

#include "platform/Types.h"

enum CjkScriptClass : UINT {
    kScriptOther = 0,
    kScriptHan = 1,       // ideographs, CJK symbols and punctuation
    kScriptHiragana = 2,
    kScriptKatakana = 3,
    kScriptBopomofo = 4,
    kScriptHangul = 5,
};

// The class of `unit` from the index's table of 14 ranges.
UINT GetCjkScriptClass(char16_t unit);

// Classes 1 to 4: the scripts that are cut into segments.
constexpr bool IsCjkSegmentedClass(UINT scriptClass)
{
    return scriptClass >= kScriptHan && scriptClass <= kScriptBopomofo;
}
