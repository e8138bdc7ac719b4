#pragma once
// The small text forms of RMP fields: the hexadecimal form of names and
// subjects, brush type names, and the two-digit reals of the stroke units.
// Numbers are written and read in the C locale, whatever the user's.

#include "platform/String.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kx::ink {

// "hexEncoded" followed by every UTF-16 unit as four upper-case digits.
std::string hexEncode(const CString& text);
// Text beginning with "hexEncoded" decoded four digits per unit (a partial
// last group ignored; nothing when a group is not four hexadecimal digits);
// any other text converted from the 8-bit code page (UTF-8 here).
std::optional<CString> hexDecode(std::string_view text);

// ASCII letters compared without regard to case.
bool equalsIgnoringCase(std::string_view a, std::string_view b);

// "Pencil", "Pen", "Whiter", "Marker", else "VOID".
const char* brushTypeName(int32_t type);
// The reader's rule: "Pencil"/"1" 1, "Pen"/"2" 2, "Marker" 5, "Whiter" 3,
// without regard to case; anything else 0.
int16_t brushTypeOf(std::string_view name);

// Two significant digits, fixed or exponent notation as printf's "%.2g".
std::string twoDigitReal(double value);
// A decimal real in either notation; 0 for text that is none.
double parseReal(std::string_view text);

}  // namespace kx::ink
