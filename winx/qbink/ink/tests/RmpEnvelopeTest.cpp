#include "qbink/include/Itp4.h"
#include "qbink/ink/RmpEnvelope.h"
#include "qbink/io/Stream.h"
#include "qbink/kx/Error.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using namespace kx::ink;

std::string Wrap(std::string_view text)
{
    kx::io::MemFile out;
    EXPECT_TRUE(writeEnvelope(text, out));
    return out.content();
}

// The code characters between the markers.
std::string Between(const std::string& envelope)
{
    EXPECT_EQ(envelope.substr(0, kEnvelopeStart.size()), kEnvelopeStart);
    EXPECT_EQ(envelope.substr(envelope.size() - kEnvelopeEnd.size()), kEnvelopeEnd);
    return envelope.substr(kEnvelopeStart.size(), envelope.size() - kEnvelopeStart.size() - kEnvelopeEnd.size());
}

// Unwraps, or gives "error <code>: <text>".
std::string Unwrap(std::string_view envelope)
{
    kx::io::MemReader in(envelope);
    std::string text;
    if (!readEnvelope(in, text))
        return "error " + std::to_string(kx::lastError()->code) + ": " + kx::lastError()->message;
    return text;
}

std::string Text(size_t size)
{
    std::string text;
    for (size_t i = 0; i < size; ++i)
        text += char('A' + i % 26);
    return text;
}

// The format's tables never change: ink notes already stored depend on them.
TEST(RmpEnvelopeTest, TheGoldenEnvelopeIsPinned)
{
    EXPECT_EQ(Wrap("<RMP ver=\"1.03\"><St><X>@-5:-~</X></St></RMP>"),
              "RMMessageStartRE01"
              "vtX05e,{3/r{R?-$XM,%?,P{{1_.S&}-h,pibk{m,oh&j{leRg&ibMdSfoPatcl,nf"
              "RMMessageEnd");
}

TEST(RmpEnvelopeTest, TheTablesKeepTheirPromises)
{
    std::set<char> images;
    for (int code = 32; code < 127; ++code) {
        const char image = EnvelopeTables::substitution[code];
        EXPECT_GE(image, 33);
        EXPECT_LE(image, 126);
        if (code != '!') {
            EXPECT_TRUE(images.insert(image).second) << "two printable codes share " << image;
        }
        const int back = code == '!' ? ' ' : code;  // "!" shares the image of space
        EXPECT_EQ(EnvelopeTables::inverse(static_cast<unsigned char>(image)), back) << char(code);
    }
    for (const char check : itp4::kAlphabet.substr(0, 64))
        EXPECT_EQ(EnvelopeTables::substitution[static_cast<unsigned char>(check)], check);
    for (const int skipped : {32, 10, 13, 9, 0, 200})
        EXPECT_EQ(EnvelopeTables::inverse(static_cast<unsigned char>(skipped)), 0);
    std::set<int> positions(EnvelopeTables::permutation.begin(), EnvelopeTables::permutation.end());
    EXPECT_EQ(positions.size(), 32u);
    EXPECT_EQ(*positions.rbegin(), 31);
}

TEST(RmpEnvelopeTest, BlocksOf32BytesWithACheckCharacterEach)
{
    const std::string two = Between(Wrap(Text(64)));
    EXPECT_EQ(two.size(), 70u);
    EXPECT_EQ(two.substr(0, 4), "RE01");
    const std::string three = Between(Wrap(Text(65)));
    EXPECT_EQ(three.size(), 4u + 3 * 33);
    EXPECT_EQ(Between(Wrap("")), "");
    // The last block's 31 filler bytes come off again after the text's last '>'.
    EXPECT_EQ(Unwrap(Wrap(Text(64) + ">")), Text(64) + ">");
    EXPECT_EQ(Unwrap(Wrap(Text(65))).size(), 96u);  // no '>': whole blocks
    EXPECT_EQ(Unwrap(Wrap("")), "");
}

TEST(RmpEnvelopeTest, InsertedBlanksAndTextAroundTheFrameChangeNothing)
{
    const std::string text = "<a x=\"1\">" + Text(70) + "</a>";
    std::string envelope = Wrap(text);
    std::string spaced;
    for (size_t i = 0; i < envelope.size(); ++i) {
        spaced += envelope[i];
        if (i >= kEnvelopeStart.size() + 4 && i + kEnvelopeEnd.size() < envelope.size() - 1)
            spaced += i % 3 ? " " : "\r\n";
    }
    EXPECT_EQ(Unwrap("note R" + spaced + " tail"), text);
}

TEST(RmpEnvelopeTest, DamagedEnvelopesFailWithTheirCodes)
{
    const std::string text = "<a>" + Text(40) + "</a>";
    const std::string envelope = Wrap(text);
    const size_t code = kEnvelopeStart.size() + 4 + 5;
    std::string bumped = envelope;
    bumped[code] = char(bumped[code] + 1);
    if (EnvelopeTables::inverse(static_cast<unsigned char>(bumped[code])) == 0 || bumped[code] == 'R')
        bumped[code] = char(bumped[code] + 1);
    EXPECT_EQ(Unwrap(bumped), "error 7: RMP data integrity check failed");

    std::string header = envelope;
    header[kEnvelopeStart.size() + 3] = 'x';
    EXPECT_EQ(Unwrap(header), "error 5: Unrecognized RMP encoding");
    EXPECT_EQ(Unwrap("RMMessageStartabcRE01RMMessageEnd"), "error 5: Unrecognized RMP encoding");
    EXPECT_EQ(Unwrap("no envelope here"), "error 2: ink content was not found");
    EXPECT_EQ(Unwrap(envelope.substr(0, envelope.size() - 3)), "error 3: premature end of the ink content");
}

TEST(RmpEnvelopeTest, MarkersSplitBetweenPiecesAreFound)
{
    const std::string text = "<r>" + Text(33) + "</r>";
    const std::string envelope = "xR" + Wrap(text) + "y";
    // One byte at a time splits both markers everywhere.
    std::string decoded;
    class Collector final : public RMPEnvelopeBase {
    public:
        Collector(std::string& out) : RMPEnvelopeBase(true), m_out(out) {}
        bool content(const char* bytes, size_t count) override
        {
            m_out.append(bytes, count);
            return true;
        }
        std::string& m_out;
    } collector(decoded);
    for (const char ch : envelope)
        ASSERT_TRUE(collector.feed(&ch, 1));
    EXPECT_TRUE(collector.finished());
    EXPECT_EQ(decoded, Between(Wrap(text)));
}

TEST(RmpEnvelopeTest, OlderUncheckedBlocksAreRead)
{
    std::string blocks;
    RmpBlockDecoder decoder([](void* user, const char* block, size_t count) {
        static_cast<std::string*>(user)->append(block, count);
        return true;
    }, &blocks);
    // "ix#0" and the code characters of a checked block without its check.
    const std::string checked = Between(Wrap(Text(32)));
    EXPECT_EQ(decoder.feed("ix#0", 4), RmpBlockDecoder::kDone);
    EXPECT_EQ(decoder.feed(checked.data() + 4, 16), RmpBlockDecoder::kPartialBlock);
    EXPECT_EQ(decoder.feed(checked.data() + 20, 16), RmpBlockDecoder::kDone);
    EXPECT_EQ(blocks, Text(32));
}

}  // namespace
