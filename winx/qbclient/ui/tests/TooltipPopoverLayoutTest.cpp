// The tooltip popover's wrap width follows the display scale; its margins
// stay 9 pixels at any scale.

#include "qbclient/ui/TooltipPopoverLayout.h"

#include <gtest/gtest.h>

namespace {

class TooltipPopoverLayoutTest : public ::testing::Test {
protected:
    void TearDown() override { DisplayScalePercent = m_saved; }
    INT m_saved = DisplayScalePercent.load();
};

TEST_F(TooltipPopoverLayoutTest, WrapWidthScalesAndMarginsDoNot)
{
    CTooltipPopoverLayout layout;
    const struct {
        INT percent;
        INT wrap;
    } cases[] = {{100, 300}, {150, 450}, {125, 375}, {100, 300}};
    for (const auto& c : cases) {
        DisplayScalePercent = c.percent;
        EXPECT_EQ(layout.GetWrapWidth(), c.wrap) << c.percent;
        const SIZE ideal = layout.GetIdealSize(RECT{0, 0, 120, 30});
        EXPECT_EQ(ideal.cx, 138);
        EXPECT_EQ(ideal.cy, 48);
        const RECT text = layout.GetTextRect(RECT{5, 6, 205, 106});
        EXPECT_EQ(text.left, 14);
        EXPECT_EQ(text.top, 15);
        EXPECT_EQ(text.right, 196);
        EXPECT_EQ(text.bottom, 97);
    }
}

}  // namespace
