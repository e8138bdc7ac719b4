#include "qbink/ink/edit/EditMedium.h"
#include "qbink/ink/FilterEngine.h"
#include "qbink/ink/edit/Tools.h"
#include "qbink/ink/tests/InkRecorders.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kx::ink {
namespace {

using testing::RecordingView;

class EditMediumTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(page.createInk());
        medium.AttachDocument(&page);
        medium.SetView(&view);
        medium.ResetExtent();
        page.height = 4000;
    }

    // A stroke drawn with the pointer: down, the points, up at the last.
    void Draw(std::vector<InkPoint> points, uint32_t modifiers = 0)
    {
        InputRecord input{points.front(), modifiers, &source, InputRate::Mouse};
        ASSERT_TRUE(medium.PointerDown(input));
        if (points.size() > 2)
            medium.PointerMove(input, points.data() + 1, int32_t(points.size() - 2));
        input.point = points.back();
        medium.PointerUp(input);
    }
    void DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t steps = 8)
    {
        std::vector<InkPoint> points;
        for (int32_t i = 0; i <= steps; ++i)
            points.push_back(InkPoint{x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps, 128});
        Draw(points);
    }
    bool Hidden(int32_t i) const { return page.ink()->stroke(i).isHidden(); }
    int32_t Visible() const
    {
        int32_t count = 0;
        for (int32_t i = 0; i < page.ink()->strokeCount(); ++i)
            count += Hidden(i) ? 0 : 1;
        return count;
    }

    InkPage page;
    EditMedium medium;
    RecordingView view;
    int source = 0;
};

TEST_F(EditMediumTest, EachDrawnStrokeIsOneUndoStep)
{
    DrawLine(100, 100, 300, 100);
    DrawLine(100, 200, 300, 200);
    ASSERT_EQ(page.ink()->strokeCount(), 2);
    EXPECT_EQ(medium.commands().at(0).Describe(), "NewStrokeCommand: index=0");
    EXPECT_EQ(ChangeStrokeColorCommand(3, 0xFF, 0xABCDEF).Describe(),
              "ChangeStrokeColorCommand: index=3, oldColor=0x0000FF, newColor=0xABCDEF");
    EXPECT_EQ(TransformStrokeCommand(1, geom::ScaleShiftTransform(2.0, 0.5, 3, -4)).Describe(),
              "TransformStrokeCommand: index=1, newTransform={scaleX=2.000000, scaleY=0.500000, shiftX=3, shiftY=-4}");
    ASSERT_TRUE(medium.Undo());
    EXPECT_FALSE(Hidden(0));
    EXPECT_TRUE(Hidden(1));
    ASSERT_TRUE(medium.Undo());
    EXPECT_TRUE(Hidden(0));
    EXPECT_FALSE(medium.Undo());
    ASSERT_TRUE(medium.Redo());
    ASSERT_TRUE(medium.Redo());
    EXPECT_FALSE(medium.Redo());
    EXPECT_EQ(Visible(), 2);
}

TEST_F(EditMediumTest, DeletingASelectionUndoesAsOneStep)
{
    for (int i = 0; i < 3; ++i)
        DrawLine(100, 100 + 100 * i, 300, 100 + 100 * i);
    medium.SelectAll();
    EXPECT_EQ(medium.toolMode(), ToolMode::Selector);
    medium.DeleteSelection();
    EXPECT_EQ(Visible(), 0);
    EXPECT_TRUE(medium.selection().empty());
    EXPECT_EQ(medium.toolMode(), ToolMode::Ink);
    ASSERT_TRUE(medium.Undo());
    EXPECT_EQ(Visible(), 3);
    EXPECT_EQ(medium.selection().size(), 3u);
    EXPECT_EQ(medium.toolMode(), ToolMode::Selector);
}

TEST_F(EditMediumTest, ToolChangeDeselectsWithoutAStopOfItsOwn)
{
    DrawLine(100, 100, 300, 100);
    medium.SelectAll();
    medium.SetToolMode(ToolMode::Ink);
    EXPECT_TRUE(medium.selection().empty());
    DrawLine(100, 300, 300, 300);
    ASSERT_TRUE(medium.Undo());
    EXPECT_TRUE(Hidden(1));
    EXPECT_EQ(medium.selection(), (std::set<int32_t>{0}));
}

