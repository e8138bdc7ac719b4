#include "qbink/ink/edit/EditMedium.h"
#include "qbink/ink/repar/ReparFilterEngine.h"
#include "qbink/ink/repar/tests/FilteringFolder.h"
#include "qbink/ink/tests/InkRecorders.h"
#include "testing/HersheyFont.h"
#include "testing/Programs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>

namespace kx::ink::repar {
namespace {

using kx::ink::testing::RecordingConsumer;
using kx::ink::testing::RecordingView;

// An engine over a real page with recording outputs and view.
class EngineRig {
public:
    explicit EngineRig(const std::string& name, const std::string& params = {}, float upp = 4.0f)
        : folder(name)
    {
        if (!params.empty())
            folder.write(params);
        EXPECT_TRUE(page.createInk());
        medium.AttachDocument(&page);
        medium.SetUnits(1000.0f, upp);
        engine = std::make_unique<ReparFilterEngine>();
        engine->store = &medium;
        engine->view = &view;
        engine->outputs = {&out[0], &out[1], &out[2], &out[3]};
        engine->setUnits(1000.0f, upp);
    }

    void begin(const InkPoint& first, int32_t hint)
    {
        engine->setInputRate(hint);
        ASSERT_TRUE(engine->startStroke(medium.currentPen(), first));
    }
    void draw(const std::vector<InkPoint>& points, int32_t hint)
    {
        begin(points.front(), hint);
        for (size_t i = 1; i < points.size(); ++i)
            ASSERT_TRUE(engine->continueStroke(&points[i], 1));
        ASSERT_TRUE(engine->endStroke(&points.back()));
        ASSERT_TRUE(engine->finishStroke());
    }
    const InkStroke& stroke(int32_t i) const { return page.ink()->stroke(i); }

