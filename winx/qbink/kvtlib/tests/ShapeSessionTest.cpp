// The shape session: bands of shapers and the Shape elements they write.

#include "KvtTestSupport.h"
#include "qbink/kvtlib/Engines.h"
#include "qbink/kvtlib/ShapeSession.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace kvt::testing {
namespace {

TEST(KvtShapeSessionTest, BandsFollowTheFirstStrokeOfEach)
{
    TextEngineBinding text;
    ShapeLibraryBinding shapes;
    ASSERT_TRUE(shapes.LoadShapeLibrary(VELLSHAPE2_LIBRARY));
    CShaperSession session;
    session.Bind(nullptr, &text, &shapes);
    ASSERT_EQ(session.Start(0x4), 0);
    auto add = [&session](int top, int bottom) {
        const Points points = Line(0, top, 10, bottom);
        return session.AddStroke(std::make_unique<CKVTStroke>(Record(points)));
    };
    ASSERT_EQ(add(100, 200), 0);
    const auto& units = session.Root()->Units();
    ASSERT_EQ(units.Count(), 1);
    const auto* first = static_cast<const CShapeUnit*>(units[0]);
    EXPECT_EQ(first->BandTop(), -256);
    EXPECT_EQ(first->BandBottom(), 15744);
    ASSERT_EQ(add(19000, 19500), 0);
    EXPECT_EQ(units.Count(), 1) << "19500 < 19744 joins the first band";
    ASSERT_EQ(add(19100, 19744), 0);
    ASSERT_EQ(units.Count(), 2);
    EXPECT_EQ(static_cast<const CShapeUnit*>(units[1])->BandTop(), 15100);
    EXPECT_EQ(session.Root()->GroupKindOf(), CKVTGroup::kShapesRootGroup);
}

class KvtShapeAnswerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kvt_ = MakeFolder(Engine::None);
        ASSERT_EQ(kvt_->createContext(&context_), 0);
        ASSERT_EQ(kvt_->openSession(context_, &session_, 0x4), 0);
    }
    void TearDown() override { EXPECT_EQ(kvt_->closeContext(context_), 0); }

    void Add(const Points& points, int32_t id, int32_t flags = 0, int32_t alignValue = 0)
    {
        KVT_STROKE stroke = Record(points, id, flags);
        stroke.reserved = alignValue;
        ASSERT_EQ(kvt_->addStroke(session_, &stroke), 0);
    }

    std::string Recognise()
    {
        const char* answer = nullptr;
        EXPECT_EQ(kvt_->recognize(session_, &answer), 0);
        return answer ? answer : "";
    }

    std::unique_ptr<KvtFolder> kvt_;
    KVT_CONTEXT context_ = nullptr;
    KVT_SESSION session_ = nullptr;
};

std::vector<std::string> All(const std::string& text, const std::string& pattern)
{
    std::vector<std::string> found;
    const std::regex expression(pattern);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), expression); it != std::sregex_iterator(); ++it)
        found.push_back((*it)[1]);
    return found;
}

// Each closed shape is aligned as soon as it is drawn; the answer lists only
// the shapes that took part in the latest alignment, so a caller that
// recognises after every stroke gets each shape once.
TEST_F(KvtShapeAnswerTest, HersheyMarkersAnswerTheirShapes)
{
    const std::vector<Points> markers = HersheyMarkers(40);
    ASSERT_EQ(markers.size(), 3u) << "hershey-fonts-data is not installed";
    const char* const names[] = {"ELLI_c", "PARA_s", "TRIG"};
    for (int32_t index = 0; index < 3; ++index) {
        Points moved = markers[size_t(index)];
        for (KVT_POINT& point : moved)
            point.x += 600 * index;
        Add(moved, 10 + index);
        const std::string answer = Recognise();
        EXPECT_EQ(answer.rfind("<KVT_RESULT  ver=\"1.28\"><Shape id='" + std::to_string(index) + "' align='-1'>", 0), 0u)
            << answer;
        EXPECT_EQ(answer.substr(answer.size() - 21), "</Shape></KVT_RESULT>") << answer;
        EXPECT_EQ(All(answer, "<Name>([A-Z_a-z0-9]+)</Name>"), (std::vector<std::string>{names[index]})) << answer;
        EXPECT_EQ(All(answer, "<Aliases>([0-9 ]+)</Aliases>"), (std::vector<std::string>{std::to_string(10 + index)}))
            << answer;
    }
}

TEST_F(KvtShapeAnswerTest, ShapesLeftOutOfTheAlignmentAreNotWritten)
{
    const std::vector<Points> markers = HersheyMarkers(40);
    ASSERT_EQ(markers.size(), 3u) << "hershey-fonts-data is not installed";
    // An align value of 5 says the shape has aged through five alignments
    // already: with no new shape on the page nothing is aligned or shown.
    Add(markers[1], 1, 0, 5);
    EXPECT_EQ(Recognise(), "<KVT_RESULT  ver=\"1.28\"></KVT_RESULT>");
}

TEST_F(KvtShapeAnswerTest, IdsRestartInEachBand)
{
    const std::vector<Points> markers = HersheyMarkers(40);
    ASSERT_EQ(markers.size(), 3u) << "hershey-fonts-data is not installed";
    Add(markers[0], 1);
    Points far = markers[1];
    for (KVT_POINT& point : far)
        point.y += 30000;
    Add(far, 2);
    const std::string answer = Recognise();
    EXPECT_EQ(All(answer, "<Shape id='(\\d+)'"), (std::vector<std::string>{"0", "0"})) << answer;
    // Coordinates come back in ink units, band by band.
    EXPECT_EQ(All(answer, "<Aliases>([0-9 ]+)</Aliases>"), (std::vector<std::string>{"1", "2"})) << answer;
}

// Open lines stay pending, out of every alignment, so their align values
// come back as the strokes sent them.
TEST_F(KvtShapeAnswerTest, NoAlignFlagIsSentAsAllOnes)
{
    Add(Line(0, 0, 600, 300), 1, KVT_STROKE_FLAG_NO_ALIGN, 5);
    Add(Line(3000, 0, 3600, 300), 2, 0, 5);
    const std::string answer = Recognise();
    EXPECT_EQ(All(answer, "align='(-?\\d+)'"), (std::vector<std::string>{"-1", "5"})) << answer;
}

TEST_F(KvtShapeAnswerTest, StrokesWithoutShapesAnswerTheFullFormEmpty)
{
    const Points dot = {{5, 5}};
    Add(dot, 1);
    const std::string answer = Recognise();
    EXPECT_EQ(answer.rfind("<KVT_RESULT  ver=\"1.28\">", 0), 0u);
    EXPECT_EQ(answer.substr(answer.size() - 13), "</KVT_RESULT>");
}

}  // namespace
}  // namespace kvt::testing
