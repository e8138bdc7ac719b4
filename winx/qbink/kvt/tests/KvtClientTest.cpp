#include "qbink/kvt/KvtClient.h"
#include "qbink/kvt/RecoIndex.h"

#include "qbink/ink/InkMessage.h"
#include "qbink/ink/RmpExtensionMap.h"
#include "qbink/ink/RmpReader.h"
#include "qbink/ink/RmpWriter.h"
#include "qbink/io/Stream.h"
#include "testing/fakes/KvtFolder.h"
#include "testing/fakes/CannedKvtFolder.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace {

using coralink::testing::KvtFolder;
using kx::kvt::KvtRecognizer;

std::unique_ptr<KvtFolder> engineFolder()
{
    return std::make_unique<KvtFolder>(KvtFolder::Files{KVT_LIBRARY, VELLSHAPE2_LIBRARY, VELLSCRIPT_FULL, "lexicon"});
}

// An enveloped document of three short lines.
std::string document()
{
    auto ink = kx::ink::InkData::create();
    const int32_t pen = ink->appendPen({kx::ink::BrushType::Pencil, 8, 0, 0});
    for (int32_t s = 0; s < 3; ++s) {
        ink->beginStroke(pen, 100, 100 + 200 * s, 255);
        for (int32_t i = 1; i <= 20; ++i)
            ink->addPoint(100 + 20 * i, 100 + 200 * s + (i % 3), 255);
    }
    kx::ink::InkMessage message;
    message.ink = ink.get();
    message.sizeHor = 2560;
    message.sizeVer = 3000;
    kx::io::MemFile out;
    EXPECT_TRUE(kx::ink::RmpWriter(out, true).write(message, nullptr));
    return out.content();
}

// The KVT_RESULT entry and the stroke count of a recognised document.
struct StoredAnswer {
    std::optional<std::string> answer;
    int32_t strokes = 0;
};

StoredAnswer storedAnswer(const std::string& recognised)
{
    auto ink = kx::ink::InkData::create();
    kx::ink::InkMessage message;
    message.ink = ink.get();
    kx::ink::RmpExtensionMap extensions;
    kx::io::MemReader in(recognised);
    EXPECT_TRUE(kx::ink::RmpReader(in, true).read(message, &extensions));
    StoredAnswer stored;
    if (const std::string* answer = extensions.get("KVT_RESULT"))
        stored.answer = *answer;
    stored.strokes = ink->strokeCount();
    return stored;
}

std::u16string utf16(const std::string& bytes)
{
    std::u16string text;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        text += char16_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8);
    return text;
}

TEST(KvtClientTest, FolderWithoutTheLibraryFailsAndLoadsNothing)
{
    char pattern[] = "/tmp/kvt-empty-XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    int32_t code = 0;
    EXPECT_FALSE(KvtRecognizer::Open(pattern, false, code));
    EXPECT_EQ(code, 1);
    rmdir(pattern);
}

TEST(KvtClientTest, UnsafeFoldersAreRefused)
{
    const auto folder = engineFolder();
    int32_t code = 0;
    EXPECT_FALSE(KvtRecognizer::Open("relative/KVT", false, code));
    EXPECT_EQ(code, 1);
    chmod(folder->Path().c_str(), 0777);
    EXPECT_FALSE(KvtRecognizer::Open(folder->Path(), false, code));
    EXPECT_EQ(code, 1);
    chmod(folder->Path().c_str(), 0700);
    EXPECT_TRUE(KvtRecognizer::Open(folder->Path(), false, code));
    EXPECT_EQ(code, 0);
}

TEST(KvtClientTest, RecognitionStoresTheAnswerInTheDocument)
{
    const auto folder = engineFolder();
    int32_t code = 0;
    const auto recognizer = KvtRecognizer::Open(folder->Path(), false, code);
    ASSERT_TRUE(recognizer);
    int32_t result = -1;
    const auto recognised = recognizer->Recognize(document(), false, result);
    ASSERT_TRUE(recognised);
    const StoredAnswer stored = storedAnswer(*recognised);
    ASSERT_TRUE(stored.answer);
    EXPECT_EQ(stored.answer->rfind("<KVT_RESULT", 0), 0u);
    EXPECT_EQ(stored.answer->back(), '>');
    EXPECT_EQ(stored.strokes, 3);
}

