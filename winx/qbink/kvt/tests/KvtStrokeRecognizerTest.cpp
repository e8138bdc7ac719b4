#include "qbink/kvt/KvtStrokeRecognizer.h"

#include "qbink/ink/EditMedium.h"
#include "testing/fakes/CannedKvtFolder.h"
#include "testing/fakes/KvtFolder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using coralink::testing::KvtFolder;
using kx::kvt::KvtStrokeRecognizer;

TEST(KvtStrokeRecognizerTest, ShapeSessionAnswersWithShapeRecords)
{
    const KvtFolder folder({KVT_LIBRARY, VELLSHAPE2_LIBRARY, VELLSCRIPT_FULL, "lexicon"});
    const auto recognizer = KvtStrokeRecognizer::Open(folder.Path());
    ASSERT_TRUE(recognizer);
    ASSERT_TRUE(recognizer->OpenShapes(kx::ink::ShapeSessionFlags::Automatic, 4));
    auto ink = kx::ink::InkData::create();
    const int32_t pen = ink->appendPen({kx::ink::BrushType::Pencil, 8, 0, 0});
    // A closed circle of radius 400 units.
    ink->beginStroke(pen, 1400, 1000, 255);
    for (int32_t i = 1; i <= 64; ++i) {
        const double a = i * 2 * M_PI / 64;
        ink->addPoint(int32_t(1000 + 400 * std::cos(a)), int32_t(1000 + 400 * std::sin(a)), 255);
    }
    ASSERT_TRUE(recognizer->AddShapeStroke(7, ink->stroke(0)));
    bool complete = false;
    const auto shapes = recognizer->RecognizeShapes(true, complete);
    ASSERT_TRUE(shapes);
    EXPECT_TRUE(complete);
    ASSERT_FALSE(shapes->empty());
    EXPECT_EQ(shapes->front().kind, 3);  // an ellipse
    for (const auto& shape : *shapes)
        EXPECT_EQ(shape.sourceIds, (std::vector<int32_t>{7}));
    recognizer->CloseShapes();
}

TEST(KvtStrokeRecognizerTest, NoLibraryNoRecognizer)
{
    char pattern[] = "/tmp/kvt-none-XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    EXPECT_FALSE(KvtStrokeRecognizer::Open(pattern));
    rmdir(pattern);
}

TEST(KvtStrokeRecognizerTest, TextAnswerAndTheEditModelsLoader)
{
    const coralink::testing::CannedKvtFolder folder(
        "<KVT_RESULT><Line id=\"1\"><Word id=\"1\"><Alt w=\"9\">Hello</Alt><Alt w=\"1\">Hallo</Alt></Word>"
        "<Word id=\"2\"><Alt w=\"5\">caf@E9:</Alt></Word></Line></KVT_RESULT>");
    const auto recognizer = KvtStrokeRecognizer::Open(folder.path());
    ASSERT_TRUE(recognizer);
    const std::vector<kx::ink::GatheredStroke> strokes = {{3, {{0, 0}, {10, 5}}}, {4, {{20, 0}}}};
    EXPECT_EQ(recognizer->RecognizeText(strokes, 4), std::optional<std::string>("Hello caf\xC3\xA9"));
    EXPECT_EQ(folder.log(), "3 2 1 0 0,0 10,5\n4 1 1 0 20,0\n");

    kx::kvt::installRecognizerLoader();
    kx::ink::EditMedium medium;
    EXPECT_TRUE(medium.AttachRecognizerA(folder.path().c_str()));
    EXPECT_FALSE(medium.AttachRecognizerA("/nonexistent/KVT"));
    kx::ink::setRecognizerLoader(nullptr);
}

}  // namespace
