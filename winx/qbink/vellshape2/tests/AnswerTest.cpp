// Shape answers: handing them out, copying and clearing records, the
// outline answer of a drawn stroke, and the Shape element text.

#include "ShaperHandle.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace vellshape::testing {
namespace {

// A record as the caller would build one, owning malloc'ed buffers.
struct Record {
    ShapeAnswer answer{};

    Record(uint16_t kind, const char* name, const Stroke& points, std::vector<uint16_t> ids)
    {
        std::memset(&answer, 0, sizeof answer);
        answer.kind = kind;
        std::strncpy(answer.name, name, sizeof answer.name - 1);
        answer.pointCount = int16_t(points.size());
        answer.points = static_cast<ShapePoint*>(std::malloc(points.size() * sizeof(ShapePoint)));
        std::memcpy(answer.points, points.data(), points.size() * sizeof(ShapePoint));
        answer.strokeCount = uint16_t(ids.size());
        answer.strokeIds = static_cast<uint16_t*>(std::malloc(ids.size() * sizeof(uint16_t)));
        std::memcpy(answer.strokeIds, ids.data(), ids.size() * sizeof(uint16_t));
    }
    ~Record() { ClearShapeAnswer(&answer); }
    std::string Text() const { return answer.text ? answer.text : ""; }
};

TEST(VellShapeAnswerTest, CoordinatesAreCodedAsDifferences)
{
    const ShaperPtr shaper = MakeShaper();
    Record record(ShapeKindPolyline, "POLY_2", ParseStroke("10,5 12,5 60,-3"), {7, 0xFFFF});
    SetXMLforShapeAnswer(shaper.get(), &record.answer, 3);
    EXPECT_EQ(record.Text(),
              "<Shape id='3' align='0'><Name>POLY_2</Name><Aliases>7 -1</Aliases>"
              "<X>@a:b@3c:</X><Y>@5:-H</Y></Shape>");
}

TEST(VellShapeAnswerTest, OriginIsAddedAndCurvesHaveNoCoordinates)
{
    const ShaperPtr shaper = MakeShaper();
    const int32_t origin[2] = {100, -5};
    ASSERT_EQ(SetShaperProperty(shaper.get(), origin, 1), 1);
    Record line(ShapeKindPolyline, "POLY_1", ParseStroke("0,0 1,-1"), {2});
    SetXMLforShapeAnswer(shaper.get(), &line.answer, 0);
    EXPECT_NE(line.Text().find("<X>@64:a</X><Y>@-5:A</Y>"), std::string::npos) << line.Text();
    Record curve(ShapeKindCurve, "CURV", ParseStroke("0,0 1,1 2,2"), {9});
    SetXMLforShapeAnswer(shaper.get(), &curve.answer, -1);
    EXPECT_EQ(curve.Text(), "<Shape id='-1' align='0'><Name>CURV</Name><Aliases>9</Aliases></Shape>");
    Record skipped(0xFFFF, "X", ParseStroke("0,0"), {1});
    SetXMLforShapeAnswer(shaper.get(), &skipped.answer, 0);
    EXPECT_EQ(skipped.answer.text, nullptr);
    SetXMLforShapeAnswer(nullptr, &curve.answer, 5);
    EXPECT_NE(curve.Text().find("id='-1'"), std::string::npos);
}

TEST(VellShapeAnswerTest, ShorterRewriteLeavesNoTrace)
{
    const ShaperPtr shaper = MakeShaper();
    Record record(ShapeKindPolyline, "POLY_3", ParseStroke("1000,1000 -1000,3000 5,5 -7000,9"), {1, 2, 3});
    SetXMLforShapeAnswer(shaper.get(), &record.answer, 12345);
    const uint16_t capacity = record.answer.textCapacity;
    ASSERT_GT(capacity, record.Text().size());
    record.answer.pointCount = 1;
    record.answer.strokeCount = 1;
    SetXMLforShapeAnswer(shaper.get(), &record.answer, 1);
    EXPECT_EQ(record.answer.textCapacity, capacity);
    const size_t length = record.Text().size();
    for (size_t i = length; i < capacity; ++i)
        ASSERT_EQ(record.answer.text[i], '\0') << i;
}

TEST(VellShapeAnswerTest, TextBeyondSixteenBitsIsNotWritten)
{
    const ShaperPtr shaper = MakeShaper();
    Stroke far;
    for (int i = 0; i < 3000; ++i)
        far.push_back(ShapePoint{int16_t(i % 2 ? 30000 : -30000), int16_t(i % 2 ? -30000 : 30000)});
    Record record(ShapeKindPolyline, "POLY_2999", far, {1});
    record.answer.pointCount = 2;
    SetXMLforShapeAnswer(shaper.get(), &record.answer, 1);
    ASSERT_FALSE(record.Text().empty());
    record.answer.pointCount = 3000;
    SetXMLforShapeAnswer(shaper.get(), &record.answer, 1);
    EXPECT_EQ(record.Text(), "");
}

TEST(VellShapeAnswerTest, FreshOnlyInTheFirstRecordHandedOut)
{
    const ShaperPtr shaper = MakeShaper();
    ASSERT_EQ(Add(shaper.get(), Densify(ParseStroke("0,0 200,0 100,173 0,0"), 4), 0x4), 1);
    const AnswerPtr first = BestAnswer(shaper.get(), 0);
    const AnswerPtr second = BestAnswer(shaper.get(), 0);
    EXPECT_EQ(first->fresh, 1);
    EXPECT_EQ(second->fresh, 0);
    EXPECT_EQ(second->secondPoints, nullptr);
    EXPECT_EQ(second->table, -1);
    EXPECT_EQ(second->show, 1);
    EXPECT_EQ(GetShapeAnswerAt(GetShapeAt(shaper.get(), 0), 5, second.get()), 0);
}

TEST(VellShapeAnswerTest, CopyDropsTheText)
{
    const ShaperPtr shaper = MakeShaper();
    Record record(ShapeKindPolyline, "POLY_2", ParseStroke("10,5 12,5 60,-3"), {7});
    SetXMLforShapeAnswer(shaper.get(), &record.answer, 3);
    const AnswerPtr copy(CopyVSAnswer(&record.answer));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->text, nullptr);
    EXPECT_EQ(copy->textCapacity, 0);
    EXPECT_NE(copy->points, record.answer.points);
    EXPECT_EQ(copy->points[2].x, 60);
    EXPECT_EQ(copy->strokeIds[0], 7);
    EXPECT_EQ(CopyVSAnswer(nullptr), nullptr);
    ClearShapeAnswer(copy.get());
    EXPECT_EQ(copy->kind, 0);
    EXPECT_EQ(copy->score, -1);
    EXPECT_EQ(copy->show, 1);
    EXPECT_EQ(copy->fresh, 1);
    EXPECT_EQ(copy->table, -1);
    EXPECT_EQ(copy->points, nullptr);
}

