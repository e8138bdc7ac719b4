#pragma once
// Readable, plain names for the rows of table-driven tests: CTest lists
// every row under the name GoogleTest prints for it.

#include "platform/Unicode.h"

#include <ostream>
#include <string>
#include <string_view>

namespace storetest {

// Letters, digits and a few signs as they are; every other byte as '_'.
inline void PrintCaseName(std::string_view text, std::ostream* out)
{
    std::string name;
    for (const char ch : text.substr(0, 48)) {
        const bool plain = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
                           ch == ',' || ch == '-' || ch == '+';
        name += plain ? ch : '_';
    }
    *out << name;
}

inline void PrintCaseName(std::u16string_view text, std::ostream* out)
{
    PrintCaseName(winx::Utf16ToUtf8(text), out);
}

}  // namespace storetest
