// The shape library's interface and stroke flow, through its exported
// functions: argument checks, properties, the pending and finished lists,
// the iterators and the alignment exchange.

#include "ShaperHandle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace vellshape::testing {
namespace {

// An open L, 40 units a side, at (x, y): a polyline that stays pending.
Stroke OpenL(int x, int y)
{
    return Offset(Densify(ParseStroke("0,0 0,40 40,40"), 3), x, y);
}

Stroke ClosedTriangle(int x, int y)
{
    return Offset(Densify(ParseStroke("0,0 200,0 100,173 0,0"), 4), x, y);
}

TEST(VellShapeInterfaceTest, Stroke2ShapeChecksItsPointCount)
{
    const ShaperPtr shaper = MakeShaper();
    std::vector<double> points(2 * 513);
    for (size_t i = 0; i < 513; ++i) {
        points[2 * i] = double(i % 200);
        points[2 * i + 1] = double(i / 200 * 3);
    }
    const struct {
        int32_t count;
        int16_t result;
    } cases[] = {{1, -1}, {513, -1}, {512, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(Stroke2Shape(shaper.get(), c.count, points.data(), 0x84), c.result) << c.count;
    EXPECT_EQ(GetShapedStrokesNum(shaper.get()), 1);
    EXPECT_EQ(Stroke2Shape(nullptr, 10, points.data(), 0x84), -1);
    EXPECT_EQ(Stroke2Shape(shaper.get(), 10, nullptr, 0x84), -1);
}

TEST(VellShapeInterfaceTest, Stroke2ShapeTruncatesTowardZero)
{
    const ShaperPtr shaper = MakeShaper();
    const double points[] = {10.9, -10.9, 10.9, -10.9};
    // One point in effect: a point answer at (10, -10).
    ASSERT_EQ(Stroke2Shape(shaper.get(), 2, points, 0x2), 1);
    const AnswerPtr answer = BestAnswer(shaper.get(), 0);
    ASSERT_TRUE(answer);
    EXPECT_STREQ(answer->name, "POINT");
    EXPECT_EQ(answer->points[0].x, 10);
    EXPECT_EQ(answer->points[0].y, -10);
}

TEST(VellShapeInterfaceTest, LongStrokeIsOneCurveKeepingEveryPoint)
{
    for (const uint32_t flags : {0x0u, 0x4u, 0x20u}) {
        const ShaperPtr shaper = MakeShaper();
        Stroke stroke;
        for (int i = 0; i < 1100; ++i)
            stroke.push_back(ShapePoint{int16_t(i % 300), int16_t(i / 300 * 40 + (i % 2))});
        stroke.push_back(stroke.back());  // repeated points do not count
        EXPECT_EQ(Add(shaper.get(), stroke, flags), 1) << flags;
        ASSERT_EQ(GetShapeAnswerNum(GetShapeAt(shaper.get(), 0)), 1);
        const AnswerPtr answer = BestAnswer(shaper.get(), 0);
        EXPECT_STREQ(answer->name, "CURV");
        EXPECT_EQ(answer->pointCount, 1100);
    }
}

TEST(VellShapeInterfaceTest, PropertiesAndTheirRefusals)
{
    const ShaperPtr shaper = MakeShaper();
    const int32_t origin[2] = {5, 6};
    const int32_t zero = 0, negative = -3, resolution = 32, huge = 16385;
    const uint16_t option = 1;
    const struct {
        const void* value;
        uint16_t id;
        int32_t result;
    } cases[] = {{nullptr, 0, 1}, {origin, 1, 1}, {nullptr, 1, 0}, {&resolution, 2, 1}, {&zero, 2, 0},
                 {&negative, 2, 0}, {&huge, 2, 0}, {&option, 3, 1}, {&option, 4, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(SetShaperProperty(shaper.get(), c.value, c.id), c.result) << c.id;
    EXPECT_EQ(SetShaperProperty(nullptr, nullptr, 0), 0);
    SetPolyThreshold(shaper.get(), 7.9);
    EXPECT_EQ(GetPolyThreshold(shaper.get()), 7.0);
    SetPolyThreshold(shaper.get(), -7.9);
    EXPECT_EQ(GetPolyThreshold(shaper.get()), -7.0);
}

TEST(VellShapeInterfaceTest, RefusedResolutionKeepsTheScale)
{
    // The default scale 546 halves the caller's units; a refused
    // resolution of 0 must leave it so.
    const ShaperPtr shaper = MakeShaper();
    const int32_t zero = 0;
    EXPECT_EQ(SetShaperProperty(shaper.get(), &zero, 2), 0);
    ASSERT_EQ(AddEx(shaper.get(), ParseStroke("100,100 102,101"), 7, 0x2), 1);
    const AnswerPtr answer = BestAnswer(shaper.get(), 0);
    // Internal units are halves: (50, 50) handed back doubled.
    EXPECT_EQ(answer->points[0].x, 100);
    EXPECT_EQ(answer->points[0].y, 100);
    EXPECT_EQ(answer->strokeIds[0], 7);
}

TEST(VellShapeInterfaceTest, ShapeIndexesAndFinishedMarks)
{
    const ShaperPtr shaper = MakeShaper();
    Add(shaper.get(), ClosedTriangle(0, 0), 0x4);
    Add(shaper.get(), OpenL(500, 500), 0x4);
    ASSERT_EQ(GetFinishedShapeNum(shaper.get()), 1);
    ASSERT_EQ(GetShapeNum(shaper.get()), 2);
    EXPECT_EQ(GetShapeAt(shaper.get(), 2), nullptr);
    Shape* pending = GetShapeAt(shaper.get(), 1);
    ASSERT_NE(pending, nullptr);
    EXPECT_EQ(isShapeFinished(pending), 0);
    EXPECT_EQ(isShapeFinished(GetShapeAt(shaper.get(), 0)), 1);
    EXPECT_EQ(GetFinishedShapeAt(shaper.get(), 1), nullptr);
}

TEST(VellShapeInterfaceTest, VersionTextKeepsItsBytes)
{
    const char* version = GetShaperVerNumber();
    EXPECT_EQ(std::strlen(version), 44u);
    EXPECT_EQ(std::memcmp(version, "vellShape\xAE shape", 16), 0);
}

TEST(VellShapeInterfaceTest, NullArgumentsAreRefused)
{
    EXPECT_EQ(AddStroke2Shaper(nullptr, 1, nullptr, 4), -1);
    const ShaperPtr shaper = MakeShaper();
    const ShapePoint p{1, 1};
    EXPECT_EQ(AddStroke2Shaper(shaper.get(), 0, &p, 4), -1);
    EXPECT_EQ(AddStroke2ShaperEx(shaper.get(), nullptr, 4), -1);
    const ShaperStroke empty{1, 0, 0x10000u, &p, 0, 0};  // only the low 16 bits count
    EXPECT_EQ(AddStroke2ShaperEx(shaper.get(), &empty, 4), -1);
    EXPECT_EQ(GetShapeAnswerAt(nullptr, 0, nullptr), 0);
    EXPECT_EQ(CreateShapeAnswerAt(nullptr, 0), nullptr);
    DestroyShaper(nullptr);
    ClearShapeAnswer(nullptr);
}

TEST(VellShapeFlowTest, FifthPendingStrokeFlushesTheOldest)
{
    const ShaperPtr shaper = MakeShaper();
    Add(shaper.get(), ClosedTriangle(2000, 2000), 0x4);
    ASSERT_EQ(GetFinishedShapeNum(shaper.get()), 1);
    for (int i = 0; i < 5; ++i)
        Add(shaper.get(), OpenL(300 * i, 0), 0x4);
    ASSERT_EQ(GetFinishedShapeNum(shaper.get()), 2);
    EXPECT_EQ(GetShapeNum(shaper.get()), 6);
    // The flushed first L comes ahead of the triangle finished before it.
    const AnswerPtr first = BestAnswer(shaper.get(), 0);
    EXPECT_STREQ(first->name, "POLY_2");
    EXPECT_EQ(first->sequenceNumbers[0], 1);
    EXPECT_EQ(BestName(shaper.get(), 1), "TRIG");
    for (uint16_t i = 2; i < 6; ++i)
        EXPECT_EQ(BestAnswer(shaper.get(), i)->sequenceNumbers[0], i) << i;
}

TEST(VellShapeFlowTest, SingleFlagFinishesAnOpenPolylineAtOnce)
{
    const struct {
        uint32_t flags;
        int32_t finished;
    } cases[] = {{0x84, 1}, {0x4, 0}};
    for (const auto& c : cases) {
        const ShaperPtr shaper = MakeShaper();
        EXPECT_EQ(Add(shaper.get(), OpenL(0, 0), c.flags), c.finished) << c.flags;
        EXPECT_EQ(GetShapeNum(shaper.get()), 1);
    }
}

TEST(VellShapeFlowTest, ClosedShapeFinalizesPendingUnlessKeepPending)
{
    const struct {
        uint32_t flags;
        int32_t finished;
        int32_t pending;
    } cases[] = {{0x4, 3, 0}, {0x104, 1, 2}};
    for (const auto& c : cases) {
        const ShaperPtr shaper = MakeShaper();
        Add(shaper.get(), OpenL(1000, 0), 0x4);
        Add(shaper.get(), OpenL(1000, 400), 0x4);
        EXPECT_EQ(Add(shaper.get(), ClosedTriangle(0, 0), c.flags), c.finished) << c.flags;
        EXPECT_EQ(GetShapeNum(shaper.get()) - GetFinishedShapeNum(shaper.get()), c.pending) << c.flags;
        EXPECT_EQ(BestName(shaper.get(), uint16_t(c.finished - 1)), "TRIG") << c.flags;
    }
}

TEST(VellShapeFlowTest, StrokeWithoutRecognitionFlagIsOnlyCounted)
{
    const ShaperPtr shaper = MakeShaper();
    Add(shaper.get(), OpenL(0, 0), 0x4);
    EXPECT_EQ(Add(shaper.get(), ClosedTriangle(500, 0), 0x8 | 0x10 | 0x80), 0);
    EXPECT_EQ(GetShapeNum(shaper.get()), 1);
    EXPECT_EQ(GetShapedStrokesNum(shaper.get()), 2);
}

TEST(VellShapeFlowTest, FinalizeResetAndClear)
{
    const ShaperPtr shaper = MakeShaper();
    Add(shaper.get(), OpenL(0, 0), 0x4);
    Add(shaper.get(), OpenL(400, 0), 0x4);
    EXPECT_EQ(FinalizeShapesEx(shaper.get(), 0), 2);
    EXPECT_EQ(GetShapeNum(shaper.get()), 2);
    Add(shaper.get(), OpenL(800, 0), 0x4);
    ClearShaperOutput(shaper.get());
    EXPECT_EQ(GetShapeNum(shaper.get()), 1);
    ResetShaper(shaper.get());
    EXPECT_EQ(GetShapeNum(shaper.get()), 0);
    EXPECT_EQ(GetShapedStrokesNum(shaper.get()), 0);
}

TEST(VellShapeFlowTest, IteratorsWalkBothLists)
{
    const ShaperPtr shaper = MakeShaper();
    Add(shaper.get(), ClosedTriangle(0, 0), 0x4);
    Add(shaper.get(), OpenL(500, 0), 0x4);
    Add(shaper.get(), OpenL(900, 0), 0x4);
    int32_t count = -1;
    EXPECT_NE(GetFirstStrokeFromOut(shaper.get(), &count), nullptr);
    EXPECT_EQ(count, 4);  // the triangle's outline, closed
    EXPECT_EQ(GetNextStrokeFromOut(shaper.get(), &count), nullptr);
    EXPECT_EQ(count, 0);
    const double* first = GetFirstStrokeFromBuf(shaper.get(), &count);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(count, 3);
    EXPECT_NE(GetCurrIndexesFromBuf(shaper.get(), &count), nullptr);
    EXPECT_EQ(count, 1);  // one stroke
    EXPECT_NE(GetNextStrokeFromBuf(shaper.get(), &count), nullptr);
    EXPECT_EQ(GetNextStrokeFromBuf(shaper.get(), &count), nullptr);
    EXPECT_EQ(GetCurrIndexesFromBuf(shaper.get(), &count), nullptr);
    EXPECT_EQ(count, 0);
}

TEST(VellShapeFlowTest, AlignmentHandsOverTheLastThirtyTwo)
{
    const ShaperPtr shaper = MakeShaper();
    for (int i = 0; i < 40; ++i)
        Add(shaper.get(), OpenL(100 * (i % 10), 100 * (i / 10)), 0x84);
    ASSERT_EQ(GetFinishedShapeNum(shaper.get()), 40);
    for (uint16_t i = 0; i < 40; ++i)
        EXPECT_EQ(SetTableInfo(shaper.get(), i, 0, uint16_t(i)), 1);
    EXPECT_EQ(SetTableInfo(shaper.get(), 40, 0, 1), 0);
    EXPECT_EQ(SetTableInfo(shaper.get(), 0, 1, 1), 0);
    EXPECT_EQ(GetpDisposition(shaper.get()), nullptr);
    EXPECT_EQ(ApplyVellAlignEx(shaper.get(), 0x210), 40);
    // Entry k is finished shape 8 + k; the engine put none into a table.
    EXPECT_EQ(GetStrokeTable(shaper.get(), 0), 8);
    EXPECT_EQ(GetStrokeTable(shaper.get(), 31), 39);
    EXPECT_EQ(GetStrokeTable(shaper.get(), 32), -1);
    uint16_t tables = 99;
    EXPECT_EQ(GetTable(shaper.get(), &tables), nullptr);
    EXPECT_EQ(tables, 0);
    // The 32 entries' relation words, all zero below the diagonal.
    const auto* words = reinterpret_cast<const uint32_t*>(GetpDisposition(shaper.get()));
    ASSERT_NE(words, nullptr);
    EXPECT_EQ(words[31 * 32 + 30], 0u);
    const AnswerPtr answer = BestAnswer(shaper.get(), 39);
    EXPECT_EQ(answer->show, 1);
    EXPECT_EQ(isFromTable(answer.get()), 39);
}

}  // namespace
}  // namespace vellshape::testing