TEST_F(EditMediumTest, SavedStateSurvivesSelectionChanges)
{
    DrawLine(100, 100, 300, 100);
    medium.SetModified(false);
    EXPECT_FALSE(medium.IsModified());
    medium.SelectAll();
    medium.DeselectAll();
    medium.SetToolMode(ToolMode::Ink);
    EXPECT_FALSE(medium.IsModified());
    InputRecord input{{100, 500, 128}, 0, &source, InputRate::Mouse};
    ASSERT_TRUE(medium.PointerDown(input));
    EXPECT_TRUE(medium.IsModified());  // a stroke is being drawn
    input.point = {300, 500, 128};
    medium.PointerUp(input);
    EXPECT_TRUE(medium.IsModified());
    ASSERT_TRUE(medium.Undo());
    EXPECT_FALSE(medium.IsModified());
}

TEST_F(EditMediumTest, PushAfterUndoDropsTheUndoneCommands)
{
    DrawLine(100, 100, 300, 100);
    DrawLine(100, 200, 300, 200);
    medium.SetModified(false);
    ASSERT_TRUE(medium.Undo());
    EXPECT_TRUE(medium.IsModified());
    DrawLine(100, 300, 300, 300);
    EXPECT_EQ(medium.commands().size(), 2);
    EXPECT_FALSE(medium.CanRedo());
    ASSERT_TRUE(medium.Undo());
    EXPECT_TRUE(medium.IsModified());  // the saved position was cut away
    medium.SetModified(false);
    EXPECT_FALSE(medium.IsModified());
}

TEST_F(EditMediumTest, UndoListSavedRangeTable)
{
    UndoList list;
    EXPECT_FALSE(list.Undo(medium));
    EXPECT_FALSE(list.Redo(medium));
    EXPECT_TRUE(list.IsAtSavedState());
    list.Push(medium, std::make_unique<SelectStrokeCommand>(0));
    EXPECT_EQ(list.savedHigh(), 1);
    EXPECT_TRUE(list.IsAtSavedState());
    list.Push(medium, std::make_unique<HideStrokeCommand>(0));
    EXPECT_FALSE(list.IsAtSavedState());
    list.MarkSaved();
    EXPECT_EQ(list.savedLow(), 2);
    list.MarkModified();
    EXPECT_EQ(list.savedLow(), -1);
    list.Push(medium, nullptr);
    EXPECT_EQ(list.size(), 2);
    list.ClearCommands();
    EXPECT_EQ(list.cursor(), 0);
    EXPECT_TRUE(list.IsAtSavedState());
}

TEST_F(EditMediumTest, WhiterStrokesAreNeverRebrushedAndEqualColoursRecordNothing)
{
    DrawLine(100, 100, 300, 100);
    medium.SetPenSettings(PenSettings{BrushType::Pen, 4, 0x0000FF, 0}, 1);
    medium.SetBrushType(BrushType::Whiter);
    DrawLine(100, 200, 300, 200);
    medium.SetToolMode(ToolMode::Selector);
    medium.SelectAll();
    const int32_t before = medium.commands().size();
    medium.SetBrushType(BrushType::Marker);
    EXPECT_EQ(page.ink()->pen(page.ink()->stroke(0).pen).type, BrushType::Marker);
    EXPECT_EQ(page.ink()->pen(page.ink()->stroke(1).pen).type, BrushType::Whiter);
    EXPECT_EQ(medium.commands().size(), before + 2);  // one change and its stop
    medium.DeselectAll();
    medium.Execute(std::make_unique<SelectStrokeCommand>(0));
    const int32_t selected = medium.commands().size();
    medium.SetColor(0x00FF0000);  // stroke 0 is blue already
    EXPECT_EQ(medium.commands().size(), selected);
    medium.SetColor(0x000000FF);
    EXPECT_EQ(medium.commands().size(), selected + 2);
    EXPECT_EQ(page.ink()->pen(page.ink()->stroke(0).pen).colour, 0xFF0000);
    ASSERT_TRUE(medium.Undo());
    EXPECT_EQ(page.ink()->pen(page.ink()->stroke(0).pen).colour, 255);
}

TEST_F(EditMediumTest, PageGrowsBelowItsEndUpToItsLimit)
{
    const int32_t f = page.factor;
    page.height = 1000;
    DrawLine(100, 900, 200, 900);
    const int32_t bottom = page.strokeBounds(page.ink()->stroke(0)).bottom;
    EXPECT_EQ(page.height, bottom + 480 * f);
    page.height = 15360 * f;
    DrawLine(100, 15360 * f - 10, 200, 15360 * f - 10);
    EXPECT_EQ(page.height, 15360 * f);
    page.height = 15360 * f - 200;
    DrawLine(100, 15360 * f - 20, 200, 15360 * f - 20);
    EXPECT_EQ(page.height, 15360 * f);
}