TEST(KvtClientTest, RecognizeTextWritesTheIndex)
{
    const auto folder = engineFolder();
    int32_t code = 0;
    const auto recognizer = KvtRecognizer::Open(folder->Path(), true, code);
    ASSERT_TRUE(recognizer);
    int32_t result = -1;
    const auto bytes = recognizer->Recognize(document(), true, result);
    ASSERT_TRUE(bytes);
    const std::u16string index = utf16(*bytes);
    EXPECT_NE(index.find(u"recoType=\"service\""), std::u16string::npos);
    EXPECT_NE(index.find(u"engineVersion=\"1.28.0\" objWidth=\"2560\" objHeight=\"3000\""), std::u16string::npos);
    EXPECT_FALSE(kx::kvt::resultUpdateRequired(index));
    EXPECT_TRUE(kx::kvt::recoIndexText(index, false).has_value());
}

TEST(KvtClientTest, UnreadableAndEmptyDocumentsGiveTheirResults)
{
    const auto folder = engineFolder();
    int32_t code = 0;
    const auto recognizer = KvtRecognizer::Open(folder->Path(), false, code);
    ASSERT_TRUE(recognizer);
    int32_t result = -1;
    EXPECT_FALSE(recognizer->Recognize("not ink", false, result));
    EXPECT_EQ(result, kx::kvt::RecognitionResult::Unreadable);

    auto ink = kx::ink::InkData::create();
    kx::ink::InkMessage message;
    message.ink = ink.get();
    message.sizeHor = 2560;
    kx::io::MemFile empty;
    ASSERT_TRUE(kx::ink::RmpWriter(empty, true).write(message, nullptr));
    result = -1;
    EXPECT_FALSE(recognizer->Recognize(empty.content(), false, result));
    EXPECT_EQ(result, 0);
}

const char* const kCannedAnswer =
    "<KVT_RESULT ver=\"1.28\"><P><Line id=\"1\">"
    "<Word id=\"1\"><Conf>90</Conf><Aliases>0</Aliases><Alt w=\"400\">Hello</Alt><Alt w=\"200\">Hallo</Alt></Word>"
    "<Word id=\"2\"><Conf>80</Conf><Aliases>2</Aliases><Alt w=\"150\">caf@E9:</Alt></Word>"
    "</Line></P></KVT_RESULT>";

TEST(KvtClientTest, CannedAnswerReachesTheDocumentAndTheIndex)
{
    const coralink::testing::CannedKvtFolder folder(kCannedAnswer);
    int32_t code = 0;
    const auto recognizer = KvtRecognizer::Open(folder.path(), false, code);
    ASSERT_TRUE(recognizer);
    int32_t result = -1;
    const auto recognised = recognizer->Recognize(document(), false, result);
    ASSERT_TRUE(recognised);
    EXPECT_EQ(storedAnswer(*recognised).answer, std::optional<std::string>(kCannedAnswer));
    // Every stroke went to the engine under its index, as 32-bit points.
    const std::string log = folder.log();
    EXPECT_EQ(log.rfind("0 21 1 0 100,100 120,101", 0), 0u) << log;
    EXPECT_NE(log.find("\n2 21 "), std::string::npos);

    const auto bytes = recognizer->Recognize(document(), true, result);
    ASSERT_TRUE(bytes);
    const std::u16string index = utf16(*bytes);
    EXPECT_NE(index.find(u"recoType=\"client\""), std::u16string::npos);
    EXPECT_NE(index.find(u"<item strokeList=\"0\"><t w=\"100\">Hello</t><t w=\"50\">Hallo</t></item>"
                         u"<item strokeList=\"2\"><t w=\"75\">caf\u00E9</t></item></recoIndex>"),
              std::u16string::npos);
    EXPECT_EQ(kx::kvt::recoIndexText(index, true), std::u16string(u"Hello Hallo caf\u00E9\0", 17));
}

}  // namespace
