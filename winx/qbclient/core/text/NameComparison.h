#pragma once
// The order of item names (notebooks, tags, notes): the user's locale,
// letter case ignored, and runs of digits compared as numbers, so that
// "Note 2" sorts before "Note 10" and "abc" equals "ABC".

// Compares two texts (a length of -1: NUL-terminated). -1, 0 or 1. When no
// collator is available for the user's locale, a logical comparison decides
// instead: digit runs by value, everything else by case-insensitive code
// point.
int CompareNamesDefault(const char16_t* text1, int length1, const char16_t* text2, int length2);

// The comparison behind the item-name sorts of the note database (stable
// sorts, so names that compare equal keep their order). It starts out as
// CompareNamesDefault; a component may put another in its place at start-up.
using CompareNamesFunction = int (*)(const char16_t* text1, int length1, const char16_t* text2, int length2);
CompareNamesFunction GetCompareNamesFunction();
// Null restores CompareNamesDefault. Returns the previous function.
CompareNamesFunction SetCompareNamesFunction(CompareNamesFunction compare);