TEST_F(EditMediumTest, AbandoningTheOnlyStrokeEmptiesTheDocument)
{
    InputRecord input{{100, 100, 128}, 0, &source, InputRate::Mouse};
    ASSERT_TRUE(medium.PointerDown(input));
    ASSERT_EQ(page.ink()->strokeCount(), 1);
    ASSERT_TRUE(medium.AbandonStroke());
    EXPECT_EQ(page.ink()->strokeCount(), 0);
    EXPECT_EQ(page.ink()->penCount(), 0);
    EXPECT_EQ(medium.commands().size(), 0);
    EXPECT_FALSE(medium.AbandonStroke());
}

TEST_F(EditMediumTest, StrokeSinkRules)
{
    EXPECT_FALSE(medium.PointerDown(InputRecord{{10, -1, 128}, 0, &source, 40}));
    ASSERT_TRUE(medium.BeginStroke(medium.currentPen(), {10, 10, 128}, StrokeKind::Original));
    const InkPoint points[] = {{11, 11, 128}, {20, 10, 128}, {21, 9, 128}, {30, 10, 128}};
    EXPECT_EQ(medium.AddPoints(points, 4), 2);
    EXPECT_FALSE(medium.EndStroke({30, 10, 128}));
    EXPECT_FALSE(medium.EndStroke({40, 10, 0}));
    EXPECT_TRUE(medium.EndStroke({40, 10, 1}));
    EXPECT_EQ(page.ink()->stroke(0).count, 4);
    EXPECT_EQ(medium.LastStrokePoints(1)->x, 40);
}

TEST_F(EditMediumTest, TransformSelectionAndItsUndo)
{
    DrawLine(100, 100, 300, 100);
    medium.SelectAll();
    medium.TransformSelection({0, 0, 0, 10}, {0, 0, 20, 20});
    EXPECT_EQ(page.ink()->stroke(0).points[0].x, 100);
    medium.TransformSelection({0, 0, 100, 100}, {50, 50, 250, 250});
    EXPECT_EQ(page.ink()->stroke(0).points[0].x, 250);
    EXPECT_EQ(page.ink()->stroke(0).points[0].y, 250);
    ASSERT_TRUE(medium.Undo());
    EXPECT_EQ(page.ink()->stroke(0).points[0].x, 100);
    EXPECT_EQ(page.ink()->stroke(0).points[0].y, 100);
}

TEST_F(EditMediumTest, HighlightsAreClearedByHiding)
{
    DrawLine(100, 100, 300, 100);
    DrawLine(100, 200, 300, 200);
    const int32_t indexes[] = {0, 1, 7};
    medium.HighlightStrokes(indexes, 3, true);
    EXPECT_EQ(medium.highlights().size(), 2u);
    medium.Execute(std::make_unique<HideStrokeCommand>(0));
    EXPECT_TRUE(medium.highlights().empty());
    medium.HighlightStrokes(indexes + 1, 1, false);
    EXPECT_EQ(medium.ClearHighlights(true), 1);
}

TEST_F(EditMediumTest, CopyAndPasteKeepKindAndUnits)
{
    medium.SetUnits(1000.0f, 4.0f);
    DrawLine(100, 100, 300, 100);
    medium.SelectAll();
    InkPage clip;
    ASSERT_TRUE(clip.createInk());
    ASSERT_TRUE(medium.CopySelection(clip));
    ASSERT_EQ(clip.ink()->strokeCount(), 1);
    EXPECT_FLOAT_EQ(clip.ink()->stroke(0).upp, 4.0f);
    ASSERT_TRUE(medium.PasteStrokes(*clip.ink(), 10, 500));
    EXPECT_EQ(medium.selection(), (std::set<int32_t>{1}));
    ASSERT_TRUE(medium.Undo());
    EXPECT_TRUE(Hidden(1));
    EXPECT_EQ(medium.selection(), (std::set<int32_t>{0}));
}

// Tools

std::vector<geom::Point> Circle(int32_t cx, int32_t cy, int32_t r, int32_t n)
{
    std::vector<geom::Point> points;
    for (int32_t i = 0; i <= n; ++i) {
        const double a = 2 * M_PI * i / n;
        points.push_back({cx + int32_t(std::lround(r * std::cos(a))), cy + int32_t(std::lround(r * std::sin(a)))});
    }
    return points;
}

