#include "platform/GdiText.h"

#include "platform/Display.h"
#include "platform/GdiBitmap.h"
#include "testing/InChildProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

class GdiTextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        BITMAPINFO info{};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), kWidth, -kHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        pixels = static_cast<DWORD*>(bits);
        dc = CreateCompatibleDC(nullptr);
        previous = SelectObject(dc, bitmap);
        SetBkMode(dc, TRANSPARENT);
    }
    void TearDown() override
    {
        SelectObject(dc, previous);
        DeleteDC(dc);
        DeleteObject(bitmap);
        winx::NullDisplay().SetResolution({96, 96});
    }

    // The DT_CALCRECT width of a text.
    LONG CalcWidth(const char16_t* text, UINT format)
    {
        RECT rect{0, 0, 1000, 0};
        DrawTextW(dc, text, -1, &rect, format | DT_CALCRECT | DT_SINGLELINE);
        return rect.right;
    }
    LONG Extent(const char16_t* text)
    {
        SIZE size{};
        GetTextExtentPoint32W(dc, text, static_cast<int>(std::char_traits<char16_t>::length(text)), &size);
        return size.cx;
    }

    static constexpr int kWidth = 200;
    static constexpr int kHeight = 40;
    HBITMAP bitmap = nullptr;
    DWORD* pixels = nullptr;
    HDC dc = nullptr;
    HGDIOBJ previous = nullptr;
};

TEST_F(GdiTextTest, CalculatedRectanglesFollowThePrefixRules)
{
    RECT rect{10, 5, 1000, 5};
    const int height = DrawTextW(dc, u"Hello", -1, &rect, DT_SINGLELINE | DT_CALCRECT);
    TEXTMETRICW metrics{};
    ASSERT_TRUE(GetTextMetricsW(dc, &metrics));
    EXPECT_EQ(rect.left, 10);
    EXPECT_EQ(rect.top, 5);
    EXPECT_EQ(rect.right, 10 + Extent(u"Hello"));
    EXPECT_EQ(rect.bottom, 5 + height);
    EXPECT_NEAR(height, metrics.tmHeight, 1);

    EXPECT_EQ(CalcWidth(u"a&&b", 0), Extent(u"a&b"));   // "&&" is one "&"
    EXPECT_EQ(CalcWidth(u"&File", 0), Extent(u"File"));  // the mnemonic mark takes no room
    EXPECT_EQ(CalcWidth(u"&File", DT_NOPREFIX), Extent(u"&File"));

    // Lines: two lines are twice as high as one; word breaks wrap a long text.
    RECT two{0, 0, 1000, 0};
    EXPECT_EQ(DrawTextW(dc, u"one\ntwo", -1, &two, DT_CALCRECT), 2 * height);
    RECT wrapped{0, 0, Extent(u"word word") - 1, 0};
    EXPECT_GT(DrawTextW(dc, u"word word word", -1, &wrapped, DT_CALCRECT | DT_WORDBREAK), height);
}

TEST_F(GdiTextTest, EllipsesKeepTheTextTheirStyleKeeps)
{
    struct Case {
        UINT style;
        const char16_t* text;
        const char16_t* kept;  // what must survive at the start or end
        bool atEnd;
    };
    const Case cases[] = {
        {DT_END_ELLIPSIS, u"The quick brown fox jumps", u"The qu", false},
        {DT_WORD_ELLIPSIS, u"The quick brown fox jumps", u"The quick", false},
        {DT_PATH_ELLIPSIS, u"C:\\Users\\someone\\Documents\\notes.txt", u"\\notes.txt", true},
    };
    for (const Case& c : cases) {
        std::u16string text(c.text);
        const LONG width = Extent(c.atEnd ? u"C:\\Us\\notes.txt" : u"The quick br");
        RECT rect{0, 0, width, 20};
        ASSERT_GT(DrawTextW(dc, text.data(), -1, &rect, DT_SINGLELINE | c.style | DT_MODIFYSTRING), 0);
        const std::u16string shown(text.c_str());
        EXPECT_NE(shown, c.text);
        EXPECT_NE(shown.find(u'\u2026'), std::u16string::npos) << c.style;
        if (c.atEnd) {
            EXPECT_EQ(shown.substr(shown.size() - std::char_traits<char16_t>::length(c.kept)), c.kept);
        } else {
            EXPECT_EQ(shown.rfind(c.kept, 0), 0u) << c.style;
        }
        if (c.style == DT_WORD_ELLIPSIS) {
            EXPECT_EQ(shown, u"The quick\u2026");
        }
        EXPECT_LE(Extent(shown.c_str()), width);
    }
}

