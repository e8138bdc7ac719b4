// The text stage without an engine: the text block's spelling, lines and
// lists, paragraphs, underlines and strike-throughs, on words made here.

#include "KvtTestSupport.h"
#include "qbink/kvtlib/Engines.h"
#include "qbink/kvtlib/Session.h"
#include "qbink/kvtlib/Tables.h"
#include "qbink/kvtlib/TextGroup.h"

#include "qbink/kvtlib/Context.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace kvt::testing {
namespace {

class KvtTextLayoutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(shapes_.LoadShapeLibrary(VELLSHAPE2_LIBRARY));
        session_.Bind(nullptr, &text_, &shapes_);
        ASSERT_EQ(session_.Start(0), 0);
    }

    CTextGroup& NewGroup()
    {
        auto group = std::make_unique<CTextGroup>(&session_);
        group->wordRecords.Grow(64);
        CTextGroup& own = *group;
        EXPECT_TRUE(session_.Root()->AddChild(std::move(group)));
        return own;
    }

    int32_t AddInk(const Points& points, int32_t id)
    {
        EXPECT_EQ(session_.AddStroke(std::make_unique<CKVTStroke>(Record(points, id))), 0);
        return session_.Ink().Count() - 1;
    }

    // A word of the given readings ("text" or "text/weight"), confidence and
    // stroke ids, its box at (left, top) of size (width, 30).
    CTextUnit& Word(CTextGroup& group, std::initializer_list<std::pair<const char*, int>> readings, int confidence,
                    std::initializer_list<int> ids, int left = 0, int top = 0, int width = 60)
    {
        auto word = std::make_unique<CTextUnit>(&session_);
        for (int id : ids)
            word->AddStroke(AddInk(Line(left, top, left + width, top + 30, 6), id), true);
        word->confidence = int16_t(confidence);
        for (const auto& [text, weight] : readings) {
            word->SetReadingText(word->readingCount, text);
            word->readings[word->readingCount++].weight = weight;
        }
        word->geometry = WordGeometry{left, left + width, top, top + 30, top, top + 30, 30, 0};
        word->baseline[0] = {left, top};
        word->baseline[1] = {left, top + 30};
        word->baseline[2] = {left + width, top};
        word->baseline[3] = {left + width, top + 30};
        CTextUnit& own = *word;
        EXPECT_TRUE(group.AddUnit(std::move(word)));
        return own;
    }

    _LSLINE& LineOf(CTextGroup& group, std::initializer_list<CTextUnit*> words)
    {
        _LSLINE& line = *group.AddLine();
        for (CTextUnit* word : words) {
            group.wordRecords.Append(_LSTRAPEZ{word->geometry, word});
            line.words.Append(&group.wordRecords[group.wordRecords.Count() - 1]);
        }
        line.Update();
        return line;
    }

    std::string Answer()
    {
        session_.WriteAnswer(false, 0);
        return session_.Answer().Data();
    }

    TextEngineBinding text_;
    ShapeLibraryBinding shapes_;
    CKVTSession session_;
};

