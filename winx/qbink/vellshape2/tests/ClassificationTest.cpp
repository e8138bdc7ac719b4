// Classification, joining and arrows, through the exported functions:
// strokes drawn as text fixtures (corners densified as a pen samples them)
// and the Hershey marker glyphs, which no developer of ours drew.

#include "ShaperHandle.h"
#include "testing/HersheyFont.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace vellshape::testing {
namespace {

// Each line of `corners` is one stroke's corners.
std::vector<Stroke> Strokes(const std::string& corners)
{
    std::vector<Stroke> strokes;
    for (const Stroke& stroke : ParseStrokes(corners))
        strokes.push_back(Densify(stroke));
    return strokes;
}

// Long runs with a shaking pen: a curve.
Stroke Scribble()
{
    Stroke scribble;
    for (const ShapePoint& p : Densify(ParseStroke("0,0 300,40 20,120 310,170 10,260 300,300 0,380")))
        scribble.push_back(ShapePoint{p.x, int16_t(p.y + (scribble.size() % 2 ? 2 : -2))});
    return scribble;
}

std::string Coordinates(const ShapeAnswer& answer)
{
    std::string out;
    for (int16_t i = 0; i < answer.pointCount; ++i)
        out += (i ? " " : "") + std::to_string(answer.points[i].x) + "," + std::to_string(answer.points[i].y);
    return out;
}

struct ShapesCase {
    const char* what;
    std::vector<Stroke> strokes;
    uint32_t flags;
    const char* answers;  // every shape's answer names, shapes separated by " | "
};

std::string Recognise(const ShapesCase& c)
{
    const ShaperPtr shaper = MakeShaper();
    for (const Stroke& stroke : c.strokes)
        EXPECT_GE(Add(shaper.get(), stroke, c.flags), 0) << c.what;
    FinalizeShapes(shaper.get());
    std::string out;
    for (uint16_t i = 0; i < GetShapeNum(shaper.get()); ++i)
        out += (i ? " | " : "") + AnswerNames(shaper.get(), i);
    return out;
}

TEST(VellShapeClassificationTest, ShapesGetTheirAnswers)
{
    std::vector<Stroke> eight(1);
    for (int k = 0; k <= 120; ++k)
        eight[0].push_back(ShapePoint{int16_t(std::lround(100 + 60 * std::sin(4 * M_PI * k / 120))),
                                      int16_t(std::lround(100 + 100 * std::cos(2 * M_PI * k / 120)))});
    const ShapesCase cases[] = {
        {"size 6, simple", Strokes("0,0 6,3"), 0x2, "POINT"},
        {"size 6, full", Strokes("0,0 6,3"), 0x4, "POINT"},
        {"near-square", Strokes("0,0 203,2 200,198 -2,201 0,3"), 0x4, "PARA_s ELLI"},
        {"near-square regularised", Strokes("0,0 203,2 200,198 -2,201 0,3"), 0xC, "PARA_s ELLI_c"},
        {"figure eight", eight, 0x4, "CURV"},
        {"square in four strokes", Strokes("0,0 200,0\n200,0 200,200\n200,200 0,200\n0,200 0,0"), 0x4, "PARA_s"},
        {"square in five strokes", Strokes("0,0 100,0\n100,0 200,0\n200,0 200,200\n200,200 0,200\n0,200 0,0"), 0x4,
         "POLY_4"},
        {"deep notch", Strokes("0,0 200,0 200,200 100,60 0,200 0,0"), 0x4, "POLY_5"},
        {"shallow notch", Strokes("0,0 200,0 200,200 100,180 0,200 0,0"), 0x4, "PARA_s"},
        {"triangle", Strokes("0,0 200,0 100,173 0,0"), 0xC, "TRIG"},
        {"ends 30 apart", Strokes("0,0 200,0\n215,15 215,200"), 0x4, "POLY_1 | POLY_1"},
        {"ends 29 apart", Strokes("0,0 200,0\n214,15 214,200"), 0x4, "POLY_2"},
        {"arrow in one stroke", Strokes("0,100 300,100 260,60 300,100 260,140"), 0x4, "ARR1"},
        {"arrow in one stroke, other head order", Strokes("0,100 300,100 260,60 260,140 300,100"), 0x4, "ARR1"},
        {"square without templates", Strokes("0,0 200,0 200,200 0,200 0,0"), 0x2, "POLY_4"},
        {"outline flag", ParseStrokes("0,0 100,0 100,100 0,100 0,0"), 0x24, "PARA"},
        {"curve then line", {Scribble(), Offset(Densify(ParseStroke("0,0 250,0")), 0, 382)}, 0x4, "CURV | POLY_1"},
    };
    for (const ShapesCase& c : cases)
        EXPECT_EQ(Recognise(c), c.answers) << c.what;
}

TEST(VellShapeClassificationTest, OneStrokeCircle)
{
    const struct {
        uint32_t flags;
        const char* name;
        uint16_t extraLength;
    } cases[] = {{0xC, "ELLI_c", 6}, {0x4, "ELLI", 12}};
    for (const auto& c : cases) {
        const ShaperPtr shaper = MakeShaper();
        ASSERT_EQ(Add(shaper.get(), Circle(300, 300, 100, 60), c.flags), 1);
        const AnswerPtr answer = BestAnswer(shaper.get(), 0);
        EXPECT_STREQ(answer->name, c.name);
        EXPECT_EQ(answer->pointCount, 33);
        EXPECT_EQ(answer->extraLength, c.extraLength);
        EXPECT_EQ(answer->points[0].x, answer->points[32].x);
        EXPECT_NEAR(answer->extra[0], 300, 3);
    }
}

TEST(VellShapeJoiningTest, ShaftAndHeadMakeAnArrow)
{
    const ShaperPtr shaper = MakeShaper();
    for (const Stroke& stroke : Strokes("0,100 300,100\n270,70 300,100 270,130"))
        Add(shaper.get(), stroke, 0x4);
    ASSERT_EQ(GetShapeNum(shaper.get()), 1);
    const AnswerPtr answer = BestAnswer(shaper.get(), 0);
    EXPECT_STREQ(answer->name, "ARR1");
    EXPECT_EQ(answer->kind, ShapeKindArrow1);
    // Shaft start, head apex, arm end, head apex, arm end.
    EXPECT_EQ(Coordinates(*answer), "0,100 300,100 270,70 300,100 270,129");
    EXPECT_EQ(answer->strokeCount, 2);
    EXPECT_EQ(isShapeFinished(GetShapeAt(shaper.get(), 0)), 0);  // a second head may follow
}

TEST(VellShapeJoiningTest, HeadAtTheTailMakesATwoHeadedArrow)
{
    const ShaperPtr shaper = MakeShaper();
    for (const Stroke& stroke : Strokes("0,100 300,100\n270,70 300,100 270,130\n30,70 0,100 30,130"))
        Add(shaper.get(), stroke, 0x4);
    ASSERT_EQ(GetShapeNum(shaper.get()), 1);
    EXPECT_EQ(GetFinishedShapeNum(shaper.get()), 1);
    const AnswerPtr answer = BestAnswer(shaper.get(), 0);
    EXPECT_STREQ(answer->name, "ARR2");
    EXPECT_EQ(answer->pointCount, 8);
    EXPECT_EQ(answer->strokeCount, 3);
}

TEST(VellShapeJoiningTest, RightAngleIsJoinedAtTheCrossing)
{
    const ShaperPtr shaper = MakeShaper();
    for (const Stroke& stroke : Strokes("0,0 200,0\n210,10 210,200"))
        Add(shaper.get(), stroke, 0x4);
    ASSERT_EQ(GetShapeNum(shaper.get()), 1);
    const AnswerPtr answer = BestAnswer(shaper.get(), 0);
    EXPECT_EQ(Coordinates(*answer), "0,0 210,0 210,200");
}

TEST(VellShapeClassificationTest, HersheyMarkersAreRecognised)
{
    const std::vector<coralink::testing::HersheyGlyph> glyphs =
        coralink::testing::ReadHersheyFont(std::string(coralink::testing::kHersheyFontFolder) + "/markers.jhf");
    std::vector<Stroke> markers;
    for (const auto& glyph : glyphs) {
        if (glyph.strokes.size() != 1 || markers.size() == 3)
            continue;
        Stroke corners;
        for (const auto& p : glyph.strokes.front())
            corners.push_back(ShapePoint{int16_t(p.x * 40), int16_t(p.y * 40)});
        markers.push_back(Densify(corners));
    }
    ASSERT_EQ(markers.size(), 3u) << "hershey-fonts-data is not installed";
    const char* expected[] = {"ELLI_c", "PARA_s", "TRIG"};
    for (size_t i = 0; i < 3; ++i) {
        const ShaperPtr shaper = MakeShaper();
        ASSERT_EQ(Add(shaper.get(), markers[i], 0xC), 1) << i;
        EXPECT_EQ(BestName(shaper.get(), 0), expected[i]) << i;
    }
}

}  // namespace
}  // namespace vellshape::testing
