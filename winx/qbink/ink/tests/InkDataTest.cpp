#include "qbink/ink/InkData.h"
#include "qbink/ink/InkMessage.h"
#include "qbink/ink/InkPage.h"

#include <gtest/gtest.h>

namespace {

using kx::ink::InkData;
using kx::ink::InkPen;

constexpr InkPen kPen{kx::ink::BrushType::Pen, 8, 0, 0x112233};

std::unique_ptr<InkData> InkWithPen()
{
    auto ink = InkData::create();
    EXPECT_EQ(ink->appendPen(kPen), 0);
    return ink;
}

void AddStroke(InkData& ink, int points, int32_t x0 = 0)
{
    ASSERT_GT(ink.beginStroke(0, x0, 0, 255), 0);
    for (int i = 1; i < points; ++i)
        ASSERT_EQ(ink.addPoint(x0 + i, i, 255), i);
}

TEST(InkDataTest, ALongFirstStrokeDoublesItsBlockInPlace)
{
    auto ink = InkWithPen();
    const struct { int points; int32_t capacity; } steps[] = {{340, 340}, {341, 680}, {681, 1360}};
    for (const auto& step : steps) {
        ink->clear();
        ASSERT_EQ(ink->appendPen(kPen), 0);
        AddStroke(*ink, step.points);
        EXPECT_EQ(ink->headBlock()->capacity, step.capacity) << step.points;
        EXPECT_EQ(ink->headBlock()->next, nullptr);
        EXPECT_EQ(ink->lastStroke()->points[step.points - 1].x, step.points - 1);
    }
}

TEST(InkDataTest, ASecondStrokeThatOverflowsMovesToANewBlock)
{
    auto ink = InkWithPen();
    AddStroke(*ink, 300);
    const kx::ink::InkPoint* firstPoints = ink->stroke(0).points;
    AddStroke(*ink, 100, 1000);
    EXPECT_EQ(ink->stroke(0).points, firstPoints);
    EXPECT_NE(ink->stroke(1).block, ink->stroke(0).block);
    EXPECT_EQ(ink->headBlock()->capacity, 340);
    EXPECT_EQ(ink->headBlock()->next, ink->stroke(0).block);
    EXPECT_EQ(ink->stroke(1).points[99].x, 1099);
    EXPECT_EQ(ink->stroke(1).points[0].x, 1000);

    // Removing the tail gives the new block back; the next stroke follows the first.
    EXPECT_EQ(ink->removeStrokes(1, 1), 0);
    EXPECT_EQ(ink->headBlock(), ink->stroke(0).block);
    AddStroke(*ink, 2, 5000);
    EXPECT_EQ(ink->stroke(1).points, firstPoints + 300);
}

TEST(InkDataTest, PensAreReusedByTheirTypesRule)
{
    auto ink = InkData::create();
    const InkPen whiterA{kx::ink::BrushType::Whiter, 10, 0, 0x111111};
    const InkPen whiterB{kx::ink::BrushType::Whiter, 10, 0, 0x222222};
    const InkPen penA{kx::ink::BrushType::Pen, 10, 0, 0x111111};
    const InkPen penB{kx::ink::BrushType::Pen, 10, 0, 0x222222};
    const InkPen type4{4, 10, 0, 0};
    const InkPen none{kx::ink::BrushType::None, 3, 0, 1};
    EXPECT_EQ(ink->findOrAddPen(whiterA), 0);
    EXPECT_EQ(ink->findOrAddPen(whiterB), 0);
    EXPECT_EQ(ink->findOrAddPen(penA), 1);
    EXPECT_EQ(ink->findOrAddPen(penB), 2);
    EXPECT_EQ(ink->findOrAddPen(type4), 3);
    EXPECT_EQ(ink->findOrAddPen(type4), 4);
    EXPECT_EQ(ink->findOrAddPen(none), 5);
    EXPECT_EQ(ink->findOrAddPen(InkPen{kx::ink::BrushType::None, 99, 0, 7}), 5);
    EXPECT_EQ(ink->findOrAddPen(InkPen{kx::ink::BrushType::Pen, 10, kx::ink::PenFlag::Shape, 0x111111}), 6);
}

TEST(InkDataTest, StrokesNeedAPenAndPointsAStroke)
{
    auto ink = InkWithPen();
    EXPECT_EQ(ink->addPoint(1, 1, 255), kx::ink::kNoStroke);
    EXPECT_EQ(ink->beginStroke(-1, 0, 0, 255), kx::ink::kOutOfRange);
    EXPECT_EQ(ink->beginStroke(1, 0, 0, 255), kx::ink::kOutOfRange);
    EXPECT_EQ(ink->strokeCount(), 0);

    ASSERT_EQ(ink->beginStroke(0, 5, 5, 255), 1);
    EXPECT_FALSE(ink->lastStroke()->flags & kx::ink::StrokeFlag::HasPressure);
    ink->addPoint(9, -2, 254);
    EXPECT_TRUE(ink->lastStroke()->flags & kx::ink::StrokeFlag::HasPressure);
    const kx::ink::InkStroke& stroke = *ink->lastStroke();
    EXPECT_EQ(stroke.left, 5);
    EXPECT_EQ(stroke.right, 9);
    EXPECT_EQ(stroke.top, -2);
    EXPECT_EQ(stroke.bottom, 5);
    EXPECT_EQ(stroke.f, kx::ink::StrokeKind::Original);

    EXPECT_EQ(ink->removeStrokes(0, 2), kx::ink::kOutOfRange);
    EXPECT_EQ(ink->removeStrokes(0, 1), 0);
    EXPECT_EQ(ink->strokeCount(), 0);
    EXPECT_EQ(ink->penCount(), 0);  // removing every stroke empties the pens too
}

TEST(InkPageTest, HiddenStrokesLeaveThePageEmpty)
{
    kx::ink::InkPage page;
    ASSERT_TRUE(page.createInk());
    EXPECT_TRUE(page.isEmpty());
    ASSERT_TRUE(page.beginStroke(kPen, {100, 200, 255}));
    ASSERT_TRUE(page.addPoint({110, 220, 255}));
    // Margin (8 + 1) / 2 = 4.
    EXPECT_EQ(page.inkBounds(), (kx::geom::Rect{96, 196, 115, 225}));
    page.ink()->stroke(0).flags |= kx::ink::StrokeFlag::Highlighted;
    EXPECT_EQ(page.inkBounds(), (kx::geom::Rect{72, 172, 139, 249}));  // + 6 × factor 4
    page.ink()->stroke(0).flags |= kx::ink::StrokeFlag::Hidden;
    EXPECT_TRUE(page.isEmpty());
    EXPECT_EQ(page.inkBounds(), kx::geom::Rect{});
}

TEST(InkMessageTest, ResolutionFactorAndColourConversions)
{
    kx::ink::InkMessage message;
    const struct { int32_t size; int32_t factor; } cases[] = {{0, 1}, {639, 1}, {640, 1}, {2560, 4}, {3199, 4}};
    for (const auto& c : cases) {
        message.sizeHor = c.size;
        EXPECT_EQ(message.resolutionFactor(), c.factor) << c.size;
    }
    message.initialise();
    EXPECT_EQ(message.paperColour, 0xFFFFFF);
    EXPECT_EQ(message.gridColour, 0xCCCCCC);
    message.takePaper(kx::ink::Paper::libraryDefault());
    EXPECT_EQ(message.paperColour, 0xFFFFCC);
    EXPECT_EQ(message.gridHor, 128);
    EXPECT_EQ(message.givePaper().paperColour, 0x00CCFFFFu);
    message.takePrefs(kx::ink::CtrlPrefs{2, 30, 0x000000FF, 5});
    EXPECT_EQ(message.brushColour, 0xFF0000);
    EXPECT_EQ(message.givePrefs().brushColour, 0x000000FFu);
}

}  // namespace
