#include "qbink/ink/InkRenderer.h"
#include "qbink/ink/RasterCanvas.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using kx::geom::Rect;
using kx::ink::InkData;
using kx::ink::InkPoint;
using kx::ink::win32::GDIRasterCanvas;
using Renderer = kx::ink::InkRenderer<GDIRasterCanvas>;

constexpr uint32_t kWhite = 0xFFFFFF;

struct Page {
    std::unique_ptr<InkData> ink = InkData::create();

    void stroke(int16_t type, int32_t width, int32_t colour, std::vector<std::pair<int32_t, int32_t>> points)
    {
        const int32_t pen = ink->appendPen({type, width, 0, colour});
        ink->beginStroke(pen, points[0].first, points[0].second, 255);
        for (size_t i = 1; i < points.size(); ++i)
            ink->addPoint(points[i].first, points[i].second, 255);
    }
};

std::vector<uint32_t> pixelsOf(const GDIRasterCanvas& canvas)
{
    return {canvas.pixels(), canvas.pixels() + size_t(canvas.width()) * canvas.height()};
}

struct Scene {
    GDIRasterCanvas canvas;
    Renderer renderer{canvas};
    Scene(int32_t w, int32_t h)
    {
        canvas.Resize(w, h);
        renderer.paper = {kWhite, 0xC0C0C0, 0, 0};
        canvas.FillColor(kWhite, {0, 0, w, h});
    }
};

TEST(RenderTest, StrokeOutsideTheClipLeavesTheCanvas)
{
    Scene scene(32, 32);
    Page page;
    page.stroke(kx::ink::BrushType::Pencil, 3, 0, {{100, 100}, {120, 100}});
    const auto before = pixelsOf(scene.canvas);
    scene.renderer.DrawStrokes(*page.ink, {0, 0, 32, 32}, 0, kx::ink::StrokeFlag::Hidden);
    EXPECT_EQ(pixelsOf(scene.canvas), before);
}

TEST(RenderTest, SinglePointDrawsOneDab)
{
    Scene scene(32, 32);
    Page page;
    page.stroke(kx::ink::BrushType::Pencil, 5, 0x000000, {{16, 16}});
    scene.renderer.DrawStrokes(*page.ink, {0, 0, 32, 32}, 0, kx::ink::StrokeFlag::Hidden);
    EXPECT_EQ(scene.canvas.pixel(16, 16), 0u);
    EXPECT_EQ(scene.canvas.pixel(10, 16), kWhite);
    EXPECT_EQ(scene.canvas.pixel(22, 16), kWhite);
}

TEST(RenderTest, MarkerBlendsAndWhiterPaintsThePaper)
{
    Scene scene(32, 32);
    Page page;
    page.stroke(kx::ink::BrushType::Marker, 5, 0x000000, {{8, 8}});
    page.stroke(kx::ink::BrushType::Pencil, 5, 0x000000, {{24, 24}});
    page.stroke(kx::ink::BrushType::Whiter, 5, 0x000000, {{24, 24}});
    scene.renderer.DrawStrokes(*page.ink, {0, 0, 32, 32}, 0, kx::ink::StrokeFlag::Hidden);
    EXPECT_EQ(scene.canvas.pixel(8, 8), 0x808080u);  // alpha 127 over white
    EXPECT_EQ(scene.canvas.pixel(24, 24), kWhite);
}

TEST(RenderTest, PenOfWidthEightUsesASlantedNib)
{
    Scene scene(32, 32);
    Page page;
    page.stroke(kx::ink::BrushType::Pen, 8, 0x000000, {{16, 16}});
    scene.renderer.DrawStrokes(*page.ink, {0, 0, 32, 32}, 0, kx::ink::StrokeFlag::Hidden);
    // Thickness 4 along (4, −4): long up and to the right, thin across.
    EXPECT_EQ(scene.canvas.pixel(18, 14), 0u);
    EXPECT_EQ(scene.canvas.pixel(14, 18), 0u);
    EXPECT_EQ(scene.canvas.pixel(19, 19), kWhite);
    EXPECT_EQ(scene.canvas.pixel(13, 13), kWhite);
    EXPECT_EQ(scene.canvas.GetDabSize(), aadraw::SlantPen(4, 4, -4, 0, 255).dabSize());
}

