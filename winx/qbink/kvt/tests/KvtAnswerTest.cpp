#include "qbink/kvt/EscapedText.h"
#include "qbink/kvt/KvtAnswer.h"
#include "qbink/kvt/WordsStore.h"

#include <gtest/gtest.h>

namespace {

using namespace kx::kvt;

TEST(KvtAnswerTest, EscapedTextReads)
{
    struct Case {
        const char* escaped;
        std::u16string text;
        int result;
    };
    const Case cases[] = {
        {"Hello_world", u"Hello world", 0},
        {"caf@E9:", u"caf\u00E9", 0},
        {"caf@e9:s", u"caf\u00E9s", 0},
        {"@4E00ab:", u"\u4E00\u4E01\u4E03", 0},    // one escape, then steps +1 and +2
        {"@4E00a_b:", u"\u4E00\u4E01 \u4E03", 0},  // a space inside the run keeps it going
        {"@4E00a", u"\u4E00\u4E01", -1},           // ends inside the run
        {"a:b", u"a:b", 0},                         // a colon in plain text is a character
        {"ab@Z1:", u"", -2},                        // malformed: the short text yields nothing
        {"a\x80<b", u"ab", 0},                      // foreign bytes are skipped
    };
    for (const auto& c : cases) {
        const DecodedText decoded = decodeEscapedText(c.escaped);
        EXPECT_EQ(decoded.text, c.text) << c.escaped;
        EXPECT_EQ(decoded.result, c.result) << c.escaped;
    }
}

TEST(KvtAnswerTest, StyleShapeNamesAndPoints)
{
    EXPECT_EQ(styleFlagsOf("b,u"), StyleFlag::Bold | StyleFlag::Underline);
    EXPECT_EQ(styleFlagsOf("bus"), StyleFlag::Bold | StyleFlag::Underline | StyleFlag::Strikeout);
    EXPECT_EQ(styleFlagsOf("x"), 0);
    EXPECT_EQ(shapeKindOf("ELLI_c"), 3);
    EXPECT_EQ(shapeKindOf("curve"), 7);
    EXPECT_EQ(shapeKindOf("PONT"), -1);
    EXPECT_EQ(decodeShapePoints("@a:-a", "@5:"), (std::vector<ShapePoint>{{10, 5}}));
    EXPECT_EQ(decodeShapePoints("@a:ab", "@5:a").size(), 2u);  // three X, two Y
}

const char* const kAnswer =
    "<KVT_RESULT ver=\"1\"><P><Line id=\"1\">"
    "<Word id=\"7\"><Conf>90</Conf><Style>B</Style><Aliases>0 1</Aliases>"
    "<Alt w=\"80\">Hello_world</Alt><Alt w=\"20\">Hallo</Alt></Word>"
    "<Word id=\"8\"><Style>u</Style><Conf>40</Conf><Alt w=\"5\">caf@E9:</Alt></Word>"
    "</Line></P>"
    "<Alt w=\"1\">stray</Alt>"
    "<Shape id=\"3\" align=\"1\"><Name>ELLI_c</Name><Aliases>4</Aliases><X>@a:ab</X><Y>@5:a</Y></Shape>"
    "</KVT_RESULT>";

TEST(KvtAnswerTest, AnswerFillsTheWordsStore)
{
    WordsStore store;
    WordsStoreAnswer answer{&store, {}};
    WordsStoreAnswerBuilder builder(answer);
    KvtAnswerParser parser(&builder);
    ASSERT_TRUE(parser.parse(kAnswer));
    ASSERT_EQ(answer.lines.size(), 1u);
    EXPECT_EQ(answer.lines[0]->keys, (std::vector<int32_t>{1, 2}));
    const StoreWord* first = store.Find(1);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->id, 7);
    EXPECT_EQ(first->confidence, 90);
    EXPECT_EQ(first->style, StyleFlag::Bold);
    EXPECT_EQ(first->strokeIds, (std::vector<int32_t>{0, 1}));
    ASSERT_EQ(first->candidates.size(), 2u);
    EXPECT_EQ(first->candidates[0]->text, u"Hello world");
    EXPECT_EQ(first->candidates[0]->weight, 80);
    const StoreWord* second = store.Find(2);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->style, StyleFlag::Underline);  // the later Conf keeps it
    EXPECT_EQ(second->candidates[0]->text, u"caf\u00E9");
    EXPECT_EQ(store.words().size(), 2u);  // the stray Alt made nothing
}

