#pragma once
// The RM message envelope of ink documents: the RMP text passed through a
// block encoding of printable characters and framed by two markers.
//
//   "RMMessageStart" "RE01" { 32 code characters + 1 check character } "RMMessageEnd"
//
// Each block's 32 text bytes are placed by a fixed permutation and written
// through a fixed substitution onto printable characters; the check
// character is the ITP4 alphabet character at (sum of the 32 code
// characters) modulo 64. The reader skips every character the encoding
// never produces (spaces, line breaks), finds the frame anywhere in its
// input, and accepts the older "ix#0" header (blocks without checks).
//
// The substitution and the permutation are fixed data of the format: ink
// notes already stored depend on them, so they never change. Bytes of 128
// or more lose their top bit; "!" reads back as a space (both share one
// image), and so do the control characters. No hexadecimal, escaped or ITP4
// text holds either.
//
// Ownership: sinks and user pointers are borrowed. One document, one thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kx::io {
class Stream;
}

namespace kx::ink {

inline constexpr std::string_view kEnvelopeStart = "RMMessageStart";
inline constexpr std::string_view kEnvelopeEnd = "RMMessageEnd";
inline constexpr std::string_view kBlockHeader = "RE01";
inline constexpr std::string_view kUncheckedBlockHeader = "ix#0";
inline constexpr size_t kBlockBytes = 32;

// The fixed tables of the block encoding.
struct EnvelopeTables {
    // S: the image of each 7-bit code.
    static const std::array<char, 128> substitution;
    // π: output position j takes the input byte at position permutation[j].
    static const std::array<uint8_t, 32> permutation;
    // R: the code an image came from; 0 for characters S never produces.
    static uint8_t inverse(unsigned char ch);
    // The filler byte at block position i of an unfinished last block.
    static char filler(size_t position) { return char('a' + permutation[position] % 16); }
};

// Writes the code blocks of the text put into it (the header first).
class RmpBlockEncoder {
public:
    using Sink = int32_t (*)(void* user, const char* bytes, int32_t count);

    RmpBlockEncoder(Sink sink, void* user) : m_sink(sink), m_user(user) {}

    void put(const char* bytes, size_t count);
    // Completes the last block with filler and writes it; nothing for an
    // empty text.
    void finish();
    // True once a write to the sink failed.
    bool failed() const { return m_failed; }

private:
    void Emit();
    void Send(const char* bytes, size_t count);

    Sink m_sink;
    void* m_user;
    bool m_headerPending = true;
    bool m_failed = false;
    std::array<char, kBlockBytes + 1> m_output{};
    std::array<unsigned char, kBlockBytes> m_input{};
    size_t m_filled = 0;
};

// Rebuilds the 32-byte blocks from code characters arriving in any pieces.
class RmpBlockDecoder {
public:
    // Gets each rebuilt block; false stops the decoding (result -4).
    using Sink = bool (*)(void* user, const char* block, size_t count);

    static constexpr int kDone = 0;
    static constexpr int kUnrecognizedHeader = -1;
    static constexpr int kPartialBlock = -2;
    static constexpr int kCheckMismatch = -3;
    static constexpr int kSinkRefused = -4;

    RmpBlockDecoder(Sink sink, void* user) : m_sink(sink), m_user(user) {}

    // 0: all consumed; -2: all consumed, a block partly rebuilt; -1, -3, -4.
    int feed(const char* bytes, size_t count);

private:
    enum class State { Header, HeaderRest, Checked, Unchecked };

    Sink m_sink;
    void* m_user;
    State m_state = State::Header;
    std::string_view m_header;
    size_t m_headerMatched = 0;
    std::array<char, kBlockBytes> m_block{};
    size_t m_placed = 0;
    uint32_t m_sum = 0;
};

// The envelope scanner: finds the framed content in whatever pieces the
// input arrives and hands it to the content handler. Not enveloped, every
// byte is content.
class RMPEnvelopeBase {
public:
    explicit RMPEnvelopeBase(bool enveloped) : m_enveloped(enveloped) {}
    virtual ~RMPEnvelopeBase() = default;

    // False when the content handler reported an error.
    bool feed(const char* bytes, size_t count);
    bool foundStart() const { return !m_enveloped || m_state != State::Searching; }
    bool finished() const { return !m_enveloped || m_state == State::Finished; }
    bool enveloped() const { return m_enveloped; }

protected:
    // A range of content bytes; false on an error.
    virtual bool content(const char* bytes, size_t count) = 0;

private:
    enum class State { Searching, Content, Finished };

    State m_state = State::Searching;
    size_t m_matched = 0;  // characters of the marker being matched
    bool m_enveloped;
};

// Wraps a whole text in the envelope.
bool writeEnvelope(std::string_view text, io::Stream& out);
// Reads an enveloped stream back into its text: whole decoded blocks, with
// the filler of the last block removed when it follows the text's last '>'.
// False with the last error set (the RMP reader's codes and texts).
bool readEnvelope(io::Stream& in, std::string& text);

}  // namespace kx::ink

namespace kx::ink {

// Raises the reader's error for a decoder result other than 0 and -2:
// -1 "Unrecognized RMP encoding" (5), -3 "RMP data integrity check failed"
// (7), anything else "Unknown RMP error" (0).
void raiseEnvelopeError(int decoderResult);

}  // namespace kx::ink
