#pragma once
// kx::ink::RmpWriter: writes an ink message as an RMP document, plain or in
// the RM envelope.
//
// The document is one line of 7-bit text when the user, address and
// extension fields are: names and subject go in their hexadecimal form,
// numbers in the C locale. Hidden strokes are not written; every pen is.
// Before writing, the commas of the To, CC and BCC lists become semicolons
// in the message itself.
//
// The stream is borrowed. One call, one thread.

#include <cstdint>

namespace kx::io {
class Stream;
}

namespace kx::ink {

struct InkMessage;
class RmpExtensionMap;

class RmpWriter {
public:
    RmpWriter(io::Stream& out, bool enveloped) : m_out(out), m_enveloped(enveloped) {}

    // Writes the document, with the extension blocks when a map is given.
    // False when a write to the stream fails (the stream's error stays the
    // last error) or memory runs out.
    [[nodiscard]] bool write(InkMessage& message, const RmpExtensionMap* extensions);

private:
    io::Stream& m_out;
    bool m_enveloped;
};

}  // namespace kx::ink
