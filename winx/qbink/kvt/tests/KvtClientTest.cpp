#include "qbink/kvt/KvtClient.h"
#include "qbink/kvt/RecoIndex.h"

#include "qbink/ink/InkMessage.h"
#include "qbink/ink/RmpExtensionMap.h"
#include "qbink/ink/RmpReader.h"
#include "qbink/ink/RmpWriter.h"
#include "qbink/io/Stream.h"
#include "testing/fakes/KvtFolder.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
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

    auto ink = kx::ink::InkData::create();
    kx::ink::InkMessage message;
    message.ink = ink.get();
    kx::ink::RmpExtensionMap extensions;
    kx::io::MemReader in(*recognised);
    ASSERT_TRUE(kx::ink::RmpReader(in, true).read(message, &extensions));
    const std::string* answer = extensions.get("KVT_RESULT");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->rfind("<KVT_RESULT", 0), 0u);
    EXPECT_EQ(answer->back(), '>');
    EXPECT_EQ(ink->strokeCount(), 3);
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
    std::u16string index;
    for (size_t i = 0; i + 1 < bytes->size(); i += 2)
        index += char16_t(uint8_t((*bytes)[i]) | uint8_t((*bytes)[i + 1]) << 8);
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

}  // namespace