TEST_F(KvtTextLayoutTest, WorkedExampleIsSpelledExactly)
{
    CTextGroup& first = NewGroup();
    CTextUnit& alpha = Word(first, {{"alpha", 90}, {"alpine", 40}}, 87, {1, 2});
    CTextUnit& beta = Word(first, {{"beta", 75}}, 70, {3});
    beta.flags |= CTextUnit::kUnderlined;
    LineOf(first, {&alpha, &beta}).paragraphEnd = true;
    LineOf(first, {&Word(first, {{"gamma", 92}}, 91, {4, 5})});

    CTextGroup& second = NewGroup();
    _LSLINE& one = LineOf(second, {&Word(second, {{"1.", 95}}, 95, {6}), &Word(second, {{"delta", 85}}, 80, {7, 8})});
    one.item = one.listStart = true;
    one.marker = ListMarker::Number;
    one.separator = 3;
    one.startValue = 1;
    _LSLINE& two = LineOf(second, {&Word(second, {{"2.", 95}}, 95, {9}), &Word(second, {{"omega", 88}}, 82, {10})});
    two.item = two.listEnd = true;

    EXPECT_EQ(Answer(),
              "<KVT_RESULT ver=\"1.28\"><P><Line id=\"0\"><Word id=\"0\"><Conf>87</Conf><Aliases>1 2</Aliases><Alt "
              "w=\"90\">alpha</Alt><Alt w=\"40\">alpine</Alt></Word><Word id=\"1\"><Conf>70</Conf><Style>U</Style>"
              "<Aliases>3</Aliases><Alt w=\"75\">beta</Alt></Word></Line><Line id=\"0\"/></P><P><Line id=\"1\"><Word "
              "id=\"0\"><Conf>91</Conf><Aliases>4 5</Aliases><Alt w=\"92\">gamma</Alt></Word></Line></P><P><List "
              "Type=\"1.\" Start=\"1\"><LI><Line id=\"0\"><Word id=\"0\"><Conf>95</Conf><Aliases>6</Aliases><Alt "
              "w=\"95\">1.</Alt></Word><Word id=\"1\"><Conf>80</Conf><Aliases>7 8</Aliases><Alt w=\"85\">delta</Alt>"
              "</Word></Line></LI><LI><Line id=\"1\"><Word id=\"0\"><Conf>95</Conf><Aliases>9</Aliases><Alt "
              "w=\"95\">2.</Alt></Word><Word id=\"1\"><Conf>82</Conf><Aliases>10</Aliases><Alt w=\"88\">omega</Alt>"
              "</Word></Line></LI></List></P></KVT_RESULT>");
}

TEST_F(KvtTextLayoutTest, BlankRecordsAndListTypes)
{
    CTextGroup& group = NewGroup();
    LineOf(group, {&Word(group, {{"a", 1}}, 1, {1})});
    for (int i = 0; i < 3; ++i)
        LineOf(group, {&Word(group, {{"x", 1}}, 1, {2})}).isText = false;
    LineOf(group, {&Word(group, {{"b", 1}}, 1, {3})});
    const std::string answer = Answer();
    EXPECT_NE(answer.find("</Line><Line id=\"0\"/><Line id=\"4\">"), std::string::npos) << answer;

    struct Case {
        ListMarker marker;
        int separator;
        int start;
        const char* opening;
    };
    for (const Case& c : {Case{ListMarker::Bullet, 1, 0, "<List Type=\"*_\">"},
                          Case{ListMarker::LowerLetter, 2, 'c', "<List Type=\"a)\" Start=\"c\">"},
                          Case{ListMarker::Dash, 3, 0, "<List Type=\"-_\">"},
                          Case{ListMarker::UpperLetter, 3, 'A', "<List Type=\"A.\" Start=\"A\">"}}) {
        session_.Root()->DeleteChildren();
        CTextGroup& list = NewGroup();
        _LSLINE& line = LineOf(list, {&Word(list, {{"w", 1}}, 1, {1})});
        line.item = line.listStart = line.listEnd = true;
        line.marker = c.marker;
        line.separator = c.separator;
        line.startValue = c.start;
        EXPECT_NE(Answer().find(c.opening), std::string::npos) << c.opening;
    }
}