    FilteringFolder folder;
    InkPage page;
    EditMedium medium;
    RecordingView view;
    RecordingConsumer out[4];
    std::unique_ptr<ReparFilterEngine> engine;
};

std::vector<InkPoint> Line(int32_t count, int32_t step)
{
    std::vector<InkPoint> points;
    for (int32_t i = 0; i < count; ++i)
        points.push_back(InkPoint{100 + i * step, 200, 128});
    return points;
}

TEST(ReparFilterEngineTest, SinglePointIsStoredCompressedAndDrawnAsFirstPointOnly)
{
    EngineRig rig("single");
    rig.draw({{50, 60, 128}}, InputRate::Mouse);
    ASSERT_EQ(rig.page.ink()->strokeCount(), 1);
    EXPECT_EQ(rig.stroke(0).count, 1);
    EXPECT_EQ(rig.stroke(0).f, StrokeKind::Compressed);
    EXPECT_EQ(rig.out[3].firstCalls, 1);
    EXPECT_EQ(rig.out[3].points.size(), 1u);
    EXPECT_EQ(rig.out[3].points[0].x, 50 * 256);
}

TEST(ReparFilterEngineTest, SamplesPerInputPointFollowTheSource)
{
    const struct {
        int32_t hint;
        float density;
    } cases[] = {{InputRate::Mouse, 2.7f}, {InputRate::Pen, 0.675f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hint);
        // No view units: no minimum gap, the density alone places samples.
        EngineRig rig("density", {}, 0.0f);
        rig.draw(Line(101, 40), c.hint);
        EXPECT_FLOAT_EQ(rig.engine->density(), c.density);
        const double expected = 100 * c.density;
        EXPECT_NEAR(rig.engine->core().sampleCount(), expected, 2.0);
    }
}

TEST(ReparFilterEngineTest, MinimumGapTakesOverForSlowMovement)
{
    EngineRig rig("gap");
    rig.draw(Line(101, 3), InputRate::Mouse);
    // Two pixels of four units: samples 8 units apart, not 3 / 2.7.
    EXPECT_EQ(rig.engine->core().minimumGap(), 8 * 256);
    EXPECT_NEAR(rig.engine->core().sampleCount(), 300 / 8 + 1, 2);
}

TEST(ReparFilterEngineTest, OriginalStoresTheRawPointsWithoutSweeps)
{
    EngineRig rig("original", "<preset selected=\"1\"><online store=\"original\"/></preset>");
    std::vector<InkPoint> points = Line(20, 10);
    points.insert(points.begin() + 5, InkPoint{points[4].x + 1, points[4].y, 128});  // within a unit
    rig.draw(points, InputRate::Mouse);
    ASSERT_EQ(rig.page.ink()->strokeCount(), 1);
    EXPECT_EQ(rig.stroke(0).f, StrokeKind::Original);
    EXPECT_EQ(rig.stroke(0).count, 20);
    EXPECT_EQ(rig.stroke(0).points[19].x, points.back().x);
}

TEST(ReparFilterEngineTest, WithTrailOffOnlyCommittedSamplesShowUntilTheEnd)
{
    EngineRig rig("trail", "<preset selected=\"1\"><online trail=\"off\"/></preset>");
    const std::vector<InkPoint> points = Line(30, 40);
    rig.begin(points.front(), InputRate::Mouse);
    for (size_t i = 1; i < points.size(); ++i)
        ASSERT_TRUE(rig.engine->continueStroke(&points[i], 1));
    const int32_t samples = rig.engine->core().sampleCount();
    const int32_t holdBack = rig.engine->core().margins().holdBack;
    EXPECT_EQ(int32_t(rig.out[3].points.size()), samples - holdBack);
    ASSERT_TRUE(rig.engine->endStroke(&points.back()));
    EXPECT_EQ(int32_t(rig.out[3].points.size()), rig.engine->core().sampleCount());
    ASSERT_TRUE(rig.engine->finishStroke());
    EXPECT_EQ(rig.out[3].finalized, 1);
}

TEST(ReparFilterEngineTest, ApproximateTrailIsRolledBackAndRedrawn)
{
    EngineRig rig("approx");
    const std::vector<InkPoint> points = Line(30, 40);
    rig.begin(points.front(), InputRate::Mouse);
    for (size_t i = 1; i < points.size(); ++i)
        ASSERT_TRUE(rig.engine->continueStroke(&points[i], 1));
    // Committed samples and the provisional tail: every sample is on the canvas once.
    EXPECT_EQ(int32_t(rig.out[3].points.size()), rig.engine->core().sampleCount());
}

TEST(ReparFilterEngineTest, TrailModesShowTheirProvisionalTails)
{
    const struct {
        const char* trail;
        bool endsAtThePen;  // the tail reaches the last input point
    } cases[] = {{"approx", false}, {"full", true}, {"repar", false}, {"org", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.trail);
        EngineRig rig(std::string("trail-") + c.trail,
                      std::string("<preset selected=\"1\"><online trail=\"") + c.trail + "\"/></preset>");
        // The last point is short of a whole sample step beyond the others.
        std::vector<InkPoint> points = Line(30, 40);
        points.push_back(InkPoint{points.back().x + 10, points.back().y, 128});
        rig.begin(points.front(), InputRate::Mouse);
        for (size_t i = 1; i < points.size(); ++i)
            ASSERT_TRUE(rig.engine->continueStroke(&points[i], 1));
        const InkPoint& shown = rig.out[3].points.back();
        EXPECT_EQ(shown.x == points.back().x * 256, c.endsAtThePen) << shown.x;
        const size_t committed = size_t(rig.engine->core().sampleCount() - rig.engine->core().margins().holdBack);
        EXPECT_GT(rig.out[3].points.size(), committed);
        // Rolled back and redrawn, not piled up: the stroke stays short of twice its samples.
        EXPECT_LT(rig.out[3].points.size(), committed * 2);
    }
}

TEST(ReparFilterEngineTest, FilteredStrokeIsDrawnAsStored)
{
    EngineRig rig("filtered", "<preset selected=\"1\"><online store=\"filtered\"/></preset>");
    rig.draw(Line(20, 40), InputRate::Mouse);
    const InkStroke& stroke = rig.stroke(0);
    ASSERT_EQ(stroke.f, StrokeKind::Filtered);
    RecordingConsumer fresh;
    rig.engine->outputs[1] = &fresh;
    rig.engine->restoreStroke(stroke);
    ASSERT_EQ(int32_t(fresh.points.size()), stroke.count);
    for (int32_t i = 0; i < stroke.count; ++i)
        EXPECT_EQ(fresh.points[size_t(i)].x, stroke.points[i].x);
    EXPECT_EQ(fresh.finalized, 1);
}

TEST(ReparFilterEngineTest, HersheyGlyphIsStoredAsEveryThirdSampleAndTheLast)
{
    const std::vector<coralink::testing::HersheyGlyph> glyphs =
        coralink::testing::ReadHersheyFont(std::string(coralink::testing::kHersheyFontFolder) + "/cursive.jhf");
    ASSERT_FALSE(glyphs.empty());
    int checked = 0;
    for (const auto& glyph : glyphs) {
        for (const auto& run : glyph.strokes) {
            if (run.size() < 6 || checked >= 40)
                continue;
            ++checked;
            EngineRig rig("hershey");
            std::vector<InkPoint> points;
            for (const auto& p : run)
                points.push_back(InkPoint{1000 + p.x * 40, 1000 + p.y * 40, 128});
            rig.draw(points, InputRate::Mouse);
            const ReparCore& core = rig.engine->core();
            const size_t leading = size_t(core.margins().leading);
            const auto ink = [&](const CorePoint& c) {
                return geom::Point{((c.x + 127) >> 8) + points[0].x, ((c.y + 127) >> 8) + points[0].y};
            };
            std::vector<geom::Point> expected{{points[0].x, points[0].y}};
            const int32_t samples = core.sampleCount();
            for (int32_t i = 0; i + 1 < samples; i += 3)
                expected.push_back(ink(core.resampled()[leading + size_t(i) + 1]));
            const geom::Point last = ink(core.resampled()[leading + size_t(samples) - 1]);
            if (expected.back().x != last.x || expected.back().y != last.y)
                expected.push_back(last);
            ASSERT_EQ(rig.page.ink()->strokeCount(), 1);
            const InkStroke& stroke = rig.stroke(0);
            EXPECT_EQ(stroke.f, StrokeKind::Compressed);
            ASSERT_EQ(size_t(stroke.count), expected.size());
            for (size_t i = 0; i < expected.size(); ++i) {
                EXPECT_EQ(stroke.points[i].x, expected[i].x);
                EXPECT_EQ(stroke.points[i].y, expected[i].y);
            }
            // Drawing it again restores a curve through the up-sampled stored points.
            RecordingConsumer restored;
            rig.engine->outputs[3] = &restored;
            rig.engine->restoreStroke(stroke);
            EXPECT_EQ(int32_t(restored.points.size()), (stroke.count - 1) * 5 + 1);
            EXPECT_EQ(restored.finalized, 1);
        }
    }
    EXPECT_EQ(checked, 40);
}

TEST(ReparFilterEngineTest, RefreshRedrawsTheFinishedStrokeFromItsStoredForm)
{
    EngineRig rig("refresh", "<preset selected=\"1\"><online refresh=\"yes\"/></preset>");
    rig.draw(Line(30, 40), InputRate::Mouse);
    const InkStroke& stroke = rig.stroke(0);
    ASSERT_EQ(stroke.f, StrokeKind::Compressed);
    // The live samples gave way to the restored curve through the stored points.
    EXPECT_EQ(int32_t(rig.out[3].points.size()), (stroke.count - 1) * 5 + 1);
    EXPECT_EQ(rig.out[3].finalized, 1);
}

TEST(ReparFilterEngineTest, RefusesOutsideAStroke)
{
    EngineRig rig("refuse");
    const InkPoint point{1, 1, 1};
    EXPECT_TRUE(rig.engine->continueStroke(&point, 0));
    EXPECT_FALSE(rig.engine->continueStroke(&point, 1));
    EXPECT_FALSE(rig.engine->endStroke(&point));
    rig.engine->store = nullptr;
    EXPECT_FALSE(rig.engine->startStroke(InkPen{}, point));
}

TEST(ReparFilterEngineTest, HostileCoordinatesStayBounded)
{
    EngineRig rig("hostile");
    rig.draw({{INT32_MAX - 5, INT32_MIN + 5, 255}, {INT32_MIN + 5, INT32_MAX - 5, 0}, {0, 0, 128}},
             InputRate::Pen);
    EXPECT_EQ(rig.page.ink()->strokeCount(), 1);
}

}  // namespace
}  // namespace kx::ink::repar