TEST_F(EditMediumTest, LassoTakesStrokesWithAThirdOfTheirPointsInside)
{
    DrawLine(400, 500, 600, 500, 8);  // inside
    DrawLine(420, 700, 1500, 700, 8);  // 3 of 9 points inside the circle
    DrawLine(530, 700, 1500, 700, 8);  // 2 of 9
    medium.SetToolMode(ToolMode::Selector);
    const std::vector<geom::Point> loop = Circle(500, 500, 300, 10);
    ASSERT_TRUE(isLassoPath(loop.data(), int32_t(loop.size())));
    EXPECT_FALSE(isLassoPath(loop.data(), 9));
    medium.SelectAlongPath(loop.data(), int32_t(loop.size()));
    EXPECT_EQ(medium.selection(), (std::set<int32_t>{0, 1}));
    const std::vector<geom::Point> line{{0, 0}, {10, 0}, {20, 0}, {30, 0}, {40, 0},
                                        {30, 0}, {20, 0}, {10, 0}, {0, 0}, {5, 0}};
    EXPECT_FALSE(isLassoPath(line.data(), int32_t(line.size())));
}

TEST_F(EditMediumTest, OneCutterDragHidesThreeStrokesInOneStep)
{
    for (int i = 0; i < 3; ++i)
        DrawLine(100 + 100 * i, 100, 100 + 100 * i, 400);
    DrawLine(900, 100, 900, 400);
    medium.SetToolMode(ToolMode::Cutter);
    DrawLine(50, 250, 450, 250, 4);
    EXPECT_EQ(Visible(), 1);
    EXPECT_EQ(page.ink()->strokeCount(), 4);  // the cutter path is no ink
    ASSERT_TRUE(medium.Undo());
    EXPECT_EQ(Visible(), 4);
}

TEST_F(EditMediumTest, SelectorModifiersAddAndSubtract)
{
    for (int i = 0; i < 3; ++i)
        DrawLine(100 + 100 * i, 100, 100 + 100 * i, 400);
    medium.SetToolMode(ToolMode::Selector);
    const auto drag = [&](int32_t x0, int32_t x1, uint32_t modifiers) {
        Draw({{x0, 250, 128}, {(x0 + x1) / 2, 250, 128}, {x1, 250, 128}}, modifiers);
    };
    drag(50, 150, 0);
    EXPECT_EQ(medium.selection(), (std::set<int32_t>{0}));
    drag(250, 350, 1);  // Shift adds
    EXPECT_EQ(medium.selection(), (std::set<int32_t>{0, 2}));
    drag(50, 150, 2);  // Ctrl removes
    EXPECT_EQ(medium.selection(), (std::set<int32_t>{2}));
    drag(150, 250, 0);  // a plain drag replaces
    EXPECT_EQ(medium.selection(), (std::set<int32_t>{1}));
}

TEST(CollectPointConsumerTest, KeepsFullCoordinates)
{
    std::vector<CollectPointConsumer::Pair> normal;
    std::vector<CollectPointConsumer::Pair> fine;
    CollectPointConsumer plain("AccumNormal", normal, false, 0, true);
    CollectPointConsumer shifted("AccumHiRes", fine, true, 2, false);
    InkPoint points[] = {{100, 61000, 0}, {200, 40000, 0}};
    InkStroke stroke{};
    stroke.points = points;
    stroke.count = 2;
    replay(&plain, stroke, true);
    replay(&shifted, stroke, true);
    EXPECT_EQ(normal, (std::vector<CollectPointConsumer::Pair>{{100, 61000}, {200, 40000}, {-1, -1}}));
    EXPECT_EQ(fine, (std::vector<CollectPointConsumer::Pair>{{25, 15250}, {50, 10000}}));
}

// Shapes, through a recogniser that answers from a script.
class ScriptedRecognizer final : public StrokeRecognizer {
public:
    std::optional<std::string> RecognizeText(const std::vector<GatheredStroke>& strokes, int32_t) override
    {
        textStrokes.clear();
        for (const GatheredStroke& stroke : strokes) {
            textStrokes.push_back(stroke.id);
            pointCount = stroke.points.size();
        }
        return std::string("text");
    }
    void CloseText() override {}
    bool OpenShapes(int32_t, int32_t) override { return true; }
    void CloseShapes() override { fed.clear(); }
    bool AddShapeStroke(int32_t id, const InkStroke&) override
    {
        fed.push_back(id);
        return true;
    }
    std::optional<std::vector<ShapeRecord>> RecognizeShapes(bool, bool& complete) override
    {
        complete = true;
        return answer;
    }

