// A page of handwriting through the whole recognition: Debian's BSD licence
// text drawn with a Hershey script font, recognised by the real recognition
// library with the fake text engine as an oracle (it knows every stroke and
// answers the true words), and read back by the answer parser.

#include "qbink/kvt/KvtAnswer.h"
#include "testing/HersheyFont.h"
#include "testing/fakes/KvtFolder.h"
#include "testing/fakes/OracleSignature.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using coralink::testing::HersheyGlyph;
using coralink::testing::KvtFolder;
using Points = std::vector<KVT_POINT>;

struct WordBox {
    int left = 0, right = 0, top = 0, bottom = 0;
};

struct Page {
    std::vector<Points> strokes;
    std::string lexicon = "oracle\n";
    std::vector<std::vector<std::string>> lines;  // the words of each drawn line
    std::vector<WordBox> boxes;                     // of every word, in order
};

std::vector<std::string> Words(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

// The font's polyline, with two points between corners, three ink units per
// font unit, from the pen position.
Points PenStroke(const std::vector<coralink::testing::HersheyPoint>& run, int x, int y)
{
    constexpr int kScale = 3, kSteps = 3;
    Points stroke;
    for (size_t i = 0; i + 1 < run.size(); ++i)
        for (int step = stroke.empty() ? 0 : 1; step <= kSteps; ++step)
            stroke.push_back(KVT_POINT{x + (run[i].x * (kSteps - step) + run[i + 1].x * step) * kScale / kSteps,
                                       y + (run[i].y * (kSteps - step) + run[i + 1].y * step) * kScale / kSteps});
    return stroke;
}

// Draws the text line by line and lists every stroke for the oracle: its
// signature, first point, word serial, character index and word.
Page Draw(const std::vector<std::string>& text)
{
    const std::vector<HersheyGlyph> font =
        coralink::testing::ReadHersheyFont(std::string(coralink::testing::kHersheyFontFolder) + "/scripts.jhf");
    Page page;
    int serial = 0;
    for (size_t row = 0; row < text.size(); ++row) {
        const std::vector<std::string> words = Words(text[row]);
        page.lines.push_back(words);
        const int baseline = 200 + int(row) * 130;
        int pen = 100;
        size_t inLine = 0;
        int character = -1;
        for (char c : text[row]) {
            if (c < 32 || c > 126 || size_t(c - 32) >= font.size())
                continue;
            const HersheyGlyph& glyph = font[size_t(c - 32)];
            if (c == ' ' && character >= 0) {
                ++serial;
                ++inLine;
                character = -1;
            } else if (c != ' ') {
                if (++character == 0)
                    page.boxes.push_back(WordBox{pen, pen, baseline, baseline});
                for (const auto& run : glyph.strokes) {
                    const Points stroke = PenStroke(run, pen - glyph.left * 3, baseline);
                    if (stroke.empty())
                        continue;
                    std::vector<int32_t> xs, ys;
                    for (const KVT_POINT& point : stroke) {
                        xs.push_back(point.x * 2);
                        ys.push_back(point.y * 2);
                        WordBox& box = page.boxes.back();
                        box.left = std::min(box.left, point.x), box.right = std::max(box.right, point.x);
                        box.top = std::min(box.top, point.y), box.bottom = std::max(box.bottom, point.y);
                    }
                    std::ostringstream entry;
                    entry << std::hex << coralink::testing::OracleSignature(xs, ys) << std::dec << ' ' << stroke[0].x
                          << ' ' << stroke[0].y << ' ' << serial << ' ' << character << ' ' << words[inLine] << '\n';
                    page.lexicon += entry.str();
                    page.strokes.push_back(stroke);
                }
            }
            pen += (glyph.right - glyph.left) * 3;
        }
        if (character >= 0)
            ++serial;
    }
    return page;
}

std::vector<std::string> LicenceLines(size_t count)
{
    std::ifstream in("/usr/share/common-licenses/BSD");
    std::vector<std::string> lines;
    for (std::string line; lines.size() < count && std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The first reading and the style of every word, line by line.
class Reading final : public kx::kvt::KvtModelBuilder,
                      kx::kvt::KvtLineBuilder,
                      kx::kvt::KvtWordBuilder,
                      kx::kvt::KvtCandidateBuilder {
public:
    std::vector<std::vector<std::string>> lines;
    std::vector<std::vector<int32_t>> styles;

    kx::kvt::KvtLineBuilder* BeginLine(int32_t) override
    {
        lines.emplace_back();
        styles.emplace_back();
        return this;
    }
    kx::kvt::KvtShapeBuilder* BeginShape(int32_t, int32_t) override { return nullptr; }
    kx::kvt::KvtWordBuilder* BeginWord(int32_t) override
    {
        lines.back().emplace_back();
        styles.back().push_back(0);
        candidates_ = 0;
        return this;
    }
    void SetStyle(int32_t style) override { styles.back().back() = style; }
    kx::kvt::KvtCandidateBuilder* BeginCandidate(int32_t) override { return this; }
    void SetText(std::u16string_view text) override
    {
        if (candidates_++ == 0)
            lines.back().back().assign(text.begin(), text.end());
    }
    void End() override {}

private:
    int candidates_ = 0;
};

std::string Recognise(const Page& page, const std::vector<Points>& extra = {})
{
    KvtFolder folder(KvtFolder::Files{KVT_LIBRARY, VELLSHAPE2_LIBRARY, VELLSCRIPT_FULL, page.lexicon.c_str()});
    KVT_CONTEXT context = nullptr;
    EXPECT_EQ(folder.createContext(&context), 0);
    KVT_SESSION session = nullptr;
    EXPECT_EQ(folder.openSession(context, &session, 0), 0);
    int32_t id = 0;
    for (const std::vector<Points>* strokes : {&page.strokes, &extra})
        for (const Points& points : *strokes) {
            const KVT_STROKE stroke{id++, int32_t(points.size()), 1, 0, 0, 0, 0, points.data()};
            EXPECT_EQ(folder.addStroke(session, &stroke), 0);
        }
    const char* answer = nullptr;
    EXPECT_EQ(folder.recognize(session, &answer), 0);
    std::string text = answer ? answer : "";
    folder.closeContext(context);
    return text;
}

TEST(KvtOracleTest, LicenceTextIsReadBackWordForWord)
{
    const Page page = Draw(LicenceLines(14));
    const std::string answer = Recognise(page);
    Reading reading;
    kx::kvt::KvtAnswerParser parser(&reading);
    ASSERT_TRUE(parser.parse(answer));
    std::vector<std::vector<std::string>> expected;
    for (const std::vector<std::string>& line : page.lines)
        if (!line.empty())
            expected.push_back(line);
    EXPECT_EQ(reading.lines, expected) << answer;
    // Clauses 1 to 3 are a numbered list.
    EXPECT_NE(answer.find("<List Type=\"1.\" Start=\"1\"><LI><Line id=\"0\"><Word id=\"0\">"), std::string::npos)
        << answer;
    EXPECT_EQ(answer.find("<Style>"), std::string::npos);
}

TEST(KvtOracleTest, StrokeUnderAWordUnderlinesIt)
{
    const Page page = Draw(LicenceLines(2));
    const WordBox& regents = page.boxes[3];  // "Copyright (c) The Regents"
    const Points underline{{regents.left - 4, regents.bottom + 6}, {regents.right + 4, regents.bottom + 6}};
    const std::string answer = Recognise(page, {underline});
    Reading reading;
    kx::kvt::KvtAnswerParser parser(&reading);
    ASSERT_TRUE(parser.parse(answer));
    ASSERT_EQ(reading.lines.size(), 2u) << answer;
    ASSERT_EQ(reading.lines[0].size(), 9u) << answer;
    EXPECT_EQ(reading.lines[0][3], "Regents");
    for (size_t w = 0; w < reading.styles[0].size(); ++w)
        EXPECT_EQ(reading.styles[0][w], w == 3 ? kx::kvt::StyleFlag::Underline : 0) << w;
    EXPECT_NE(answer.find("<Style>U</Style>"), std::string::npos);
}

}  // namespace
