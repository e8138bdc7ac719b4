#include "qbclient/ui/common/GifAnimation.h"

#include "qbclient/ui/common/tests/DrawingFixtures.h"
#include "testing/TestWindow.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using coralink::testing::Dib;

// A 4 × 2 GIF, global colours black, red, green, blue (background blue):
// 1. disposal 2, delay 0: red 2 × 2 at (0, 0);
// 2. disposal 3, delay 7, transparent index 0: at (2, 0) 2 × 2 of
//    [transparent, green / green, transparent];
// 3. disposal 0, delay 10, transparent index 0: at (1, 0) [red, transparent].
const std::vector<BYTE> kSpinner = {
    0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x04, 0x00, 0x02, 0x00, 0x81, 0x03, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x00,
    0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0xFF, 0x21, 0xF9, 0x04, 0x08, 0x00, 0x00, 0x00, 0x00, 0x2C, 0x00, 0x00,
    0x00, 0x00, 0x02, 0x00, 0x02, 0x00, 0x00, 0x02, 0x03, 0x4C, 0x98, 0x14, 0x00, 0x21, 0xF9, 0x04, 0x0D, 0x07,
    0x00, 0x00, 0x00, 0x2C, 0x02, 0x00, 0x00, 0x00, 0x02, 0x00, 0x02, 0x00, 0x00, 0x02, 0x03, 0x84, 0x28, 0x14,
    0x00, 0x21, 0xF9, 0x04, 0x01, 0x0A, 0x00, 0x00, 0x00, 0x2C, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01, 0x00,
    0x00, 0x02, 0x02, 0x0C, 0x0A, 0x00, 0x3B,
};

constexpr DWORD R = 0x00FF0000;
constexpr DWORD G = 0x0000FF00;
constexpr DWORD B = 0x000000FF;

std::vector<DWORD> Colours(Dib& dib, int x, int y)
{
    std::vector<DWORD> out;
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 4; ++column)
            out.push_back(dib.At(x + column, y + row) & 0x00FFFFFF);
    return out;
}

TEST(GifAnimationTest, FramesLeaveTheExpectedPixelsAfterEachDisposal)
{
    CGIF gif;
    ASSERT_TRUE(gif.LoadData(kSpinner.data(), kSpinner.size()));
    EXPECT_EQ(gif.GetFrameCount(), 3u);
    EXPECT_TRUE(gif.HasMultipleFrames());
    EXPECT_EQ(gif.GetSize().cx, 4);
    EXPECT_EQ(gif.GetBackgroundColor(), RGB(0, 0, 255));

    Dib target(6, 3, 0x00FFFFFF);
    const std::vector<std::vector<DWORD>> expected = {
        {R, R, B, B, R, R, B, B},  // frame 1 over the background
        {B, B, B, G, B, B, G, B},  // frame 1's area back to the background; green with holes
        {B, R, B, B, B, B, B, B},  // frame 2's area restored; red, the hole shows blue
        {R, R, B, B, R, R, B, B},  // round again
    };
    for (size_t step = 0; step < expected.size(); ++step) {
        ASSERT_TRUE(gif.Draw(target.dc, 1, 1)) << step;
        EXPECT_EQ(Colours(target, 1, 1), expected[step]) << "after frame " << step + 1;
    }
    EXPECT_EQ(target.At(0, 0), 0x00FFFFFFu);  // nothing outside the GIF's place
}

class StopAtEnd : public IGIFCallback {
public:
    bool OnGIFLoopEnd(CGIF*) override
    {
        ++calls;
        return false;
    }
    int calls = 0;
};

TEST(GifAnimationTest, ALoopEndAnsweredFalseShowsNoFurtherFrame)
{
    CGIF gif;
    ASSERT_TRUE(gif.LoadData(kSpinner.data(), kSpinner.size()));
    StopAtEnd callback;
    gif.SetCallback(&callback);
    Dib target(4, 2);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(gif.Draw(target.dc, 0, 0));
    EXPECT_FALSE(gif.Draw(target.dc, 0, 0));
    EXPECT_EQ(callback.calls, 1);
    EXPECT_EQ(Colours(target, 0, 0), (std::vector<DWORD>{B, R, B, B, B, B, B, B}));
}

TEST(GifAnimationTest, BadDataIsRefused)
{
    CGIF gif;
    const std::vector<BYTE> twelve(kSpinner.begin(), kSpinner.begin() + 12);
    EXPECT_FALSE(gif.LoadData(twelve.data(), twelve.size()));
    std::vector<BYTE> signature = kSpinner;
    signature[4] = '8';
    signature[5] = 'b';
    EXPECT_FALSE(gif.LoadData(signature.data(), signature.size()));
    const std::vector<BYTE> truncated(kSpinner.begin(), kSpinner.end() - 10);
    EXPECT_FALSE(gif.LoadData(truncated.data(), truncated.size()));
    std::vector<BYTE> stray = kSpinner;
    stray.back() = 0x99;  // an unknown block
    EXPECT_FALSE(gif.LoadData(stray.data(), stray.size()));
    std::vector<BYTE> huge = kSpinner;
    huge[6] = 0xFF;
    huge[7] = 0xFF;  // 65535 pixels wide
    EXPECT_FALSE(gif.LoadData(huge.data(), huge.size()));
    EXPECT_EQ(gif.GetFrameCount(), 0u);
}

TEST(GifAnimationTest, FrameWaitsCountTensOfMilliseconds)
{
    EXPECT_EQ(CGIF::FrameWaitMilliseconds(0), 100u);
    EXPECT_EQ(CGIF::FrameWaitMilliseconds(7), 70u);
    EXPECT_EQ(CGIF::FrameWaitMilliseconds(10), 100u);
}

TEST(GifAnimationTest, SingleFramesDrawAtOnceAndAnimationsStopCleanly)
{
    coralink::testing::CTestWindow window;
    const HWND handle = window.Create(WS_OVERLAPPED | WS_VISIBLE, 0, 0, 40, 30);
    ASSERT_NE(handle, nullptr);
    // The first frame alone (header, global table, frame 1, trailer).
    std::vector<BYTE> single(kSpinner.begin(), kSpinner.begin() + 49);
    single.push_back(0x3B);
    CGIF still;
    ASSERT_TRUE(still.LoadData(single.data(), single.size()));
    EXPECT_FALSE(still.HasMultipleFrames());
    ASSERT_TRUE(still.Start(handle, 5, 6));
    EXPECT_EQ(winx::WindowPixel(handle, 5, 6) & 0x00FFFFFF, R);
    EXPECT_EQ(winx::WindowPixel(handle, 7, 6) & 0x00FFFFFF, B);

    CGIF moving;
    ASSERT_TRUE(moving.LoadData(kSpinner.data(), kSpinner.size()));
    ASSERT_TRUE(moving.Start(handle, 10, 10));
    EXPECT_TRUE(moving.Stop());
    EXPECT_TRUE(moving.LoadData(kSpinner.data(), kSpinner.size()));  // reloads after a stop
    ASSERT_TRUE(moving.Start(handle, 10, 10));
    moving.Unload();  // stops the thread first
    EXPECT_FALSE(moving.HasMultipleFrames());
}

}  // namespace