struct OutlineCase {
    const char* stroke;
    const char* name;
    uint16_t kind;
    int32_t closed;
    uint16_t extraLength;
};

TEST(VellShapeAnswerTest, OutlinesAreClassifiedByTheirPointCount)
{
    std::string circle;
    for (const ShapePoint& p : Circle(0, 0, 100, 32))
        circle += std::to_string(p.x) + "," + std::to_string(p.y) + " ";
    std::string ellipse;
    for (const ShapePoint& p : Circle(0, 0, 100, 32))
        ellipse += std::to_string(p.x) + "," + std::to_string(p.y / 2) + " ";
    const OutlineCase cases[] = {
        {"0,0 100,0 100,100 0,100 0,0", "PARA", ShapeKindParallelogram, 1, 0},
        {"0,0 100,0 50,80 0,1", "TRIG", ShapeKindTriangle, 1, 0},
        {"0,0 100,0 50,80 0,20", "POLY_3", ShapeKindPolyline, 0, 0},
        {"5,5", "PONT", ShapeKindPoint, 1, 0},
        {"0,0 100,0 90,10 100,0 90,-10", "ARR1_1", ShapeKindArrow1, 0, 0},
        {"0,0 100,0 90,10 90,-10 100,0", "ARR1_2", ShapeKindArrow1, 0, 0},
        {"0,0 10,10 10,-10 0,0 100,0 90,10 100,0 90,-10", "ARR2_21", ShapeKindArrow2, 0, 0},
        {circle.c_str(), "ELLI_c", ShapeKindEllipse, 1, 6},
        {ellipse.c_str(), "ELLI", ShapeKindEllipse, 1, 12},
        {"0,0 10,1 20,0 30,1 40,0 50,1", "POLY_5", ShapeKindPolyline, 0, 0},
    };
    for (const OutlineCase& c : cases) {
        const Stroke stroke = ParseStroke(c.stroke);
        const ShaperStroke record{42, 0, uint32_t(stroke.size()), stroke.data(), 0, 0};
        ShapeAnswer answer;
        std::memset(&answer, 0, sizeof answer);
        ASSERT_EQ(StrokeToShapeAnswer(&answer, &record), 1) << c.name;
        EXPECT_STREQ(answer.name, c.name);
        EXPECT_EQ(answer.kind, c.kind) << c.name;
        EXPECT_EQ(answer.closed, c.closed) << c.name;
        EXPECT_EQ(answer.extraLength, c.extraLength) << c.name;
        EXPECT_EQ(answer.pointCount, int16_t(stroke.size())) << c.name;
        EXPECT_EQ(answer.score, 0) << c.name;
        EXPECT_EQ(answer.strokeCount, 1) << c.name;
        EXPECT_EQ(answer.strokeIds[0], 42) << c.name;
        EXPECT_EQ(answer.fresh, 1) << c.name;
        ClearShapeAnswer(&answer);
    }
}