class ShapeModel final : public KvtModelBuilder {
public:
    KvtLineBuilder* BeginLine(int32_t) override { return nullptr; }
    KvtShapeBuilder* BeginShape(int32_t id, int32_t flags) override
    {
        shapeId = id;
        shapeFlags = flags;
        builder.Aim(&record);
        return &builder;
    }
    ShapeRecord record;
    ShapeBuilder builder;
    int32_t shapeId = 0;
    int32_t shapeFlags = 0;
};

TEST(KvtAnswerTest, AnswerShapesReachTheShapeBuilder)
{
    ShapeModel model;
    KvtAnswerParser parser(&model);
    ASSERT_TRUE(parser.parse(kAnswer));
    EXPECT_EQ(model.shapeId, 3);
    EXPECT_EQ(model.shapeFlags, ShapeFlag::Align);
    EXPECT_EQ(model.record.kind, 3);
    EXPECT_EQ(model.record.strokeIds, (std::vector<int32_t>{4}));
    EXPECT_EQ(model.record.points, (std::vector<ShapePoint>{{10, 5}, {11, 6}}));
}

TEST(KvtAnswerTest, HiddenStrokesShiftLaterIndexes)
{
    WordsStore store;
    for (int32_t id : {3, 5, 4, 9})
        store.StrokeHidden(id);
    struct Case {
        int32_t id, index;
    };
    for (const Case c : {Case{2, 2}, Case{3, -1}, Case{4, -1}, Case{6, 3}, Case{9, -1}, Case{10, 6}})
        EXPECT_EQ(store.CurrentStrokeIndex(c.id), c.index) << c.id;
    store.StrokeRestored(4);  // splits 3..5
    for (const Case c : {Case{4, 3}, Case{3, -1}, Case{5, -1}, Case{6, 4}, Case{10, 7}})
        EXPECT_EQ(store.CurrentStrokeIndex(c.id), c.index) << c.id;
    store.StrokeRestored(3);
    store.StrokeRestored(5);
    store.StrokeRestored(9);
    EXPECT_EQ(store.CurrentStrokeIndex(10), 10);
}

class Collector final : public StoreWordVisitor {
public:
    void Visit(const StoreWord& word) override { ids.push_back(word.id); }
    std::vector<int32_t> ids;
};

TEST(KvtAnswerTest, FindWordsByPrefixWholeAndSubstring)
{
    WordsStore store;
    WordsStoreAnswer answer{&store, {}};
    WordsStoreAnswerBuilder builder(answer);
    KvtAnswerParser parser(&builder);
    ASSERT_TRUE(parser.parse(kAnswer));
    struct Case {
        std::u16string terms;
        std::vector<int32_t> ids;
    };
    const Case cases[] = {
        {std::u16string(u"hel*\0", 5), {7}},
        {std::u16string(u"WORLD\0", 6), {7}},       // the word start to the end of the text
        {std::u16string(u"hello\0", 6), {}},        // not the whole rest of the candidate
        {std::u16string(u"af\"\0", 4), {8}},        // a substring, case kept
        {std::u16string(u"hallo\0caf*\0", 11), {7, 8}},
    };
    for (const auto& c : cases) {
        Collector collector;
        store.FindWords(c.terms.c_str(), collector);
        EXPECT_EQ(collector.ids, c.ids);
    }
}

}  // namespace
