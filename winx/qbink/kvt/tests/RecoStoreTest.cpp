#include "qbink/kvt/RecoStore.h"

#include <gtest/gtest.h>

namespace {

using namespace kx::kvt;

// Sends a text as the view would: words by key where given.
struct ViewScript {
    struct Piece {
        std::u16string text;
        int32_t flags = 0;
        int32_t wordKey = 0;  // 0: ordinary text; '\n' breaks lines
    };
    std::vector<Piece> pieces;

    bool operator()(IKvtViewVisitor& visitor) const
    {
        for (const auto& piece : pieces) {
            const bool word = piece.wordKey && visitor.VisitWordBegin(piece.wordKey, piece.text);
            for (const char16_t c : piece.text) {
                if (c == u'\n')
                    visitor.VisitLineBreak();
                else if (word)
                    visitor.VisitCharAt(0, c, piece.flags);
                else
                    visitor.VisitChar(c, piece.flags);
            }
            if (word)
                visitor.VisitWordEnd(piece.wordKey);
        }
        return true;
    }
};

std::unique_ptr<StoreWord> word(std::vector<int32_t> strokes, std::vector<std::u16string> texts)
{
    auto w = std::make_unique<StoreWord>();
    w->confidence = 70;
    w->style = StyleFlag::Bold | StyleFlag::Underline;
    w->strokeIds = std::move(strokes);
    int32_t weight = 90;
    for (auto& text : texts)
        w->candidates.push_back(std::make_unique<WordCandidate>(WordCandidate{text, weight--}));
    return w;
}

std::string generate(WordsStore& store, const ViewScript& script)
{
    kx::io::MemFile out;
    EXPECT_TRUE(KVTStoreGenerator(&store).Generate(out, std::cref(script)));
    return out.content();
}

TEST(RecoStoreTest, WordsRunsAndBreaksAreWritten)
{
    WordsStore store;
    const int32_t hello = store.Insert(word({0, 2}, {u"Helo", u"Hello"}));
    const int32_t typed = store.Insert(word({3}, {u"wrld"}));
    store.StrokeHidden(1);
    const ViewScript script{{{u"A ", 1, 0}, {u"Hello", 0, hello}, {u"\n", 0, 0}, {u"world", 0, typed}}};
    EXPECT_EQ(generate(store, script),
              "<KvtStore><b>A_</b>"
              "<Word><Conf>70</Conf><Aliases>0 1</Aliases><Style>bu</Style>"
              "<Alt w=\"90\">Helo</Alt><Alt w=\"89\">Hello</Alt><ActiveAlt num=\"1\">Hello</ActiveAlt></Word>"
              "<br/>world</KvtStore>");
    EXPECT_EQ(store.Find(hello)->activeCandidate, 1);
}

TEST(RecoStoreTest, ErasedStrokesLeaveEmptyAliases)
{
    WordsStore store;
    const int32_t key = store.Insert(word({4}, {u"x"}));
    store.StrokeHidden(4);
    const std::string text = generate(store, ViewScript{{{u"x", 0, key}}});
    EXPECT_NE(text.find("<Aliases></Aliases>"), std::string::npos);
}

class Recorder final : public KvtStoreReaderCallbacks {
public:
    void Text(std::u16string_view text, int32_t styles) override
    {
        events.push_back(u"text:" + std::u16string(text) + u"/" + char16_t(u'0' + styles));
    }
    void LineBreak() override { events.push_back(u"br"); }
    void WordStart() override { events.push_back(u"word"); }
    void WordEnd() override { events.push_back(u"/word"); }
    void Confidence(int32_t value) override { events.push_back(std::u16string(u"conf:") + char16_t(u'0' + value % 10)); }
    void Aliases(const std::vector<int32_t>& ids) override
    {
        events.push_back(u"aliases:" + std::u16string(size_t(ids.size()), u'#'));
    }
    void Style(int32_t flags) override { events.push_back(u"style:" + std::u16string(1, char16_t(u'0' + flags))); }
    void Candidate(int32_t, std::u16string_view text) override { events.push_back(u"alt:" + std::u16string(text)); }
    void ActiveStart(int32_t index) override { events.push_back(u"active:" + std::u16string(1, char16_t(u'0' + index))); }
    void ActiveEnd() override { events.push_back(u"/active"); }
    void ActiveText(std::u16string_view text, int32_t) override { events.push_back(u"shown:" + std::u16string(text)); }
    std::vector<std::u16string> events;
};

TEST(RecoStoreTest, ReaderReportsWhatTheWriterWrote)
{
    WordsStore store;
    const int32_t key = store.Insert(word({0}, {u"caf\u00E9"}));
    const std::string text = generate(store, ViewScript{{{u"A", 1, 0}, {u"\n", 0, 0}, {u"caf\u00E9", 0, key}}});
    kx::io::MemReader in(text);
    Recorder recorder;
    ASSERT_TRUE(KvtStoreReader::Read(in, recorder));
    const std::vector<std::u16string> expected = {u"text:A/1", u"br", u"word", u"conf:0", u"aliases:#",
                                                  u"style:3", u"alt:caf\u00E9", u"active:0", u"shown:caf\u00E9",
                                                  u"/active", u"/word"};
    EXPECT_EQ(recorder.events, expected);
}

TEST(RecoStoreTest, MalformedEscapeFailsTheRead)
{
    kx::io::MemReader in(std::string_view("<KvtStore>ok<br/>@Z1:</KvtStore>"));
    Recorder recorder;
    EXPECT_FALSE(KvtStoreReader::Read(in, recorder));
    EXPECT_EQ(recorder.events, (std::vector<std::u16string>{u"text:ok/0", u"br"}));
}

}  // namespace
