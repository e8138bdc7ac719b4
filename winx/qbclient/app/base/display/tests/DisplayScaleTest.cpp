#include "qbclient/app/base/display/DisplayScale.h"

#include "qbclient/app/base/display/DisplayMetrics.h"
#include "qbclient/app/base/display/UIColor.h"

#include <gtest/gtest.h>

namespace {

// A screen of the given resolution for the length of a test.
class CScreen {
public:
    CScreen(int x, int y) : m_metrics(ScreenResolution{x, y}) { SetDisplayMetrics(&m_metrics); }
    ~CScreen() { SetDisplayMetrics(nullptr); }

private:
    CHeadlessDisplayMetrics m_metrics;
};

// Restores the program-wide scale.
class CScaleOverride {
public:
    explicit CScaleOverride(INT percent) : m_saved(DisplayScalePercent.load()) { DisplayScalePercent = percent; }
    ~CScaleOverride() { DisplayScalePercent = m_saved; }

private:
    INT m_saved;
};

TEST(DisplayScaleTest, ScreenScaleUsesTheLargerResolutionRoundedHalfDown)
{
    struct Case {
        int x, y;
        INT percent;
    } cases[] = {{96, 96, 100}, {120, 120, 125}, {144, 144, 150}, {96, 144, 150}, {144, 120, 150}, {97, 96, 101}};
    for (const auto& c : cases) {
        CScreen screen(c.x, c.y);
        EXPECT_EQ(GetScreenDpiPercent(), c.percent) << c.x << "x" << c.y;
    }
}

TEST(DisplayScaleTest, ScaledSizesRoundHalvesTowardMinusInfinity)
{
    struct Case {
        INT percent;
        INT base;
        INT scaled;
    } cases[] = {{100, 645, 645}, {125, 645, 806}, {125, -62, -78}, {150, 141, 211}, {150, -5, -8}, {125, 0, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(ScaleByPercent(c.base, c.percent), c.scaled) << c.base << " at " << c.percent;
        EXPECT_EQ(ScaleByPercent(static_cast<float>(c.base), c.percent), static_cast<float>(c.scaled));
    }
    // At 100 % a float keeps its exact value.
    EXPECT_EQ(ScaleByPercent(0.3f, 100), 0.3f);
}

TEST(DisplayScaleTest, CachedValueFollowsTheProgramScale)
{
    CDpiScaledValue value(141);
    CScaleOverride scale(150);
    EXPECT_EQ(value.Get(), 211);
    DisplayScalePercent = 100;
    EXPECT_EQ(value.Get(), 141);
    EXPECT_EQ(value.GetBase(), 141);
}

TEST(DisplayScaleTest, DefaultsFollowTheScreenOrTheProgramScale)
{
    CScreen screen(120, 120);
    CScaleOverride scale(150);
    const CDisplayDefaults defaults;
    EXPECT_EQ(defaults.accountBindPageWidth, 1250);
    EXPECT_EQ(defaults.accountBindPageHeight, 806);
    EXPECT_EQ(defaults.reminderScalePercent, 125);
    EXPECT_EQ(defaults.materialMultiSelectCardOffsets[2], -78.0f);   // -62 on the screen's 125 %
    EXPECT_EQ(defaults.notesMultiSelectCardOffsets[0], -90.0f);      // -60 at the program's 150 %
    EXPECT_EQ(defaults.alertFiftyScrollWidths, 50 * defaults.spinnerScrollBarWidth);
    EXPECT_EQ(defaults.noteViewWindowColor, RGB(255, 255, 255));
}

TEST(DisplayScaleTest, AtNinetySixDotsPerInchEveryDefaultIsItsBase)
{
    CScreen screen(96, 96);
    CScaleOverride scale(100);
    const CDisplayDefaults defaults;
    EXPECT_EQ(defaults.accountBindPageWidth, 1000);
    EXPECT_EQ(defaults.salesforceExportPageHeight, 320);
    EXPECT_EQ(defaults.notesMultiSelectCardOffsets[9], 163.0f);
    EXPECT_EQ(defaults.spinnerScrollBarWidth, 17);
    EXPECT_EQ(defaults.alertFrameWidth, 4);
    EXPECT_EQ(defaults.sharedWithHotLightColor, RGB(0, 102, 204));
}

TEST(DisplayScaleTest, ResolutionOverrideIsParsedStrictly)
{
    struct Case {
        const char* text;
        bool valid;
        int x, y;
    } cases[] = {{"120", true, 120, 120}, {"144x96", true, 144, 96}, {"", false, 0, 0},   {"12", false, 0, 0},
                 {"120x", false, 0, 0},   {"abc", false, 0, 0},       {"96 ", false, 0, 0}, {"2000", false, 0, 0}};
    for (const auto& c : cases) {
        ScreenResolution out{1, 1};
        EXPECT_EQ(CHeadlessDisplayMetrics::ParseResolution(c.text, out), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(out.x, c.x);
            EXPECT_EQ(out.y, c.y);
        }
    }
}

TEST(DisplayScaleTest, SystemColoursAreReadAtEachUse)
{
    class CDarkMetrics : public CHeadlessDisplayMetrics {
    public:
        COLORREF GetSysColor(int index) const override
        {
            return index == COLOR_WINDOW ? RGB(30, 30, 30) : CHeadlessDisplayMetrics::GetSysColor(index);
        }
    } dark;
    EXPECT_EQ(InputBackgroundColor().GetColor(), RGB(255, 255, 255));
    SetDisplayMetrics(&dark);
    EXPECT_EQ(InputBackgroundColor().GetColor(), RGB(30, 30, 30));
    EXPECT_EQ(BrandGreenColor().GetColor(), kBrandGreen);
    SetDisplayMetrics(nullptr);
    EXPECT_TRUE(InputFrameColor().IsSystemColor());
    EXPECT_EQ(InputFrameColor().GetSystemIndex(), COLOR_ACTIVEBORDER);
    EXPECT_EQ(kNotificationBarColors[2].strong.GetColor(), RGB(237, 187, 43));
}

}  // namespace
