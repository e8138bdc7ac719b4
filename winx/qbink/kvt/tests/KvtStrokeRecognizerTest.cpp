#include "qbink/kvt/KvtStrokeRecognizer.h"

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

}  // namespace