#ifdef CORALINK_QBTOOL
namespace kx::ink::repar {
namespace {

// `qbtool ink-replay 40 glyph.txt`: a Hershey glyph drawn with the mouse is
// stored as one compressed stroke of every third sample and the last.
TEST(InkReplayToolTest, GlyphIsStoredAsEveryThirdSample)
{
    const std::vector<coralink::testing::HersheyGlyph> glyphs =
        coralink::testing::ReadHersheyFont(std::string(coralink::testing::kHersheyFontFolder) + "/scripts.jhf");
    ASSERT_GT(glyphs.size(), 40u);
    const auto& run = glyphs[40].strokes.front();
    ASSERT_GE(run.size(), 4u);
    const std::string path = coralink::testing::TestHome() + "/glyph.txt";
    {
        std::ofstream file(path);
        for (const auto& point : run)
            file << 2000 + point.x * 40 << " " << 2000 + point.y * 40 << " 128\n";
    }
    std::string output;
    ASSERT_EQ(coralink::testing::RunProgram({CORALINK_QBTOOL, "ink-replay", "40", path}, &output), 0);
    int kind = 0, stored = 0, samples = 0;
    ASSERT_EQ(std::sscanf(output.c_str(), "stroke f %d points %d:", &kind, &stored), 2) << output;
    const size_t at = output.find("samples ");
    ASSERT_NE(at, std::string::npos);
    samples = std::atoi(output.c_str() + at + 8);
    ASSERT_GT(samples, 3);
    EXPECT_EQ(kind, StrokeKind::Compressed);
    const int thirds = (samples - 2) / 3 + 1;             // samples 1, 4, 7, ...
    const int last = (samples - 2) % 3 == 0 ? 0 : 1;     // the last one when not among them
    EXPECT_EQ(stored, 1 + thirds + last);
    EXPECT_EQ(output.find("stroke f", at), std::string::npos);  // one stroke
    EXPECT_NE(output.find("drawn "), std::string::npos);
}

TEST(InkReplayToolTest, RefusesMalformedPoints)
{
    const std::string path = coralink::testing::TestHome() + "/bad-points.txt";
    std::ofstream(path) << "1 2\n";
    EXPECT_EQ(coralink::testing::RunProgram({CORALINK_QBTOOL, "ink-replay", "40", path}), 66);
    EXPECT_EQ(coralink::testing::RunProgram({CORALINK_QBTOOL, "ink-replay", "fast", path}), 64);
}

}  // namespace
}  // namespace kx::ink::repar
#endif
