#pragma once
// Formats text into a string of the right size: printf rules (C locale for
// numbers, as the library only formats data), the length measured first.

#include <string>

namespace kx {

// The formatted text; empty when formatting fails.
std::string format(const char* formatText, ...) __attribute__((format(printf, 1, 2)));
// A real number as "%f" writes it (six decimals), in the C locale whatever
// the process locale is.
std::string fixedText(double value);

}  // namespace kx
