#pragma once
// Pen-device import: converts a DigiMemo ("dhw"), Waltop ("top") or XML pen
// ("pen") file into an enveloped RMP ink document.
//
// The ink goes on a page 2560 units wide with the library's default paper
// colours and no grid lines. A failed conversion writes nothing. The streams
// are borrowed; one call, one thread.

#include <string_view>

namespace kx::io {
class Stream;
}

namespace kx::ink {

// False with the last error set: the converter's "InkIOError", "out of
// memory", 5 "unknown pen file kind", or the output stream's error.
[[nodiscard]] bool importPenFile(std::string_view kind, io::Stream& in, io::Stream& out);

}  // namespace kx::ink
