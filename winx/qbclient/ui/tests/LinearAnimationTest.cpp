#include "qbclient/ui/ColourText.h"
#include "qbclient/ui/LinearAnimation.h"

#include "platform/Clock.h"
#include "platform/String.h"

#include <gtest/gtest.h>

TEST(LinearAnimationTest, MovesLinearlyAndStopsOnItsEnd)
{
    // Ticks start just below the 32-bit wrap: the movement must not notice.
    winx::CManualClock clock(0xFFFFFFFFull - 100);
    winx::CClockOverride use(clock);

    LinearAnimation animation;
    animation.Init(10.0f, 0.0f, 400);
    EXPECT_EQ(animation.current, 10.0f);
    animation.Update();  // stopped: nothing happens
    EXPECT_EQ(animation.current, 10.0f);

    animation.Start(0.0f, 200.0f);
    EXPECT_EQ(animation.current, 10.0f);  // kept until the first update
    clock.Advance(200);
    animation.Update();
    EXPECT_FLOAT_EQ(animation.current, 100.0f);
    EXPECT_EQ(animation.state, LinearAnimation::kRunning);
    clock.Advance(100);
    animation.Update();
    EXPECT_FLOAT_EQ(animation.current, 150.0f);

    clock.Advance(500);
    animation.Update();
    EXPECT_EQ(animation.current, 200.0f);
    EXPECT_EQ(animation.state, LinearAnimation::kStopped);
    clock.Advance(100);
    animation.Update();
    EXPECT_EQ(animation.current, 200.0f);
    EXPECT_EQ(animation.elapsed, 800u);

    // Reversed: the middle at half the time, "from" at the end.
    animation.Start(0.0f, 200.0f);
    animation.reverse = true;
    clock.Advance(200);
    animation.Update();
    EXPECT_FLOAT_EQ(animation.current, 100.0f);
    clock.Advance(100);
    animation.Update();
    EXPECT_FLOAT_EQ(animation.current, 50.0f);
    clock.Advance(100);
    animation.Update();
    EXPECT_EQ(animation.current, 0.0f);
    EXPECT_EQ(animation.state, LinearAnimation::kStopped);
}

TEST(ColourTextTest, ReadsHashAndSixHexDigits)
{
    struct Case {
        const char16_t* text;
        COLORREF colour;
    };
    const Case cases[] = {
        {u"#FF0000", 0x0000FF},  {u"#00FF00", 0x00FF00}, {u"#0000ff", 0xFF0000}, {u"#4d4b47", 0x474B4D},
        {u"#FFF", 0},            {u"#FF00000", 0},        {u"FF00000", 0},        {u"", 0},
        {nullptr, 0},            {u"#G10000", 0x000000},  {u"#1G0000", 0x000001}, {u"#FF 0 0", 0x0000FF},
        {u"#FF00  ", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseColourText(c.text), c.colour) << (c.text ? CString(c.text).ToUtf8() : "null");
}
