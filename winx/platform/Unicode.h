#pragma once
// Unicode facts in one place: UTF-8 <-> UTF-16 conversion (here) and, over
// ICU, character classes and case folding.

#include <string>
#include <string_view>

namespace winx {

inline constexpr char32_t kReplacementChar = 0xFFFD;

// Decoding never fails: an overlong form, a surrogate code point, a value
// above U+10FFFF, a 5- or 6-byte form or a truncated sequence each become one
// U+FFFD, and decoding goes on at the next byte that can start a sequence.
std::u16string Utf8ToUtf16(std::string_view utf8);
// A lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view utf16);

// Strict forms: false (and nothing stored) when the input is not well formed.
bool TryUtf8ToUtf16(std::string_view utf8, std::u16string& out);
bool TryUtf16ToUtf8(std::u16string_view utf16, std::string& out);

bool IsValidUtf8(std::string_view utf8);

}  // namespace winx
