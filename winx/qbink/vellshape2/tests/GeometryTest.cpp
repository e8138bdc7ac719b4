// Stroke geometry: the integer root and logarithm, point arrays, vertex
// extraction, the curviness figure and the size-dependent tolerances.

#include "StrokeText.h"
#include "qbink/vellshape2/FixedPoint.h"
#include "qbink/vellshape2/Shape.h"
#include "qbink/vellshape2/VertexExtractor.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace vellshape {
namespace {

using testing::Densify;
using testing::ParseStroke;
using testing::Stroke;

Shape Extracted(const Stroke& stroke, Parameters& parameters)
{
    Shape shape;
    shape.array = PointArray::FromStroke(stroke.data(), stroke.size(), 10);
    parameters.SetStrokeTolerances(shape.Size());
    EXPECT_TRUE(ExtractVertices(shape, parameters));
    return shape;
}

TEST(VellShapeGeometryTest, IntegerSquareRootIsTheNearestRoot)
{
    const struct {
        int64_t v, root;
    } cases[] = {{2, 1}, {3, 2}, {32767, 181}, {65536, 256}, {0, 0}, {-5, 0}, {INT64_MIN, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(Isqrt(c.v), c.root) << c.v;
}

TEST(VellShapeGeometryTest, ScaleShiftIsTheRoundedLogarithm)
{
    const struct {
        int32_t scale, shift;
    } cases[] = {{1024, 10}, {546, 9}, {640, 9}, {768, 10}, {1, 0}, {2, 1}, {3, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(ScaleShift(c.scale), c.shift) << c.scale;
}

TEST(VellShapeGeometryTest, DefaultExScaleHalvesThePoints)
{
    const Stroke stroke = ParseStroke("10,20 -11,7");
    const PointArray array = PointArray::FromStroke(stroke.data(), stroke.size(), ScaleShift(546));
    ASSERT_EQ(array.Count(), 2);
    EXPECT_EQ(array.points[0].x, 5);
    EXPECT_EQ(array.points[0].y, 10);
    EXPECT_EQ(array.points[1].x, -6);  // arithmetic shift
}

TEST(VellShapeGeometryTest, RepeatedPointsMakeOnePointAndOneVertex)
{
    Parameters parameters;
    const Shape shape = Extracted(ParseStroke("5,5 5,5 5,5"), parameters);
    EXPECT_EQ(shape.array.Count(), 1);
    EXPECT_EQ(shape.vertices.size(), 1u);
}

TEST(VellShapeGeometryTest, StraightStrokeHasTwoVerticesAndNoCurviness)
{
    Stroke line;
    for (int i = 0; i < 50; ++i)
        line.push_back(ShapePoint{int16_t(3 * i), int16_t(2 * i)});
    Parameters parameters;
    const Shape shape = Extracted(line, parameters);
    EXPECT_EQ(shape.vertices.size(), 2u);
    EXPECT_EQ(shape.curviness, 0);
}

TEST(VellShapeGeometryTest, LShapeHasItsCornerAtTheBend)
{
    const Stroke stroke = Densify(ParseStroke("0,0 0,120 90,120"), 3);
    size_t bend = 0;
    for (size_t i = 0; i < stroke.size(); ++i)
        if (stroke[i].x == 0 && stroke[i].y == 120)
            bend = i;
    Parameters parameters;
    const Shape shape = Extracted(stroke, parameters);
    ASSERT_EQ(shape.vertices.size(), 3u);
    EXPECT_LE(std::abs(shape.vertices[1].index - int32_t(bend)), 1);
    EXPECT_LE(shape.curviness, parameters.curveLimit);
}

TEST(VellShapeGeometryTest, TolerancesFollowTheStrokeSize)
{
    const struct {
        int32_t size;
        int16_t split, segment;
    } cases[] = {{20, 5, 5}, {80, 8, 7}, {300, 12, 10}, {32, 5, 5}, {128, 12, 10}};
    for (const auto& c : cases) {
        Parameters parameters;
        parameters.SetStrokeTolerances(c.size);
        EXPECT_EQ(parameters.splitTolerance, c.split) << c.size;
        EXPECT_EQ(parameters.segmentTolerance, c.segment) << c.size;
    }
}

TEST(VellShapeGeometryTest, RoughStrokeStaysACurve)
{
    // Long runs with a shaking pen: every run reverses across its line many
    // times, so each corner's term is large and their 16-bit sum would wrap
    // negative.
    Stroke scribble;
    const Stroke corners = ParseStroke("0,0 300,40 20,120 310,170 10,260 300,300 0,380");
    for (const ShapePoint& p : Densify(corners, 4))
        scribble.push_back(ShapePoint{p.x, int16_t(p.y + (scribble.size() % 2 ? 2 : -2))});
    Parameters parameters;
    const Shape shape = Extracted(scribble, parameters);
    EXPECT_GE(shape.vertices.size(), 3u);
    EXPECT_GT(shape.curviness, parameters.curveLimit);
}

TEST(VellShapeGeometryTest, FixedPointCosineAndRamp)
{
    EXPECT_EQ(Cosine(0), 1024);
    EXPECT_EQ(Cosine(kQuarterTurn), 0);
    EXPECT_EQ(Cosine(kHalfTurn), -1024);
    EXPECT_EQ(Sine(kQuarterTurn), 1024);
    EXPECT_EQ(Ramp(5, 12, 6, 10, 5), 6);
    EXPECT_EQ(Ramp(5, 12, 6, 10, 12), 10);
    EXPECT_EQ(Ramp(0, 128, 0, 128, 64), 64);
}

}  // namespace
}  // namespace vellshape