TEST_F(KvtTextLayoutTest, NumberedListsAndBullets)
{
    auto lists = [&](std::initializer_list<const char*> markers) {
        session_.Root()->DeleteChildren();
        CTextGroup& group = NewGroup();
        int top = 0;
        for (const char* marker : markers) {
            LineOf(group, {&Word(group, {{"x", 5}, {marker, 9}}, 80, {1}, 0, top)});
            top += 60;
        }
        group.DetectLists();
        std::string flags;
        for (int32_t i = 0; i < group.LineCount(); ++i)
            flags += group.Line(i)->listStart ? 'S' : group.Line(i)->listEnd ? 'E' : group.Line(i)->item ? 'I' : '.';
        return flags;
    };
    EXPECT_EQ(lists({"1.", "2.", "3."}), "SIE");
    EXPECT_EQ(lists({"9.", "10.", "11."}), "SIE");
    EXPECT_EQ(lists({"1."}), ".");
    EXPECT_EQ(lists({"1.", "3."}), "..");
    EXPECT_EQ(lists({"a)", "b)"}), "SE");
    // The matching reading moves to the front.
    EXPECT_EQ(lists({"1.", "2."}), "SE");
    const CTextUnit& moved = *static_cast<CTextGroup*>(session_.Root()->Children()[0])->Line(1)->words[0]->word;
    EXPECT_EQ(moved.readings[0].text[0], '2');
    EXPECT_EQ(moved.readings[1].text[0], 'x');

    // Two drawn dots (dense scribbles small against the line) make a
    // bullet list whose first reading is 0x95.
    session_.Root()->DeleteChildren();
    CTextGroup& group = NewGroup();
    for (int line = 0; line < 2; ++line) {
        Points dot;
        for (int i = 0; i < 40; ++i)
            dot.push_back(KVT_POINT{(i % 4) * 2, line * 60 + (i % 3) * 2});
        auto word = std::make_unique<CTextUnit>(&session_);
        word->AddStroke(AddInk(dot, line), true);
        word->readingCount = 1;
        word->SetReadingText(0, "o");
        CTextUnit& own = *word;
        group.AddUnit(std::move(word));
        own.geometry = WordGeometry{0, 6, line * 60, line * 60 + 30, line * 60, line * 60 + 30, 30, 0};
        LineOf(group, {&own});
    }
    group.DetectLists();
    EXPECT_TRUE(group.Line(0)->listStart);
    EXPECT_EQ(group.Line(0)->marker, ListMarker::Bullet);
    EXPECT_EQ(group.Line(1)->words[0]->word->readings[0].text[0], 0x95);
    EXPECT_EQ(group.Line(1)->words[0]->word->readings[1].text[0], 'o');
}

TEST_F(KvtTextLayoutTest, DistantWordsJoinOnlyThroughTheSearch)
{
    const _LSTRAPEZ a{{0, 60, 0, 30, 0, 30, 30, 0}, nullptr};
    const _LSTRAPEZ b{{660, 720, 0, 30, 0, 30, 30, 1}, nullptr};
    const int32_t score = JoinScore(a, b, 30, 0, 32, 30);
    EXPECT_EQ(score, 133) << "vertical 100, horizontal 33";
    EXPECT_LT(score, 152);
    EXPECT_GE(score, 40);
    CTextGroup& group = NewGroup();
    group.typicalWordHeight = 30;
    group.wordRecords.Append(a);
    group.wordRecords.Append(b);
    EXPECT_EQ(group.ChainLines(), 1);
    EXPECT_EQ(group.Line(0)->words.Count(), 2);
}

TEST_F(KvtTextLayoutTest, ParagraphEndsAndStyleChanges)
{
    auto ends = [&](int gap1, int gap2) {
        session_.Root()->DeleteChildren();
        CTextGroup& group = NewGroup();
        int top = 0;
        for (int gap : {gap1, gap2, 0}) {
            LineOf(group, {&Word(group, {{"w", 1}}, 1, {1}, 0, top)});
            top += 30 + gap;
        }
        group.FindParagraphs();
        return std::string{group.Line(0)->paragraphEnd ? 'P' : '.', group.Line(1)->paragraphEnd ? 'P' : '.',
                           group.Line(2)->paragraphEnd ? 'P' : '.'};
    };
    EXPECT_EQ(ends(10, 60), "...");
    EXPECT_EQ(ends(10, 80), ".P.");

    session_.Root()->DeleteChildren();
    CTextGroup& group = NewGroup();
    LineOf(group, {&Word(group, {{"w", 1}}, 1, {1}, 0, 0)}).attributeClass = 1;
    LineOf(group, {&Word(group, {{"w", 1}}, 1, {2}, 0, 30)}).attributeClass = 2;
    group.FindParagraphs();
    EXPECT_FALSE(group.Line(0)->paragraphEnd);
    EXPECT_TRUE(group.Line(1)->styleChange);
    EXPECT_NE(Answer().find("</Line></P><P><Line id=\"1\">"), std::string::npos);
}

