#include "qbink/kvt/KvtStrokeRecognizer.h"

#include "qbink/ink/edit/EditMedium.h"
#include "testing/fakes/CannedKvtFolder.h"
#include "testing/fakes/KvtFolder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using coralink::testing::KvtFolder;
using kx::kvt::KvtStrokeRecognizer;

// A closed circle of radius 400 units, as one pencil stroke.
std::shared_ptr<kx::ink::InkData> CircleInk()
{
    auto ink = kx::ink::InkData::create();
    const int32_t pen = ink->appendPen({kx::ink::BrushType::Pencil, 8, 0, 0});
    ink->beginStroke(pen, 1400, 1000, 255);
    for (int32_t i = 1; i <= 64; ++i) {
        const double a = i * 2 * M_PI / 64;
        ink->addPoint(int32_t(1000 + 400 * std::cos(a)), int32_t(1000 + 400 * std::sin(a)), 255);
    }
    return ink;
}

void ExpectOneEllipseOf(const std::optional<std::vector<kx::ink::ShapeRecord>>& shapes, bool complete, int32_t id)
{
    ASSERT_TRUE(shapes);
    EXPECT_TRUE(complete);
    ASSERT_EQ(shapes->size(), 1u);
    EXPECT_EQ(shapes->front().kind, 3);  // an ellipse
    EXPECT_EQ(shapes->front().sourceIds, (std::vector<int32_t>{id}));
    EXPECT_FALSE(shapes->front().points.empty());
}

// An automatic session aligns each shape as its stroke finishes it: the
// answer after the stroke carries the circle, and the closing (final) answer
// does not hand the same shape back a second time.
TEST(KvtStrokeRecognizerTest, ShapeSessionAnswersWithShapeRecords)
{
    const KvtFolder folder({KVT_LIBRARY, VELLSHAPE2_LIBRARY, VELLSCRIPT_FULL, "lexicon"});
    const auto recognizer = KvtStrokeRecognizer::Open(folder.Path());
    ASSERT_TRUE(recognizer);
    ASSERT_TRUE(recognizer->OpenShapes(kx::ink::ShapeSessionFlags::Automatic, 4));
    const auto ink = CircleInk();
    ASSERT_TRUE(recognizer->AddShapeStroke(7, ink->stroke(0)));
    bool complete = false;
    const auto answered = recognizer->RecognizeShapes(false, complete);
    ExpectOneEllipseOf(answered, complete, 7);

    complete = false;
    const auto committed = recognizer->RecognizeShapes(true, complete);
    ASSERT_TRUE(committed);
    EXPECT_TRUE(complete);
    EXPECT_TRUE(committed->empty());
    recognizer->CloseShapes();
}

// A selection session aligns once, when the final answer is asked for.
TEST(KvtStrokeRecognizerTest, SelectionSessionAnswersOnTheFinalRecognition)
{
    const KvtFolder folder({KVT_LIBRARY, VELLSHAPE2_LIBRARY, VELLSCRIPT_FULL, "lexicon"});
    const auto recognizer = KvtStrokeRecognizer::Open(folder.Path());
    ASSERT_TRUE(recognizer);
    ASSERT_TRUE(recognizer->OpenShapes(kx::ink::ShapeSessionFlags::Selection, 4));
    const auto ink = CircleInk();
    ASSERT_TRUE(recognizer->AddShapeStroke(7, ink->stroke(0)));
    bool complete = false;
    const auto answered = recognizer->RecognizeShapes(true, complete);
    ExpectOneEllipseOf(answered, complete, 7);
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
