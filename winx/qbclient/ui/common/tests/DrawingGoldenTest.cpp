// A lite-button-like scene (a nine-grid button image with a centred label)
// rendered at 100 % and 150 % and compared with reference renders of our
// own. CORALINK_UPDATE_GOLDENS=1 writes the references anew.
#include "qbclient/ui/common/DrawingUtilities.h"

#include "platform/Display.h"
#include "platform/GdiText.h"
#include "qbclient/ui/common/tests/DrawingFixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using coralink::testing::Dib;

// A 12 × 12 button picture: a darker 1-pixel frame with cut corners
// (transparent corner pixels) around a light, slightly transparent face.
void MakeButtonImage(CImage& image)
{
    ASSERT_TRUE(image.Create(12, 12, 32, CImage::createAlphaChannel));
    auto* bits = static_cast<DWORD*>(image.GetBits());
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 12; ++x) {
            const bool edge = x == 0 || y == 0 || x == 11 || y == 11;
            const bool corner = (x == 0 || x == 11) && (y == 0 || y == 11);
            bits[y * 12 + x] = corner ? 0u : edge ? 0xFF3C6E9Bu : 0xF0DCE8F4u - static_cast<DWORD>(y) * 0x00030303u;
        }
    }
}

void Render(Dib& target, int percent)
{
    const int scale = percent;
    const int width = 80 * scale / 100;
    const int height = 24 * scale / 100;
    const HBRUSH background = CreateSolidBrush(RGB(250, 250, 250));
    const RECT all{0, 0, target.width, target.height};
    FillRect(target.dc, &all, background);
    DeleteObject(background);
    CImage button;
    MakeButtonImage(button);
    ASSERT_TRUE(DrawImageNineGrid(target.dc, 4, 4, width, height, button, 3, 3, 3, 3));
    LOGFONTW font = winx::DefaultGuiFont();
    const HFONT handle = CreateFontIndirectW(&font);
    const HGDIOBJ previous = SelectObject(target.dc, handle);
    SetBkMode(target.dc, TRANSPARENT);
    SetTextColor(target.dc, RGB(20, 40, 60));
    RECT label{4, 4, 4 + width, 4 + height};
    DrawTextW(target.dc, u"&Save note", -1, &label, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    SelectObject(target.dc, previous);
    DeleteObject(handle);
}

std::string GoldenPath(int percent)
{
    return std::string(CORALINK_UI_GOLDENS) + "/ButtonLabel" + std::to_string(percent) + ".png";
}

void CheckAgainstGolden(int percent)
{
    winx::NullDisplay().SetResolution({96 * percent / 100, 96 * percent / 100});
    Dib target(8 + 80 * percent / 100, 8 + 24 * percent / 100);
    Render(target, percent);
    winx::NullDisplay().SetResolution({96, 96});
    const std::string path = GoldenPath(percent);
    const char* update = std::getenv("CORALINK_UPDATE_GOLDENS");
    if (update && std::string(update) == "1") {
        ASSERT_TRUE(winx::SurfaceOfBitmap(target.bitmap)->SavePng(path));
        GTEST_SKIP() << "wrote " << path;
    }
    std::ifstream file(path, std::ios::binary);
    ASSERT_TRUE(file) << path;
    const std::string bytes{std::istreambuf_iterator<char>(file), {}};
    const auto golden = Gdiplus::Bitmap::FromMemory(bytes.data(), bytes.size());
    ASSERT_TRUE(golden);
    ASSERT_EQ(static_cast<int>(golden->GetWidth()), target.width);
    ASSERT_EQ(static_cast<int>(golden->GetHeight()), target.height);
    // Within tolerance: no channel off by more than 24, and at most 1 % of
    // the pixels off at all (glyph rasterisation may move a little between
    // font versions; the geometry may not).
    int off = 0;
    for (int y = 0; y < target.height; ++y) {
        for (int x = 0; x < target.width; ++x) {
            Gdiplus::Color expected;
            golden->GetPixel(x, y, &expected);
            const DWORD actual = target.At(x, y);
            int worst = 0;
            for (int shift = 0; shift < 32; shift += 8)
                worst = std::max(worst, std::abs(static_cast<int>((actual >> shift) & 0xFF) -
                                                 static_cast<int>((expected.GetValue() >> shift) & 0xFF)));
            ASSERT_LE(worst, 24) << "at " << x << "," << y;
            off += worst > 0;
        }
    }
    EXPECT_LE(off * 100, target.width * target.height) << off << " pixels differ";
}

TEST(DrawingGoldenTest, NineGridButtonWithLabelAt100Percent)
{
    CheckAgainstGolden(100);
}

TEST(DrawingGoldenTest, NineGridButtonWithLabelAt150Percent)
{
    CheckAgainstGolden(150);
}

}  // namespace
