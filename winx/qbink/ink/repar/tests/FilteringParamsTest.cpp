#include "qbink/ink/edit/EditMedium.h"
#include "qbink/ink/repar/FilteringEnvironment.h"
#include "qbink/ink/repar/FilteringParams.h"
#include "qbink/ink/repar/ReparFilterEngine.h"
#include "qbink/ink/tests/InkRecorders.h"
#include "qbink/ink/repar/tests/FilteringFolder.h"

#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <fstream>
#include <sys/stat.h>

namespace kx::ink::repar {
namespace {

FilteringParams Parse(const std::string& text, std::string* message = nullptr)
{
    FilterOptionsParser parser;
    const bool parsed = parser.parseText(text);
    if (message)
        *message = parser.message();
    EXPECT_TRUE(parsed || message) << text;
    return parser.result();
}

TEST(FilteringParamsTest, SelectedPresetReplacesTheDefaults)
{
    const FilteringParams params = Parse(
        "<preset name=\"Tablet\" selected=\"Yes\"><online store=\"original\" display=\"chase\" trail=\"full\" "
        "refresh=\"true\"/><reparfilter dparam=\"1.5\" extrepar=\"-2\" pipeline=\"fast\"/>"
        "<restore><original mode=\"restore\"/><unknown/></restore><rarefy degree=\"4\"/></preset>");
    EXPECT_EQ(params.presetName, "Tablet");
    EXPECT_EQ(params.storedKind, 1);
    EXPECT_EQ(params.display, Method::Chase);
    EXPECT_EQ(params.trail, Trail::Full);
    EXPECT_TRUE(params.refresh);
    EXPECT_FLOAT_EQ(params.density, 1.5f);
    EXPECT_EQ(params.protectedEnds, 2);
    EXPECT_EQ(params.pipeline, 1);
    EXPECT_EQ(params.restoreMethod[0], Method::Restore);
    EXPECT_EQ(params.degree, 4);
}

TEST(FilteringParamsTest, UnselectedPresetLeavesTheDefaults)
{
    const FilteringParams params = Parse("<preset name=\"Other\"><online store=\"original\"/></preset>");
    EXPECT_EQ(params.presetName, "Desktop");
    EXPECT_EQ(params.storedKind, 3);
}

TEST(FilteringParamsTest, ErrorValuesAndForbiddenAttributes)
{
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"<preset selected=\"1\"><reparfilter dparam=\"10\"/></preset>",
         "'10' is not an allowed value for the 'dparam' attribute"},
        {"<preset><reparfilter extrepar=\"2\"/></preset>", "'2' is not an allowed value for the 'extrepar' attribute"},
        {"<preset><online display=\"restore\"/></preset>", "'restore' is not an allowed value for the 'display' attribute"},
        {"<preset><online colour=\"red\"/></preset>", "'colour' attribute is not allowed in this context"},
        {"<preset><rstparams><row fw=\"64\"/></rstparams></preset>", "'64' is not an allowed value for the 'fw' attribute"},
        {"<preset><rstparams><row dparam=\"65\"/></rstparams></preset>",
         "'65' is not an allowed value for the 'dparam' attribute"},
        {"<preset><rstparams><row niter=\"17\"/></rstparams></preset>",
         "'17' is not an allowed value for the 'niter' attribute"},
        {"<online/>", ""},
        {"<preset><preset/></preset>", ""},
        {"<preset><row/></preset>", ""},
        {"<preset><restore></preset>", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        FilterOptionsParser parser;
        EXPECT_FALSE(parser.parseText(c.text));
        EXPECT_EQ(parser.message(), c.message);
    }
}

TEST(FilteringParamsTest, RestorationTableLookup)
{
    const FilteringParams defaults;
    EXPECT_EQ(defaults.restoration.lookup(1.0f, 0.0f), (RestorationRow{1.0f, 0.0f, 5, 4, 5}));
    EXPECT_EQ(defaults.restoration.lookup(3.0f, 7.0f), (RestorationRow{2.0f, 0.0f, 5, 5, 9}));
    EXPECT_EQ(defaults.restoration.lookup(-1.0f, 0.0f), (RestorationRow{0.0f, 0.0f, 5, 4, 5}));
    const FilteringParams empty = Parse("<preset selected=\"true\"><rstparams></rstparams></preset>");
    EXPECT_EQ(empty.restoration.lookup(1.0f, 1.0f), (RestorationRow{0, 0, 1, 0, 3}));
}

TEST(FilteringParamsTest, EngineReportsAParseFailureAndStaysUnconfigured)
{
    FilteringFolder folder("failure");
    folder.write("<preset selected=\"1\"><reparfilter dparam=\"10\"/></preset>");
    ReparFilterEngine engine;
    EXPECT_FALSE(engine.isConfigured());
    ASSERT_EQ(folder.messages.size(), 1u);
    EXPECT_EQ(folder.messages[0],
              "Error: Failed loading filtering parameters.\r\n'10' is not an allowed value for the 'dparam' attribute");
}

TEST(FilteringParamsTest, MissingFileGivesDefaultsAndNoMessage)
{
    FilteringFolder folder("missing");
    ReparFilterEngine engine;
    EXPECT_TRUE(engine.isConfigured());
    EXPECT_EQ(engine.params().presetName, "Desktop");
    EXPECT_TRUE(folder.messages.empty());
}

TEST(FilteringParamsTest, FileChangedMidStrokeIsReadAtTheNextStart)
{
    FilteringFolder folder("midstroke");
    folder.write("<preset selected=\"1\"><online store=\"original\"/></preset>");
    winx::CManualClock clock;
    winx::CClockOverride useClock(clock);
    ReparFilterEngine engine;
    ASSERT_EQ(engine.params().storedKind, 1);
    InkPage page;
    ASSERT_TRUE(page.createInk());
    EditMedium medium;
    medium.AttachDocument(&page);
    testing::RecordingView view;
    testing::RecordingConsumer canvas;
    engine.store = &medium;
    engine.view = &view;
    engine.outputs = {&canvas, &canvas, &canvas, &canvas};
    ASSERT_TRUE(engine.startStroke(medium.currentPen(), {0, 0, 128}));
    // A bad file written while the pen is down: the stroke goes on as it began.
    folder.write("<preset selected=\"1\"><reparfilter dparam=\"0\"/><online store=\"compr\"/></preset>");
    clock.Advance(10);
    const InkPoint next{50, 0, 128};
    ASSERT_TRUE(engine.continueStroke(&next, 1));
    ASSERT_TRUE(engine.endStroke(&next));
    ASSERT_TRUE(engine.finishStroke());
    EXPECT_TRUE(folder.messages.empty());
    EXPECT_EQ(page.ink()->stroke(0).f, StrokeKind::Original);
    clock.Advance(10);
    ASSERT_TRUE(engine.startStroke(medium.currentPen(), {0, 100, 128}));
    EXPECT_FALSE(engine.isConfigured());
    EXPECT_TRUE(folder.messages.empty());  // held until the stroke finishes
    ASSERT_TRUE(engine.endStroke(nullptr));
    ASSERT_TRUE(engine.finishStroke());
    ASSERT_EQ(folder.messages.size(), 1u);
    EXPECT_EQ(folder.messages[0],
              "Error: Failed loading filtering parameters.\r\n'0' is not an allowed value for the 'dparam' attribute");
    EXPECT_EQ(page.ink()->stroke(1).f, StrokeKind::Original);
}

TEST(FilteringParamsTest, LogIsPrivateAndNeverFollowsALink)
{
    FilteringFolder folder("log");
    const std::string target = folder.path + "/elsewhere.txt";
    std::ofstream(target) << "keep";
    std::filesystem::create_symlink(target, folder.path + "/FilteringLog.txt");
    folder.write("<preset selected=\"1\"><logging loglevel=\"1\"/></preset>");
    {
        ReparFilterEngine engine;
        EXPECT_TRUE(engine.isConfigured());
    }
    std::ifstream kept(target);
    std::string text;
    std::getline(kept, text);
    EXPECT_EQ(text, "keep");

    std::filesystem::remove(folder.path + "/FilteringLog.txt");
    setFilteringFolder(CString(folder.path));
    {
        ReparFilterEngine engine;
    }
    struct stat info {};
    ASSERT_EQ(::stat((folder.path + "/FilteringLog.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    std::ifstream log(folder.path + "/FilteringLog.txt");
    std::string first;
    std::getline(log, first);
    EXPECT_NE(first.find("Started logging to file."), std::string::npos);
}

TEST(FilteringParamsTest, OnlyTheFirst8191BytesOfARegularFileAreRead)
{
    FilteringFolder folder("long");
    // The preset closes after the cut: the structure is incomplete but the
    // parse of what was read succeeds and selects nothing.
    std::string text = "<preset selected=\"1\"><online store=\"original\"/>";
    text += std::string(9000 - text.size(), ' ');
    text += "</preset>";
    folder.write(text);
    ReparFilterEngine engine;
    EXPECT_TRUE(engine.isConfigured());
    EXPECT_EQ(engine.params().storedKind, 1);
}

// Exports draw on their own threads while the window draws: the shared
// record, watch, log and counters take turns.
TEST(FilteringParamsTest, EnginesOnSeveralThreadsShareTheTuning)
{
    FilteringFolder folder("threads");
    folder.write("<preset selected=\"1\"><logging loglevel=\"1\"/></preset>");
    std::atomic<int> strokes{0};
    const auto draw = [&strokes] {
        InkPage page;
        ASSERT_TRUE(page.createInk());
        EditMedium medium;
        medium.AttachDocument(&page);
        testing::RecordingView view;
        testing::RecordingConsumer canvas;
        for (int round = 0; round < 40; ++round) {
            ReparFilterEngine engine;
            engine.store = &medium;
            engine.view = &view;
            engine.outputs = {&canvas, &canvas, &canvas, &canvas};
            engine.setUnits(384.0f, 4.0f);
            engine.setInputRate(40);
            ASSERT_TRUE(engine.startStroke(medium.currentPen(), {0, 100 * round, 128}));
            for (int i = 1; i < 30; ++i) {
                const InkPoint point{i * 20, 100 * round + (i % 5) * 7, 128};
                ASSERT_TRUE(engine.continueStroke(&point, 1));
            }
            ASSERT_TRUE(engine.endStroke(nullptr));
            ASSERT_TRUE(engine.finishStroke());
            engine.restoreStroke(*page.ink()->lastStroke());
            ++strokes;
        }
    };
    std::thread first(draw);
    std::thread second(draw);
    for (int i = 0; i < 20; ++i) {
        folder.write(i % 2 ? "<preset selected=\"1\"><logging loglevel=\"1\"/></preset>"
                           : "<preset selected=\"1\"><online trail=\"full\"/></preset>   ");
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
    first.join();
    second.join();
    EXPECT_EQ(strokes.load(), 80);
    EXPECT_TRUE(folder.messages.empty());
}

}  // namespace
}  // namespace kx::ink::repar
