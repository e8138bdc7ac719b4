#pragma once
// Reading the escaped text form of recognised texts: UTF-16 text carried in
// printable ASCII. Plain characters stand for themselves ("_" for space),
// "@hh:" and "@hhhh" are escapes, and after a four-digit escape each run
// character is a step of −40 … +40 from the previous character.
//
// The matching writer is the recognition engine's (kvt::WordEscapeEncoder).

#include <string>
#include <string_view>

namespace kx::kvt {

struct DecodedText {
    std::u16string text;
    // 0 complete, −1 ended inside an escape or a run, −2 malformed escape.
    int result = 0;
};

// The text is handed on in pieces of 256 characters; after a malformed
// escape the characters of the unfinished piece are dropped.
DecodedText decodeEscapedText(std::string_view escaped);

}  // namespace kx::kvt