// Where the outline's centre formula lands for one axis, given the sum of
// the other 31 values: the value v with v = (sum + v + 1) / 32 + 1.
int16_t CentreValue(int sum)
{
    for (int v = -2000; v <= 2000; ++v)
        if (v == (sum + v + 1) / 32 + 1)
            return int16_t(v);
    return 0;
}

TEST(VellShapeAnswerTest, OutlineWithAPointOnItsCentreIsACurve)
{
    Stroke stroke = Circle(300, 300, 100, 32);
    int sx = 0, sy = 0;
    for (size_t i = 1; i < 32; ++i) {
        sx += stroke[i].x;
        sy += stroke[i].y;
    }
    stroke[0] = ShapePoint{CentreValue(sx), CentreValue(sy)};
    stroke[32] = stroke[0];
    const ShaperStroke record{1, 0, 33, stroke.data(), 0, 0};
    ShapeAnswer answer;
    std::memset(&answer, 0, sizeof answer);
    ASSERT_EQ(StrokeToShapeAnswer(&answer, &record), 1);
    EXPECT_STREQ(answer.name, "CURV");
    EXPECT_EQ(answer.kind, ShapeKindCurve);
    ClearShapeAnswer(&answer);
}

TEST(VellShapeAnswerTest, StrokeToShapeAnswerRefusesAnEmptyStroke)
{
    ShapeAnswer answer;
    std::memset(&answer, 0, sizeof answer);
    const ShaperStroke empty{1, 0, 0, nullptr, 0, 0};
    EXPECT_EQ(StrokeToShapeAnswer(&answer, &empty), 0);
    EXPECT_EQ(StrokeToShapeAnswer(&answer, nullptr), 0);
    EXPECT_EQ(StrokeToShapeAnswer(nullptr, &empty), 0);
}

TEST(VellShapeAnswerTest, EllipseExtraStaysInInternalUnits)
{
    const ShaperPtr shaper = MakeShaper();  // default scale 546: internal units are halves
    Stroke ellipse;
    for (const ShapePoint& p : Circle(0, 0, 200, 64))
        ellipse.push_back(ShapePoint{int16_t(p.x + 1000), int16_t(p.y / 2 + 600)});
    ASSERT_EQ(AddEx(shaper.get(), ellipse, 1, 0x4), 1);
    const AnswerPtr answer = BestAnswer(shaper.get(), 0);
    ASSERT_STREQ(answer->name, "ELLI");
    ASSERT_EQ(answer->extraLength, 12);
    EXPECT_NEAR(answer->extra[0], 500, 3);
    EXPECT_NEAR(answer->extra[1], 300, 3);
    int minX = 32767, maxX = -32768;
    for (int16_t i = 0; i < answer->pointCount; ++i) {
        minX = std::min<int>(minX, answer->points[i].x);
        maxX = std::max<int>(maxX, answer->points[i].x);
    }
    // The points are drawn from the extra, doubled into the caller's units.
    EXPECT_NEAR((minX + maxX) / 2, 1000, 6);
    EXPECT_NEAR(answer->extra[2], (maxX - minX) / 4, 2);
    EXPECT_GT(answer->extra[2], 80);
    EXPECT_LT(answer->extra[3], 60);
}

}  // namespace
}  // namespace vellshape::testing
