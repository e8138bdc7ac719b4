#include "qbink/ink/RmpEnvelope.h"

#include "qbink/include/Itp4.h"
#include "qbink/io/Stream.h"
#include "qbink/kx/Error.h"

#include <new>

namespace kx::ink {

// The format's substitution. The 64 check characters (digits, letters, "-"
// and "(") are their own images; the other printable characters are
// scrambled among themselves; "!", the control characters and DEL share the
// image of space.
const std::array<char, 128> EnvelopeTables::substitution = {
    '.', '.', '.', '.', '.', '.', '.', '.', '.', '.', '.', '.', '.', '.', '.', '.',
    '.', '.', '.', '.', '.', '.', '.', '.', '.', '.', '.', '.', '.', '.', '.', '.',
    '.', '.', '?', '`', '#', '+', '=', '^', '(', '!', ')', ';', '\\', '-', '}', '&',
    '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', '/', '@', '{', '$', ',', '>',
    '_', 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O',
    'P', 'Q', 'R', 'S', 'T', 'U', 'V', 'W', 'X', 'Y', 'Z', '"', '*', '<', ']', '~',
    '\'', 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o',
    'p', 'q', 'r', 's', 't', 'u', 'v', 'w', 'x', 'y', 'z', ':', '[', '|', '%', '.',
};

const std::array<uint8_t, 32> EnvelopeTables::permutation = {
    5, 18, 31, 12, 25, 6, 19, 0, 13, 26, 7, 20, 1, 14, 27, 8,
    21, 2, 15, 28, 9, 22, 3, 16, 29, 10, 23, 4, 17, 30, 11, 24,
};

namespace {

// R: an image gives back the smallest printable code (space included) that
// maps onto it, so the shared image of space reads as a space.
struct InverseTable {
    std::array<uint8_t, 256> codes{};
    InverseTable()
    {
        for (int code = 127; code >= 32; --code)
            codes[static_cast<unsigned char>(EnvelopeTables::substitution[code])] = static_cast<uint8_t>(code);
    }
};

const InverseTable& Inverse()
{
    static const InverseTable table;
    return table;
}

char CheckCharacter(uint32_t sum)
{
    return itp4::kAlphabet[sum % 64];
}

}  // namespace

uint8_t EnvelopeTables::inverse(unsigned char ch)
{
    return Inverse().codes[ch];
}

void RmpBlockEncoder::Send(const char* bytes, size_t count)
{
    if (!m_sink || m_sink(m_user, bytes, static_cast<int32_t>(count)) != static_cast<int32_t>(count))
        m_failed = true;
}

void RmpBlockEncoder::put(const char* bytes, size_t count)
{
    if (count == 0)
        return;
    if (m_headerPending) {
        Send(kBlockHeader.data(), kBlockHeader.size());
        m_headerPending = false;
    }
    for (size_t i = 0; i < count; ++i) {
        m_input[m_filled++] = static_cast<unsigned char>(bytes[i]);
        if (m_filled == kBlockBytes)
            Emit();
    }
}

void RmpBlockEncoder::Emit()
{
    uint32_t sum = 0;
    for (size_t j = 0; j < kBlockBytes; ++j) {
        const char code = EnvelopeTables::substitution[m_input[EnvelopeTables::permutation[j]] % 128];
        m_output[j] = code;
        sum += static_cast<unsigned char>(code);
    }
    m_output[kBlockBytes] = CheckCharacter(sum);
    Send(m_output.data(), m_output.size());
    m_filled = 0;
}

void RmpBlockEncoder::finish()
{
    if (m_filled == 0)
        return;
    for (size_t i = m_filled; i < kBlockBytes; ++i)
        m_input[i] = static_cast<unsigned char>(EnvelopeTables::filler(i));
    Emit();
}

int RmpBlockDecoder::feed(const char* bytes, size_t count)
{
    for (size_t at = 0; at < count; ++at) {
        const unsigned char ch = static_cast<unsigned char>(bytes[at]);
        switch (m_state) {
        case State::Header:
            if (EnvelopeTables::inverse(ch) == 0)
                continue;
            if (ch == static_cast<unsigned char>(kBlockHeader[0]))
                m_header = kBlockHeader;
            else if (ch == static_cast<unsigned char>(kUncheckedBlockHeader[0]))
                m_header = kUncheckedBlockHeader;
            else
                return kUnrecognizedHeader;
            m_headerMatched = 1;
            m_state = State::HeaderRest;
            continue;
        case State::HeaderRest:
            // No skipping inside the header.
            if (ch != static_cast<unsigned char>(m_header[m_headerMatched]))
                return kUnrecognizedHeader;
            if (++m_headerMatched == m_header.size())
                m_state = m_header == kBlockHeader ? State::Checked : State::Unchecked;
            continue;
        case State::Checked:
        case State::Unchecked: {
            const uint8_t code = ch < 128 ? EnvelopeTables::inverse(ch) : 0;
            if (code == 0)
                continue;
            if (m_placed < kBlockBytes) {
                m_block[EnvelopeTables::permutation[m_placed]] = static_cast<char>(code);
                m_sum += ch;
                ++m_placed;
                if (m_state == State::Checked || m_placed < kBlockBytes)
                    continue;
            } else if (code != static_cast<unsigned char>(CheckCharacter(m_sum))) {
                return kCheckMismatch;
            }
            m_placed = 0;
            m_sum = 0;
            if (m_sink && !m_sink(m_user, m_block.data(), m_block.size()))
                return kSinkRefused;
            continue;
        }
        }
    }
    return m_placed > 0 ? kPartialBlock : kDone;
}

bool RMPEnvelopeBase::feed(const char* bytes, size_t count)
{
    if (!m_enveloped)
        return content(bytes, count);
    size_t at = 0;
    while (at < count) {
        switch (m_state) {
        case State::Searching:
            if (m_matched == 0) {
                while (at < count && bytes[at] != kEnvelopeStart[0])
                    ++at;
                if (at < count) {
                    m_matched = 1;
                    ++at;
                }
            } else if (bytes[at] == kEnvelopeStart[m_matched]) {
                ++at;
                if (++m_matched == kEnvelopeStart.size()) {
                    m_state = State::Content;
                    m_matched = 0;
                }
            } else {
                m_matched = 0;  // the search resumes at the mismatching character
            }
            break;
        case State::Content:
            if (m_matched == 0) {
                const size_t run = at;
                while (at < count && bytes[at] != kEnvelopeEnd[0])
                    ++at;
                if (at > run && !content(bytes + run, at - run))
                    return false;
                if (at < count) {
                    m_matched = 1;  // held back until the marker is decided
                    ++at;
                }
            } else if (bytes[at] == kEnvelopeEnd[m_matched]) {
                ++at;
                if (++m_matched == kEnvelopeEnd.size()) {
                    m_state = State::Finished;
                    return true;
                }
            } else {
                // Not the marker: what was held back is content.
                const size_t held = m_matched;
                m_matched = 0;
                if (!content(kEnvelopeEnd.data(), held))
                    return false;
            }
            break;
        case State::Finished:
            return true;
        }
    }
    return true;
}

void raiseEnvelopeError(int decoderResult)
{
    switch (decoderResult) {
    case RmpBlockDecoder::kUnrecognizedHeader:
        raiseIn(kInkIoFacility, InkIoCode::Encoding, "Unrecognized RMP encoding");
        break;
    case RmpBlockDecoder::kCheckMismatch:
        raiseIn(kInkIoFacility, InkIoCode::Integrity, "RMP data integrity check failed");
        break;
    default:
        raiseIn(kInkIoFacility, InkIoCode::Unknown, "Unknown RMP error");
        break;
    }
}

namespace {

int32_t WriteToStream(void* user, const char* bytes, int32_t count)
{
    return static_cast<io::Stream*>(user)->write(bytes, count);
}

bool WriteAll(io::Stream& out, std::string_view bytes)
{
    return out.write(bytes.data(), static_cast<int32_t>(bytes.size())) == static_cast<int32_t>(bytes.size());
}

// Collects the decoded text of an envelope.
class EnvelopeCollector final : public RMPEnvelopeBase {
public:
    explicit EnvelopeCollector(std::string& text)
        : RMPEnvelopeBase(true), m_text(text), m_decoder(&EnvelopeCollector::OnBlock, this)
    {
    }