TEST(RenderTest, RollbackRestoresTheSavedPoint)
{
    GDIRasterCanvas canvas;
    canvas.Resize(48, 48);
    canvas.FillColor(kWhite, {0, 0, 48, 48});
    ASSERT_TRUE(canvas.SelectPen(kx::ink::BrushType::Pencil, 3, 0, 255));
    ASSERT_TRUE(canvas.SetClip({0, 0, 48, 48}));
    canvas.KeepBackgrounds();
    canvas.putFirstPoint(InkPoint{8 * 8 + 4, 8 * 8 + 4, 255});
    canvas.putNextPoint(InkPoint{8 * 20 + 4, 8 * 8 + 4, 255});
    canvas.FlushTiles();
    const auto atSavedPoint = pixelsOf(canvas);
    ASSERT_TRUE(canvas.setRollbackPoint());
    canvas.putNextPoint(InkPoint{8 * 40 + 4, 8 * 40 + 4, 255});
    canvas.FlushTiles();
    EXPECT_NE(pixelsOf(canvas), atSavedPoint);
    ASSERT_TRUE(canvas.doRollback());
    canvas.FlushTiles();
    EXPECT_EQ(pixelsOf(canvas), atSavedPoint);

    ASSERT_TRUE(canvas.doRollbackAll());
    canvas.FlushTiles();
    EXPECT_EQ(pixelsOf(canvas), std::vector<uint32_t>(48 * 48, kWhite));
}

TEST(RenderTest, UpdateMeterReportsWhatWasDrawn)
{
    GDIRasterCanvas canvas;
    kx::ink::UpdateMeter meter(&canvas);
    meter.putFirstPoint({8, 16, 255});
    meter.putNextPoint({40, 4, 255});
    Rect dirty;
    ASSERT_TRUE(meter.TakeDirtyRect(dirty));
    EXPECT_EQ(dirty, (Rect{8, 4, 40, 16}));
    EXPECT_FALSE(meter.TakeDirtyRect(dirty));
}

TEST(RenderTest, DibOfThreeByTwoIsBottomUpAndPadded)
{
    Page page;
    kx::ink::RenderSource source;
    source.ink = page.ink.get();
    source.width = 3;
    source.height = 2;
    source.paper = {0x00332211, 0, 0, 0};  // COLORREF: red 0x11
    const auto dib = kx::ink::RenderDib(source);
    ASSERT_TRUE(dib);
    ASSERT_EQ(dib->size(), 64u);
    EXPECT_EQ((*dib)[0], 40);
    EXPECT_EQ((*dib)[14], 24);
    EXPECT_EQ((*dib)[40], 0x33);  // blue first
    EXPECT_EQ((*dib)[42], 0x11);
    EXPECT_EQ((*dib)[49], 0);  // row padding
}

TEST(RenderTest, GridRulesFollowTheViewScale)
{
    Scene scene(16, 64);
    scene.renderer.paper = {kWhite, 0x000000, 0, 32};
    scene.renderer.DrawPaper({0, 0, 16, 64});
    EXPECT_EQ(scene.canvas.pixel(5, 0), 0u);
    EXPECT_EQ(scene.canvas.pixel(5, 32), 0u);
    EXPECT_EQ(scene.canvas.pixel(5, 31), kWhite);
    scene.renderer.view().setScaleY(1.0 / 64);  // rules 0.5 pixel apart: none
    scene.renderer.DrawPaper({0, 0, 16, 64});
    EXPECT_EQ(scene.canvas.pixel(5, 32), kWhite);
}

}  // namespace