TEST_F(GdiTextTest, BlackTextLeavesBitmapPixelsTransparentAndColouredTextKeepsAlphaZero)
{
    RECT rect{0, 0, kWidth, kHeight};
    SetTextColor(dc, RGB(0, 0, 0));
    DrawTextW(dc, u"Black", -1, &rect, DT_SINGLELINE);
    for (int i = 0; i < kWidth * kHeight; ++i)
        ASSERT_EQ(pixels[i], 0u);
    SetTextColor(dc, RGB(255, 255, 255));
    DrawTextW(dc, u"White", -1, &rect, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    int inked = 0;
    for (int i = 0; i < kWidth * kHeight; ++i) {
        ASSERT_EQ(pixels[i] >> 24, 0u);
        inked += (pixels[i] & 0xFF) != 0;
    }
    EXPECT_GT(inked, 20);
    // Nothing is drawn outside the rectangle.
    RECT clipped{0, 0, 5, 5};
    std::fill(pixels, pixels + kWidth * kHeight, 0u);
    DrawTextW(dc, u"Clipped text", -1, &clipped, DT_SINGLELINE);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (x >= 5 || y >= 5) {
                ASSERT_EQ(pixels[y * kWidth + x], 0u) << x << "," << y;
            }
}

TEST_F(GdiTextTest, NinePointFontScalesWithTheResolution)
{
    const auto height = [this](int dpi) {
        winx::NullDisplay().SetResolution({dpi, dpi});
        EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), dpi);
        const int pixels = -(9 * GetDeviceCaps(dc, LOGPIXELSY) + 36) / 72;
        const HFONT font = CreateFontW(pixels, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"Tahoma");
        const HGDIOBJ old = SelectObject(dc, font);
        TEXTMETRICW metrics{};
        EXPECT_TRUE(GetTextMetricsW(dc, &metrics));
        SelectObject(dc, old);
        DeleteObject(font);
        return metrics.tmHeight;
    };
    const LONG at96 = height(96);
    const LONG at144 = height(144);
    EXPECT_GT(at96, 8);
    EXPECT_NEAR(at144, at96 * 1.5, 1.0);
}

TEST_F(GdiTextTest, NonClientFontsAreTheDefaultFaceAtNinePoints)
{
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0));
    EXPECT_EQ(metrics.lfStatusFont.lfHeight, -12);
    EXPECT_EQ(std::u16string(metrics.lfStatusFont.lfFaceName), u"Tahoma");
    NONCLIENTMETRICSW tooSmall{};
    tooSmall.cbSize = 100;
    EXPECT_FALSE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, 100, &tooSmall, 0));
}

TEST(GdiTextDpiTest, DefaultFontFollowsCoralinkDpi)
{
    // The null display reads CORALINK_DPI when it is made: in a fresh process.
    setenv("CORALINK_DPI", "144", 1);
    coralink::testing::ExpectInChildProcess([] {
        EXPECT_EQ(GetDeviceCaps(nullptr, LOGPIXELSY), 144);
        const LOGFONTW font = winx::DefaultGuiFont();
        EXPECT_EQ(font.lfHeight, -18);  // 9 points at 144 dpi
        TEXTMETRICW at144{};
        const HDC dc = CreateCompatibleDC(nullptr);
        ASSERT_TRUE(GetTextMetricsW(dc, &at144));  // the default GUI font
        LOGFONTW at96Font = font;
        at96Font.lfHeight = -12;
        const HFONT handle = CreateFontIndirectW(&at96Font);
        const HGDIOBJ previous = SelectObject(dc, handle);
        TEXTMETRICW at96{};
        ASSERT_TRUE(GetTextMetricsW(dc, &at96));
        SelectObject(dc, previous);
        DeleteObject(handle);
        DeleteDC(dc);
        EXPECT_NEAR(at144.tmHeight, at96.tmHeight * 1.5, 1.0);
    });
    unsetenv("CORALINK_DPI");
}

}  // namespace
