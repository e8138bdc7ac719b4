// The text stage without an engine: the text block's spelling, lines and
// lists, paragraphs, underlines and strike-throughs, on words made here.

#include "KvtTestSupport.h"
#include "qbink/kvtlib/Engines.h"
#include "qbink/kvtlib/Session.h"
#include "qbink/kvtlib/Tables.h"
#include "qbink/kvtlib/TextGroup.h"

#include <gtest/gtest.h>

#include <string>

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
            const WordGeometry& g = word->geometry;
            group.wordRecords.Append(_LSTRAPEZ{g.left, g.right, g.topLeft, g.bottomLeft, g.topRight, g.bottomRight,
                                               g.height, g.meanStroke, word});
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
    const _LSTRAPEZ a{0, 60, 0, 30, 0, 30, 30, 0, nullptr};
    const _LSTRAPEZ b{660, 720, 0, 30, 0, 30, 30, 1, nullptr};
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

}  // namespace
}  // namespace kvt::testing