    std::vector<int32_t> fed;
    std::vector<int32_t> textStrokes;
    size_t pointCount = 0;
    std::vector<ShapeRecord> answer;
};

class ShapeTest : public EditMediumTest {
protected:
    void SetUp() override
    {
        EditMediumTest::SetUp();
        auto owned = std::make_unique<ScriptedRecognizer>();
        recognizer = owned.get();
        medium.AttachRecognizer(std::move(owned));
        medium.SetAutoShape(true);
    }
    ScriptedRecognizer* recognizer = nullptr;
};

TEST_F(ShapeTest, DroppedKindsLeaveTheStroke)
{
    for (const int32_t kind : {0, 7, -1}) {
        recognizer->answer = {ShapeRecord{kind, 1, {page.ink()->strokeCount()}, {{0, 0}, {50, 50}}}};
        DrawLine(100, 100, 300, 100);
    }
    EXPECT_EQ(page.ink()->strokeCount(), 3);
    EXPECT_EQ(Visible(), 3);
}

TEST_F(ShapeTest, ShapeReplacesTheStrokeAndUndoesInTwoSteps)
{
    recognizer->answer = {ShapeRecord{2, 1, {0}, {{100, 100}, {300, 100}}}};
    DrawLine(100, 110, 300, 90);
    ASSERT_EQ(page.ink()->strokeCount(), 2);
    EXPECT_TRUE(Hidden(0));
    EXPECT_TRUE(page.ink()->pen(page.ink()->stroke(1).pen).flags & PenFlag::Shape);
    EXPECT_EQ(medium.shaperMap().at(0), 1);
    EXPECT_EQ(view.shapesPending, 1);
    ASSERT_TRUE(medium.Undo());
    EXPECT_FALSE(Hidden(0));
    EXPECT_TRUE(Hidden(1));
    ASSERT_TRUE(medium.Undo());
    EXPECT_TRUE(Hidden(0));
}

TEST_F(ShapeTest, UnknownSourceIdsAreSkippedAndTheCurrentPenIsUsed)
{
    medium.SetAutoShape(false);
    DrawLine(100, 100, 300, 100);
    medium.StorePenColor(0x0000FF);
    medium.ApplyShapeAnswer({ShapeRecord{3, 0, {42}, {{10, 10}, {20, 20}}}});
    ASSERT_EQ(page.ink()->strokeCount(), 2);
    EXPECT_FALSE(Hidden(0));
    const InkStroke& shape = page.ink()->stroke(1);
    EXPECT_EQ(page.ink()->pen(shape.pen).colour, 0xFF0000);
    EXPECT_TRUE(shape.flags & StrokeFlag::ProvisionalShape);
}

TEST_F(ShapeTest, RefeedFeedsTheNewest32ShapeStrokes)
{
    medium.SetAutoShape(false);
    InkPen shapePen = medium.currentPen();
    shapePen.flags |= PenFlag::Shape;
    for (int32_t i = 0; i < 40; ++i) {
        ASSERT_TRUE(medium.BeginStroke(shapePen, {100, 100 + 10 * i, 255}, StrokeKind::Original));
        ASSERT_TRUE(medium.EndStroke({200, 100 + 10 * i, 255}));
    }
    medium.RefeedShaper();
    ASSERT_EQ(recognizer->fed.size(), 32u);
    EXPECT_EQ(recognizer->fed.front(), 39);
    EXPECT_EQ(recognizer->fed.back(), 8);
}

TEST_F(ShapeTest, TextRecognitionSkipsHiddenStrokes)
{
    medium.SetAutoShape(false);
    DrawLine(100, 100, 300, 100);
    DrawLine(100, 200, 300, 200);
    medium.SelectAll();
    medium.Execute(std::make_unique<HideStrokeCommand>(0));
    EXPECT_EQ(medium.RecognizeSelection(), "text");
    EXPECT_EQ(recognizer->textStrokes, (std::vector<int32_t>{1}));
    EXPECT_EQ(recognizer->pointCount, size_t(page.ink()->stroke(1).count));
    medium.AttachRecognizer(nullptr);
    EXPECT_FALSE(medium.RecognizeAll());
    EXPECT_FALSE(medium.AttachRecognizerA("/no/such/engine"));
    EXPECT_TRUE(medium.AttachRecognizerA(nullptr));
}

}  // namespace
}  // namespace kx::ink