    int lastResult() const { return m_result; }

protected:
    bool content(const char* bytes, size_t count) override
    {
        m_result = m_decoder.feed(bytes, count);
        return m_result == RmpBlockDecoder::kDone || m_result == RmpBlockDecoder::kPartialBlock;
    }

private:
    static bool OnBlock(void* user, const char* block, size_t count)
    {
        try {
            static_cast<EnvelopeCollector*>(user)->m_text.append(block, count);
            return true;
        } catch (const std::bad_alloc&) {
            raiseOutOfMemory();
            return false;
        }
    }

    std::string& m_text;
    RmpBlockDecoder m_decoder;
    int m_result = RmpBlockDecoder::kDone;
};

void StripFiller(std::string& text)
{
    const size_t last = text.rfind('>');
    if (last == std::string::npos || text.size() - (last + 1) >= kBlockBytes)
        return;
    for (size_t at = last + 1; at < text.size(); ++at) {
        if (text[at] != EnvelopeTables::filler(at % kBlockBytes))
            return;
    }
    text.resize(last + 1);
}

}  // namespace

bool writeEnvelope(std::string_view text, io::Stream& out)
{
    if (!WriteAll(out, kEnvelopeStart))
        return false;
    RmpBlockEncoder encoder(&WriteToStream, &out);
    encoder.put(text.data(), text.size());
    encoder.finish();
    return !encoder.failed() && WriteAll(out, kEnvelopeEnd);
}

bool readEnvelope(io::Stream& in, std::string& text)
{
    text.clear();
    EnvelopeCollector collector(text);
    char chunk[4096];
    for (;;) {
        const int32_t got = in.read(chunk, sizeof chunk);
        if (got < 0) {
            raiseIn(kInkIoFacility, InkIoCode::ReadFailure, "ink reading failure");
            return false;
        }
        if (got == 0)
            break;
        if (!collector.feed(chunk, static_cast<size_t>(got))) {
            if (collector.lastResult() != RmpBlockDecoder::kSinkRefused)
                raiseEnvelopeError(collector.lastResult());
            return false;
        }
        if (collector.finished())
            break;
    }
    if (!collector.foundStart()) {
        raiseIn(kInkIoFacility, InkIoCode::NotFound, "ink content was not found");
        return false;
    }
    if (!collector.finished()) {
        raiseIn(kInkIoFacility, InkIoCode::Truncated, "premature end of the ink content");
        return false;
    }
    StripFiller(text);
    return true;
}

}  // namespace kx::ink
