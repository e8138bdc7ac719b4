#include "platform/GdiRegion.h"

#include "platform/GdiDc.h"

#include <gtest/gtest.h>

namespace {

// Pixels of a region inside a 10 x 10 square, row by row, as '#' and '.'.
std::string Picture(HRGN region)
{
    std::string picture;
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 10; ++x)
            picture += PtInRegion(region, x, y) ? '#' : '.';
        picture += '\n';
    }
    return picture;
}

TEST(GdiRegionTest, CombineGivesTheSetOperationsAndTheirKinds)
{
    struct Case {
        int mode;
        int kind;
        int pixels;  // how many of the 10 x 10
    };
    // a = (0,0)-(6,6): 36 pixels; b = (4,4)-(10,10): 36 pixels; overlap 4.
    const Case cases[] = {
        {RGN_AND, SIMPLEREGION, 4},   {RGN_OR, COMPLEXREGION, 68},  {RGN_XOR, COMPLEXREGION, 64},
        {RGN_DIFF, COMPLEXREGION, 32}, {RGN_COPY, SIMPLEREGION, 36},
    };
    for (const Case& c : cases) {
        const HRGN a = CreateRectRgn(0, 0, 6, 6);
        const HRGN b = CreateRectRgn(4, 4, 10, 10);
        const HRGN result = CreateRectRgn(0, 0, 0, 0);
        EXPECT_EQ(CombineRgn(result, a, b, c.mode), c.kind) << c.mode;
        const std::string picture = Picture(result);
        EXPECT_EQ(std::count(picture.begin(), picture.end(), '#'), c.pixels) << c.mode << "\n" << picture;
        for (const HRGN r : {a, b, result})
            EXPECT_TRUE(DeleteObject(r));
    }
    // A freed handle is refused, not followed.
    const HRGN gone = CreateRectRgn(0, 0, 1, 1);
    DeleteObject(gone);
    EXPECT_FALSE(DeleteObject(gone));
    EXPECT_EQ(OffsetRgn(gone, 1, 1), ERROR);
}

TEST(GdiRegionTest, ARoundRectangleCutsItsCorners)
{
    const HRGN round = CreateRoundRectRgn(0, 0, 10, 10, 6, 6);
    // Corners of radius 3: only the pixel whose centre lies outside the
    // ellipse goes.
    EXPECT_EQ(Picture(round), ".########.\n"
                              "##########\n"
                              "##########\n"
                              "##########\n"
                              "##########\n"
                              "##########\n"
                              "##########\n"
                              "##########\n"
                              "##########\n"
                              ".########.\n");
    const HRGN rounder = CreateRoundRectRgn(0, 0, 10, 10, 10, 10);
    EXPECT_EQ(Picture(rounder).substr(0, 22), "...####...\n.########.\n");
    DeleteObject(rounder);
    RECT box{};
    EXPECT_EQ(GetRgnBox(round, &box), COMPLEXREGION);
    const RECT all{0, 0, 10, 10};
    EXPECT_TRUE(EqualRect(&box, &all));
    DeleteObject(round);
}

}  // namespace
