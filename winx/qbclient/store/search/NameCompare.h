#pragma once
// The natural order of names that every sorted list of names in the client
// uses (tags, notebooks, users, materials) and the "NOCASEUTF8" collation:
// the collation of the user's locale with digit runs compared as numbers
// ("file9" < "file10") and case ignored ("Abc" == "abc").

// -1, 0 or 1. A negative length means the text is NUL-terminated; a null
// text is empty.
int CompareNamesNatural(const char16_t* text1, int length1, const char16_t* text2, int length2);