TEST_F(KvtTextLayoutTest, UnderlinesAndStrikeThroughs)
{
    CTextGroup& group = NewGroup();
    const CTextUnit& word = Word(group, {{"w", 1}}, 1, {1}, 100, 100, 100);
    struct Case {
        int xl, yl, xr, yr;
        bool underline, strike;
    };
    for (const Case& c : {Case{100, 135, 180, 135, true, false},   // 80 % of the width, just below
                          Case{100, 135, 170, 135, false, false},  // 70 %
                          Case{90, 115, 210, 115, false, true},    // through the middle
                          Case{90, 200, 210, 200, false, false}}) { // far below
        bool underline = true, strike = true;
        TestUnderline(c.xl, c.yl, c.xr, c.yr, word, 30, underline, strike);
        EXPECT_EQ(underline, c.underline) << c.xr << "," << c.yl;
        EXPECT_EQ(strike, c.strike) << c.xr << "," << c.yl;
    }
}

TEST_F(KvtTextLayoutTest, OneStrokeLinesUnderlineTheWordAbove)
{
    CTextGroup& group = NewGroup();
    CTextUnit& word = Word(group, {{"word", 80}}, 80, {1}, 100, 100, 100);
    auto line = std::make_unique<CTextUnit>(&session_);
    const int32_t ink = AddInk(Line(95, 136, 205, 136), 2);
    line->AddStroke(ink, true);
    line->geometry = WordGeometry{95, 205, 131, 141, 131, 141, 10, 1};
    CTextUnit& stroke = *line;
    group.AddUnit(std::move(line));
    for (int32_t i = 0; i < session_.Ink().Count(); ++i)
        group.AddStroke(i, true);
    ASSERT_TRUE(group.ShapePass(0));
    LineOf(group, {&word});
    LineOf(group, {&stroke});
    group.typicalWordHeight = 30;
    ASSERT_TRUE(group.LinesIntoUnderlines());
    EXPECT_EQ(group.LineCount(), 1);
    EXPECT_EQ(group.Units().Count(), 1);
    EXPECT_TRUE(word.flags & CTextUnit::kUnderlined);
}

TEST_F(KvtTextLayoutTest, TableCellsKeepOneStrokeWords)
{
    auto marks = [&](CKVTGroup& parent) {
        auto owned = std::make_unique<CTextGroup>(&session_);
        owned->wordRecords.Grow(8);
        CTextGroup& group = *owned;
        parent.AddChild(std::move(owned));
        LineOf(group, {&Word(group, {{"a", 1}}, 1, {1}, 0, 0)});
        LineOf(group, {&Word(group, {{"b", 1}}, 1, {2}, 0, 60)});
        group.MarkLinesWithoutWords();
        return group.Line(0)->noWords;
    };
    EXPECT_TRUE(marks(*session_.Root()));
    CTableGroup table(&session_);
    EXPECT_FALSE(marks(table));
}

// The text stage against the fake engine's canned answers.
class KvtTextRecognitionTest : public KvtTextLayoutTest {
protected:
    void SetUp() override
    {
        KvtTextLayoutTest::SetUp();
        ASSERT_TRUE(text_.LoadTextEngine(VELLSCRIPT_FULL));
    }
    void TearDown() override { std::remove(lexicon_.c_str()); }

    void Answers(const std::string& canned)
    {
        char pattern[] = "/tmp/kvt-lexicon-XXXXXX";
        const int fd = mkstemp(pattern);
        ASSERT_GE(fd, 0);
        close(fd);
        lexicon_ = pattern;
        std::ofstream(lexicon_) << "canned\n" << canned;
        ASSERT_TRUE(text_.LoadLexiconData(lexicon_));
    }

    // Feeds the strokes to a new engine session with origin (0, 0) and
    // reads block 0 into a word of the group.
    bool Read(CTextGroup& group, CTextUnit& word, std::initializer_list<int32_t> inks)
    {
        EXPECT_EQ(session_.StartEngineSession(3), 0);
        std::vector<int32_t> map(inks), numbers(128);
        for (int32_t ink : inks)
            session_.FeedStroke(ink, 0, 0);
        text_.addInkToRecSession(text_.recognitionContext, nullptr, 0, 0, 0, 1);
        word.SetParent(&group);
        const bool read = word.ReadAnswerBlock(0, text_, FedStrokes{int32_t(map.size()), numbers.data(), map.data()}, 0, 0);
        session_.EndEngineSession();
        return read;
    }

    std::string lexicon_;
};

