// The eight exports, driven through a private copy of the libraries with a
// fake text engine and the real shape library.

#include "KvtTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace kvt::testing {
namespace {

std::string Bytes(const char* buffer, size_t size)
{
    return std::string(buffer, size);
}

TEST(KvtExportsTest, VersionTexts)
{
    const auto kvt = MakeFolder(Engine::Full);
    KVT_CONTEXT context = nullptr;
    ASSERT_EQ(kvt->createContext(&context), 0);
    char buffer[KVT_VERSION_SIZE];
    std::memset(buffer, 'x', sizeof buffer);
    ASSERT_EQ(kvt->getVersionId(nullptr, 1, buffer), 0);
    EXPECT_EQ(Bytes(buffer, sizeof buffer), std::string("KVT\x99 Scrivlet v.2.1.34") + std::string(42, '\0'));

    std::memset(buffer, 'x', sizeof buffer);
    ASSERT_EQ(kvt->getVersionId(context, 2, buffer), 0);
    EXPECT_EQ(Bytes(buffer, sizeof buffer), "VellScript test engine 1.0" + std::string(38, '\0'));

    // The shape library's text has 44 characters: copied to its end, the
    // rest zero-filled.
    std::memset(buffer, 'x', sizeof buffer);
    ASSERT_EQ(kvt->getVersionId(context, 3, buffer), 0);
    EXPECT_EQ(Bytes(buffer, sizeof buffer),
              std::string("vellShape\xAE shape recognition engine v.2.5.38") + std::string(20, '\0'));
    EXPECT_EQ(kvt->closeContext(context), 0);
}

TEST(KvtExportsTest, EdgeCases)
{
    const auto kvt = MakeFolder(Engine::Full);
    char buffer[KVT_VERSION_SIZE];
    const Points points = Line(0, 0, 10, 10);
    KVT_STROKE stroke = Record(points);
    EXPECT_EQ(kvt->closeContext(nullptr), 1);
    EXPECT_EQ(kvt->getVersionId(nullptr, 2, buffer), 5);
    EXPECT_EQ(kvt->getVersionId(nullptr, 3, buffer), 5);
    EXPECT_EQ(kvt->getVersionId(nullptr, 4, buffer), 3);
    EXPECT_EQ(kvt->getVersionId(nullptr, 1, nullptr), 1);
    EXPECT_EQ(kvt->addStroke(nullptr, &stroke), 5);
    stroke.kind = KVT_STROKE_KIND_IGNORED;
    EXPECT_EQ(kvt->addStroke(nullptr, &stroke), 0);
    const char* answer = nullptr;
    EXPECT_EQ(kvt->recognize(nullptr, &answer), 101);
    EXPECT_EQ(kvt->closeSession(nullptr), 1);
    EXPECT_EQ(kvt->setExtraSessionParameters(nullptr, 2, 32, 0), 1);
    EXPECT_EQ(kvt->openSession(nullptr, nullptr, 0), 1);

    KVT_CONTEXT context = nullptr;
    ASSERT_EQ(kvt->createContext(&context), 0);
    KVT_SESSION session = nullptr;
    ASSERT_EQ(kvt->openSession(context, &session, 0), 0);
    EXPECT_EQ(kvt->setExtraSessionParameters(session, 0, 0, 0), 1);
    EXPECT_EQ(kvt->setExtraSessionParameters(session, 1, 1, 0), 3) << "only shape sessions take selector 1";
    EXPECT_EQ(kvt->setExtraSessionParameters(session, 7, 0, 0), 3);
    EXPECT_EQ(kvt->closeSession(session), 0);
    EXPECT_EQ(kvt->closeSession(session), 1) << "a closed session's handle is refused";
    // A session still open when its context closes goes with it.
    ASSERT_EQ(kvt->openSession(context, &session, 4), 0);
    EXPECT_EQ(kvt->closeContext(context), 0);
    EXPECT_EQ(kvt->closeSession(session), 1);
}

TEST(KvtExportsTest, SessionFlagsDecideTheEnginesNeeded)
{
    struct Case {
        Engine engine;
        bool shapes;
        uint32_t flags;
        int32_t expected;
    };
    const Case cases[] = {
        {Engine::Full, true, 0, 0},          {Engine::Full, true, 0x2, 0},       {Engine::Full, true, 0x4, 0},
        {Engine::Full, true, 0x10, 0},       {Engine::Full, false, 0, 4},        {Engine::Full, false, 0x2, 0},
        {Engine::Full, false, 0x4, 4},       {Engine::Full, false, 0x10, 4},     {Engine::None, true, 0, 4},
        {Engine::None, true, 0x2, 4},        {Engine::None, true, 0x4, 0},       {Engine::None, true, 0x10, 0},
        {Engine::NoContext, true, 0x2, 4},   {Engine::NoContext, true, 0x14, 0},
    };
    for (const Case& test : cases) {
        const auto kvt = MakeFolder(test.engine, test.shapes);
        KVT_CONTEXT context = nullptr;
        ASSERT_EQ(kvt->createContext(&context), 0);
        KVT_SESSION session = nullptr;
        EXPECT_EQ(kvt->openSession(context, &session, test.flags), test.expected)
            << "engine " << int(test.engine) << " shapes " << test.shapes << " flags " << test.flags;
        EXPECT_EQ(kvt->closeContext(context), 0);
    }
}

TEST(KvtExportsTest, InkScale)
{
    const auto kvt = MakeFolder(Engine::Full);
    KVT_CONTEXT context = nullptr;
    ASSERT_EQ(kvt->createContext(&context), 0);
    KVT_SESSION session = nullptr;
    ASSERT_EQ(kvt->openSession(context, &session, 4), 0);
    const int32_t fortyEight = 48, zero = 0;
    EXPECT_EQ(kvt->setExtraSessionParameters(session, 2, 100, 0), 0);
    EXPECT_EQ(kvt->setExtraSessionParameters(session, 2, reinterpret_cast<intptr_t>(&fortyEight), 0), 0);
    EXPECT_EQ(kvt->setExtraSessionParameters(session, 2, 0, 0), 1);
    EXPECT_EQ(kvt->setExtraSessionParameters(session, 2, -5, 0), 1);
    EXPECT_EQ(kvt->setExtraSessionParameters(session, 2, reinterpret_cast<intptr_t>(&zero), 0), 1);
    EXPECT_EQ(kvt->closeContext(context), 0);
}

TEST(KvtExportsTest, StrokesThatAreRefused)
{
    const auto kvt = MakeFolder(Engine::Full);
    KVT_CONTEXT context = nullptr;
    ASSERT_EQ(kvt->createContext(&context), 0);
    KVT_SESSION session = nullptr;
    ASSERT_EQ(kvt->openSession(context, &session, 0), 0);
    const Points points = Line(0, 0, 10, 10);
    KVT_STROKE stroke = Record(points);
    stroke.pointCount = 0;
    EXPECT_EQ(kvt->addStroke(session, &stroke), 1);
    stroke.pointCount = -3;
    EXPECT_EQ(kvt->addStroke(session, &stroke), 1);
    stroke = Record(points);
    stroke.points = nullptr;
    EXPECT_EQ(kvt->addStroke(session, &stroke), 1);
    EXPECT_EQ(kvt->addStroke(session, nullptr), 1);
    stroke = Record(points);
    stroke.pointCount = 1000001;
    EXPECT_EQ(kvt->addStroke(session, &stroke), 2);
    // Nothing was added: the session still answers the empty document.
    const char* answer = nullptr;
    ASSERT_EQ(kvt->recognize(session, &answer), 0);
    EXPECT_STREQ(answer, "<KVT_RESULT ver=\"1.28\"></KVT_RESULT>");
    EXPECT_EQ(kvt->closeContext(context), 0);
}

int32_t Continue(KVT_PROGRESS*)
{
    return 0;
}

TEST(KvtExportsTest, EmptyAnswers)
{
    const auto kvt = MakeFolder(Engine::Full);
    KVT_CONTEXT context = nullptr;
    ASSERT_EQ(kvt->createContext(&context), 0);
    const char* answer = nullptr;

    KVT_SESSION document = nullptr;
    ASSERT_EQ(kvt->openSession(context, &document, 0), 0);
    ASSERT_EQ(kvt->recognize(document, &answer), 0);
    EXPECT_STREQ(answer, "<KVT_RESULT ver=\"1.28\"></KVT_RESULT>");

    // Strokes kept out of the layout make no band: the full form, empty.
    KVT_SESSION outside = nullptr;
    ASSERT_EQ(kvt->openSession(context, &outside, 0), 0);
    const Points first = Line(10, 0, 100, 100), second = Line(10, 300, 200, 300);
    const KVT_STROKE stroke = Record(first, 3);
    for (const Points* points : {&first, &second}) {
        const KVT_STROKE outsideStroke = Record(*points, 1, KVT_STROKE_FLAG_NO_LAYOUT);
        ASSERT_EQ(kvt->addStroke(outside, &outsideStroke), 0);
    }
    ASSERT_EQ(kvt->recognize(outside, &answer), 0);
    EXPECT_STREQ(answer, "<KVT_RESULT ver=\"1.28\"></KVT_RESULT>");

    KVT_SESSION shapes = nullptr;
    ASSERT_EQ(kvt->openSession(context, &shapes, 4), 0);
    ASSERT_EQ(kvt->recognize(shapes, &answer), 0);
    EXPECT_STREQ(answer, "<KVT_RESULT  ver=\"1.28\"></KVT_RESULT>");

    // A page of writing in which this engine finds no word fails: no word
    // was made (110), and no answer is handed back.
    KVT_SESSION page = nullptr;
    ASSERT_EQ(kvt->openSession(context, &page, 0), 0);
    for (const Points* points : {&first, &second}) {
        const KVT_STROKE pageStroke = Record(*points, 2);
        ASSERT_EQ(kvt->addStroke(page, &pageStroke), 0);
    }
    answer = nullptr;
    EXPECT_EQ(kvt->recognize(page, &answer), 110);
    EXPECT_EQ(answer, nullptr);

    // A text-only session hands its callback to the engine and writes no
    // document.
    KVT_SESSION text = nullptr;
    ASSERT_EQ(kvt->openSession(context, &text, 2), 0);
    EXPECT_EQ(kvt->setExtraSessionParameters(text, 0, reinterpret_cast<intptr_t>(&Continue), 7), 0);
    ASSERT_EQ(kvt->addStroke(text, &stroke), 0);
    answer = "unchanged";
    ASSERT_EQ(kvt->recognize(text, &answer), 0);
    EXPECT_EQ(answer, nullptr);
    EXPECT_EQ(kvt->closeContext(context), 0);
}

int32_t Cancel(KVT_PROGRESS* progress)
{
    auto* seen = reinterpret_cast<KVT_PROGRESS*>(progress->userData);
    *seen = *progress;
    return 1;
}

TEST(KvtExportsTest, CallbackCancelsBeforeAnyAnalysis)
{
    const auto kvt = MakeFolder(Engine::Full);
    KVT_CONTEXT context = nullptr;
    ASSERT_EQ(kvt->createContext(&context), 0);
    KVT_SESSION session = nullptr;
    ASSERT_EQ(kvt->openSession(context, &session, 0), 0);
    KVT_PROGRESS seen{};
    ASSERT_EQ(kvt->setExtraSessionParameters(session, 0, reinterpret_cast<intptr_t>(&Cancel),
                                             reinterpret_cast<intptr_t>(&seen)),
              0);
    const Points points = Line(0, 0, 100, 100);
    for (int i = 0; i < 3; ++i) {
        const KVT_STROKE stroke = Record(points, i);
        ASSERT_EQ(kvt->addStroke(session, &stroke), 0);
    }
    const char* answer = nullptr;
    EXPECT_EQ(kvt->recognize(session, &answer), 6);
    EXPECT_EQ(answer, nullptr);
    EXPECT_EQ(seen.size, int32_t(sizeof(KVT_PROGRESS)));
    EXPECT_EQ(seen.done, 0) << "no shape pass ran";
    EXPECT_EQ(seen.total, 6);
    EXPECT_EQ(kvt->closeContext(context), 0);
}

TEST(KvtExportsTest, TextEngineBuildsAndLexicon)
{
    struct Case {
        Engine engine;
        const char* lexicon;
        int32_t created;
        int32_t textSession;
    };
    const Case cases[] = {
        {Engine::Full, "lexicon", 0, 0},
        {Engine::Full, "", 4, 0},       // empty lexicon: 4, the context still usable
        {Engine::Full, nullptr, 4, 0},  // no lexicon
        {Engine::Minimal, "", 0, 0},    // no lexicon entry point: the file is never read
        {Engine::Minimal, nullptr, 0, 0},
        {Engine::NoContext, "lexicon", 0, 4},  // a failed context creation: not ready
    };
    for (const Case& test : cases) {
        const auto kvt = MakeFolder(test.engine, true, test.lexicon);
        KVT_CONTEXT context = nullptr;
        ASSERT_EQ(kvt->createContext(&context), test.created) << int(test.engine) << " " << (test.lexicon != nullptr);
        ASSERT_NE(context, nullptr);
        KVT_SESSION session = nullptr;
        EXPECT_EQ(kvt->openSession(context, &session, 2), test.textSession) << int(test.engine);
        EXPECT_EQ(kvt->closeContext(context), 0);
    }
}

TEST(KvtExportsTest, LexiconMustBeARegularFile)
{
    const auto kvt = MakeFolder(Engine::Full, true, nullptr);
    std::filesystem::create_directory(kvt->Path() / KVT_LEXICON_FILE);
    KVT_CONTEXT context = nullptr;
    EXPECT_EQ(kvt->createContext(&context), 4);
    EXPECT_EQ(kvt->closeContext(context), 0);
}

}  // namespace
}  // namespace kvt::testing
