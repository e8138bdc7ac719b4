#pragma once
// kx::ink::WaltopImporter: converts a Waltop pen file (kind "top") into ink
// on a page 2560 units wide.
//
// A header of at least 32 bytes (magic "WALTOP", version 1, header size,
// input area height and width, maximum pressure), then 6-byte records until
// the end. A point that jumps by more than a tenth of the width is dropped
// without ending its stroke; pressures above the declared maximum give 255.
//
// The input stream is borrowed; one import, one thread.

#include <cstdint>

namespace kx::io {
class Stream;
}

namespace kx::ink {

struct InkMessage;

class WaltopImporter {
public:
    explicit WaltopImporter(io::Stream& in) : m_in(in) {}

    [[nodiscard]] bool convert(InkMessage& message);

private:
    io::Stream& m_in;
};

}  // namespace kx::ink