Points Zigzag(int left, int top, int width, int height = 30)
{
    Points points;
    for (int x = 0; x <= width; x += 8)
        points.push_back(KVT_POINT{left + x, top + ((x / 8) % 2 == 0 ? 0 : height)});
    return points;
}

TEST_F(KvtTextRecognitionTest, WordsFromAnswerBlocks)
{
    Answers("session\nblock 77 10 10 10 10 10 10 10 10\nalt 60 xyz 1\n"
            "session\nblock 80 0 0 0 60 100 0 100 60\n" + [] {
                std::string alternatives;
                for (int k = 0; k < 20; ++k)
                    alternatives += "alt " + std::to_string(90 - k) + " r" + std::to_string(k) + " 0,7,-1\n";
                return alternatives;
            }() + "characters 12 0 0 0 0 0 0 0 0 0 0 0 0\n" +
            "session\nblock 70 0 0 0 60 100 0 100 60\nalt 50 " + std::string(120, 'q') + " 0\n");
    CTextGroup& group = NewGroup();
    const int32_t a = AddInk(Zigzag(0, 0, 50), 11), b = AddInk(Zigzag(60, 0, 50), 12);

    CTextUnit dot(&session_);
    ASSERT_TRUE(Read(group, dot, {a, b}));
    EXPECT_EQ(dot.confidence, 50);
    ASSERT_EQ(dot.readingCount, 1);
    EXPECT_EQ(dot.readings[0].text[0], '.');
    EXPECT_EQ(dot.readings[0].text[1], 0);
    ASSERT_EQ(dot.StrokeCount(), 1);
    EXPECT_EQ(dot.InkIndexAt(0), b);

    // 20 readings keep 16; stroke numbers outside the fed strokes are
    // skipped; 12 characters keep stroke lists for 10.
    CTextUnit many(&session_);
    ASSERT_TRUE(Read(group, many, {a, b}));
    EXPECT_EQ(many.readingCount, 16);
    EXPECT_EQ(many.readings[15].weight, 75);
    EXPECT_EQ(many.readings[0].strokeCount, 1);
    EXPECT_EQ(many.readings[0].characterCount, 12);
    EXPECT_EQ(many.characterStrokes[9].Count(), 1);
    EXPECT_EQ(many.StrokeCount(), 1);

    // A reading without its terminator is cut at 79 units.
    CTextUnit unterminated(&session_);
    ASSERT_TRUE(Read(group, unterminated, {a}));
    EXPECT_EQ(unterminated.TextLength(0), 79);

    // No block at all: the confidence cannot be read (116).
    CTextUnit none(&session_);
    EXPECT_FALSE(Read(group, none, {a}));
    EXPECT_EQ(LastError(), 116);
}

TEST_F(KvtTextRecognitionTest, WiderStrokesAreBold)
{
    Answers("session\nblock 80 0 0 0 60 100 0 100 60\nalt 80 bold 0\n");
    KVT_STROKE wide = Record(Zigzag(0, 0, 50), 1);
    wide.width = 6;
    const Points thinPoints = Zigzag(100, 0, 50);
    ASSERT_EQ(session_.AddStroke(std::make_unique<CKVTStroke>(wide)), 0);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(session_.AddStroke(std::make_unique<CKVTStroke>(Record(thinPoints, 2 + i))), 0);
    session_.Ink().ComputeAverageWidth();
    CTextGroup& group = NewGroup();
    CTextUnit word(&session_);
    ASSERT_TRUE(Read(group, word, {0}));
    EXPECT_TRUE(word.flags & CTextUnit::kBold);
    CCharArray answer;
    word.WriteXml(answer, 0);
    EXPECT_NE(std::string(answer.Data()).find("<Style>B</Style>"), std::string::npos);
}

