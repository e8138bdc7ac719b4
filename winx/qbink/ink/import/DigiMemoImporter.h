#pragma once
// kx::ink::DigiMemoImporter: converts an ACECAD DigiMemo handwriting file
// (kind "dhw") into ink on a page 2560 units wide.
//
// The file is a 40-byte header (identification, version 1, width, height,
// three ignored bytes) and records: pen states, two-byte ignored records,
// and four 7-bit bytes per point while the pen is down. Bytes are checked as
// they arrive, in pieces of 4096.
//
// The input stream is borrowed; one import, one thread.

#include <cstdint>

namespace kx::io {
class Stream;
}

namespace kx::ink {

struct InkMessage;

class DigiMemoImporter {
public:
    explicit DigiMemoImporter(io::Stream& in) : m_in(in) {}

    // Fills the message's ink and page size; false with an "InkIOError".
    [[nodiscard]] bool convert(InkMessage& message);

private:
    io::Stream& m_in;
};

}  // namespace kx::ink
