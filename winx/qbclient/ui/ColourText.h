#pragma once
// ParseColourText: a colour written as "#RRGGBB" (red, green, blue in two
// hexadecimal digits each), read the same whatever the locale.

#include "platform/Gdi.h"

// The colour in the system's order (red in the low byte, blue in the third).
// The text must be exactly 7 characters: a number sign and three groups of
// up to two characters (blanks before a group are passed over, as scanf's
// "#%2s%2s%2s" does); each group is read as hexadecimal up to its first
// character that is not a hexadecimal digit. Any other text, and null,
// gives 0.
COLORREF ParseColourText(const char16_t* text);