TEST_F(KvtTextRecognitionTest, GroupRecognisesALineOfTwoWords)
{
    Answers("session\nblock 90 200 200 200 260 300 200 300 260\nalt 90 hello 0\n"
            "block 85 400 200 400 260 500 200 500 260\nalt 85 world 1\n");
    AddInk(Zigzag(100, 100, 48), 7);
    AddInk(Zigzag(200, 100, 48), 8);
    session_.Ink().ComputeAverageWidth();
    std::unique_ptr<CTextGroup> group = std::make_unique<CTextGroup>(&session_);
    for (int32_t i = 0; i < session_.Ink().Count(); ++i)
        group->AddStroke(i, true);
    ASSERT_TRUE(group->ShapePass(0));
    ASSERT_EQ(group->RecogniseContent(), 0);
    ASSERT_EQ(group->LineCount(), 1);
    CCharArray answer;
    group->WriteXml(answer, 0);
    EXPECT_EQ(std::string(answer.Data()),
              "<P><Line id=\"0\"><Word id=\"0\"><Conf>90</Conf><Aliases>7</Aliases><Alt w=\"90\">hello</Alt></Word>"
              "<Word id=\"1\"><Conf>85</Conf><Aliases>8</Aliases><Alt w=\"85\">world</Alt></Word></Line></P>");
}

TEST_F(KvtTextRecognitionTest, TwoPiecesOfOneLineAreJoinedAfterReading)
{
    // Ten line heights apart and half a height lower, too little overlap
    // for the pieces to fold: two engine sessions, each answering in its own
    // origin (100 ink units left of and above its piece).
    Answers("session\nblock 90 200 200 200 260 296 200 296 260\nalt 90 left 0\n"
            "session\nblock 85 200 200 200 260 296 200 296 260\nalt 85 right 0\n");
    AddInk(Zigzag(100, 100, 48), 1);
    AddInk(Zigzag(448, 115, 48), 2);
    session_.Ink().ComputeAverageWidth();
    auto group = std::make_unique<CTextGroup>(&session_);
    group->AddStroke(0, true);
    group->AddStroke(1, true);
    ASSERT_TRUE(group->ShapePass(0));
    CKVTUnit selection(&session_);
    ASSERT_TRUE(SelectStrokes(*group, selection));
    CDataArr<int32_t> pieces;
    EXPECT_EQ(AssignLinePieces(selection, session_.Scale(), pieces), 2);
    ASSERT_EQ(group->RecogniseContent(), 0);
    ASSERT_EQ(group->LineCount(), 1);
    CCharArray answer;
    group->WriteXml(answer, 0);
    EXPECT_EQ(std::string(answer.Data()),
              "<P><Line id=\"0\"><Word id=\"0\"><Conf>90</Conf><Aliases>1</Aliases><Alt w=\"90\">left</Alt></Word>"
              "<Word id=\"1\"><Conf>85</Conf><Aliases>2</Aliases><Alt w=\"85\">right</Alt></Word></Line></P>");
}

int32_t calls = 0;
int32_t CancelThird(KVT_PROGRESS*)
{
    return ++calls == 3 ? 1 : 0;
}

TEST_F(KvtTextRecognitionTest, CancelledRecognitionKeepsWhatWasBuilt)
{
    Answers("session\nblock 90 200 200 200 260 300 200 300 260\nalt 90 hello 0\n");
    AddInk(Zigzag(100, 100, 48), 7);
    auto group = std::make_unique<CTextGroup>(&session_);
    group->AddStroke(0, true);
    ASSERT_TRUE(group->ShapePass(0));
    calls = 0;
    session_.SetProgressCallback(&CancelThird, 0);
    EXPECT_EQ(group->RecogniseContent(), 6);
    EXPECT_EQ(group->Units().Count(), 1);
    EXPECT_EQ(group->LineCount(), 1);
}

TEST_F(KvtTextRecognitionTest, UnderlineStrokesTakeNoPartInTheLines)
{
    Answers("");
    AddInk(Zigzag(100, 100, 48), 1);
    AddInk(Line(80, 140, 600, 140), 2);
    auto band = std::make_unique<CTextGroup>(&session_);
    band->AddStroke(0, true);
    band->AddStroke(1, true);
    ASSERT_TRUE(band->ShapePass(0));
    CKVTUnit selection(&session_);
    ASSERT_TRUE(SelectStrokes(*band, selection));
    EXPECT_EQ(selection.StrokeCount(), 1);
    ASSERT_EQ(band->underlineStrokes.Count(), 1);
    EXPECT_EQ(band->underlineStrokes[0], 1);

    // Only flat strokes: all set aside, no word, no line, no block.
    AddInk(Line(80, 240, 600, 240), 3);
    auto lines = std::make_unique<CTextGroup>(&session_);
    lines->AddStroke(1, true);
    lines->AddStroke(2, true);
    ASSERT_TRUE(lines->ShapePass(0));
    EXPECT_EQ(lines->RecogniseContent(), 0);
    EXPECT_EQ(lines->LineCount(), 0);
    EXPECT_EQ(lines->underlineStrokes.Count(), 2);
    CCharArray answer;
    EXPECT_EQ(lines->WriteXml(answer, 0), 0);
}

TEST_F(KvtTextRecognitionTest, DrawnBoxIsLeftOut)
{
    Answers("");
    for (int i = 0; i < 4; ++i)
        AddInk(Zigzag(120 + i * 60, 130, 40), i);
    Points box;
    for (const Points& side : {Line(100, 100, 400, 100), Line(400, 100, 400, 200), Line(400, 200, 100, 200),
                               Line(100, 200, 100, 100)})
        box.insert(box.end(), side.begin(), side.end());
    AddInk(box, 9);
    auto band = std::make_unique<CTextGroup>(&session_);
    for (int32_t i = 0; i < session_.Ink().Count(); ++i)
        band->AddStroke(i, true);
    ASSERT_TRUE(band->ShapePass(0));
    CKVTUnit selection(&session_);
    ASSERT_TRUE(SelectStrokes(*band, selection));
    EXPECT_EQ(selection.StrokeCount(), 4);
    EXPECT_TRUE(session_.Ink().At(0)->framed);
}

TEST_F(KvtTextRecognitionTest, CrossedWordsAreReadAgainWithoutTheirLine)
{
    struct Case {
        int confidence, lineEnd, lineY, newConfidence;
        int32_t expected;  // style of the accepted new word, -1: kept
    };
    const int top = 100, left = 100, right = 356;
    for (const Case& c : {Case{80, 300, 134, 86, CTextUnit::kUnderlined}, Case{80, 300, 134, 85, -1},
                          Case{91, 300, 134, 99, -1}, Case{80, 295, 134, 99, -1},
                          Case{80, 300, 115, 101, CTextUnit::kStruck}, Case{80, 300, 115, 100, -1}}) {
        session_.Root()->DeleteChildren();
        // The engine's box of the re-read word: origin (left - 200, top - 200),
        // two engine units per ink unit.
        Answers("session\nblock " + std::to_string(c.newConfidence) + " 400 400 400 460 912 400 912 460\nalt " +
                std::to_string(c.newConfidence) + " word 0\n");
        const int32_t first = session_.Ink().Count();
        AddInk(Zigzag(left, top, right - left), 1);
        AddInk(Line(left, c.lineY, c.lineEnd, c.lineY), 2);
        CTextGroup& group = NewGroup();
        group.AddStroke(first, true);
        group.AddStroke(first + 1, true);
        ASSERT_TRUE(group.ShapePass(0));
        auto owned = std::make_unique<CTextUnit>(&session_);
        owned->AddStroke(first, true);
        owned->AddStroke(first + 1, true);
        owned->confidence = int16_t(c.confidence);
        owned->readingCount = 1;
        owned->SetReadingText(0, "w0rd");
        owned->geometry = WordGeometry{left, right, top, top + 30, top, top + 30, 30, 0};
        CTextUnit* old = owned.get();
        group.AddUnit(std::move(owned));
        LineOf(group, {old});
        group.typicalWordHeight = 30;
        group.fedStrokes.Grow(2);
        group.strokeNumbers.Grow(128);
        ASSERT_TRUE(group.RerecognizeCrossedWords());
        const CTextUnit& now = *group.Line(0)->words[0]->word;
        if (c.expected < 0) {
            EXPECT_EQ(&now, old) << c.confidence << " " << c.lineEnd << " " << c.newConfidence;
        } else {
            ASSERT_NE(&now, old) << c.newConfidence;
            EXPECT_EQ(now.flags & (CTextUnit::kUnderlined | CTextUnit::kStruck), c.expected);
            EXPECT_EQ(now.StrokeCount(), 1);
            EXPECT_EQ(group.Units()[0], &now);
        }
    }
}

}  // namespace
}  // namespace kvt::testing
