#include "qbink/geom/LassoRegion.h"
#include "qbink/geom/Numeric.h"
#include "qbink/geom/Transform.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using kx::geom::Point;
using kx::geom::Rect;

Point Mapped(const kx::geom::S_S_Transform& transform, Point point)
{
    transform.apply(point);
    return point;
}

TEST(TransformTest, MapsWithHalvesRoundingUp)
{
    const kx::geom::ScaleShiftTransform identity;
    EXPECT_EQ(Mapped(identity, {123, -77}).x, 123);
    EXPECT_EQ(Mapped(identity, {123, -77}).y, -77);
    EXPECT_DOUBLE_EQ(identity.scaleX(), 1.0);

    const kx::geom::ScaleShiftTransform half(0.5, 0.5, 0, 0);
    EXPECT_EQ(Mapped(half, {3, -3}).x, 2);
    EXPECT_EQ(Mapped(half, {3, -3}).y, -1);

    const kx::geom::ScaleShiftTransform scaleShift(2, 2, 10, 10);
    const kx::geom::ShiftScaleTransform shiftScale(2, 2, 10, 10);
    EXPECT_EQ(Mapped(scaleShift, {5, 5}).x, 20);
    EXPECT_EQ(Mapped(shiftScale, {5, 5}).x, 30);
}

TEST(TransformTest, RectanglesCoverTheOriginalAndSizesRoundUp)
{
    const kx::geom::ScaleShiftTransform half(0.5, 0.5, 0, 0);
    EXPECT_EQ(half.mapRect(Rect{0, 0, 3, 3}), (Rect{0, 0, 2, 2}));
    EXPECT_EQ(half.scaleUp(Point{3, 4}).x, 2);
    EXPECT_EQ(half.scaleUp(Point{3, 4}).y, 2);
    // Three fraction bits: 5 × 0.5 = 2.5 → 20/8.
    EXPECT_EQ(half.applyFine(Point{5, 0}, 3).x, 20);
}

TEST(TransformTest, AnInverseOfAZeroScaleIsRefused)
{
    kx::geom::ShiftScaleTransform target(3, 3, 7, 7);
    const kx::geom::ScaleShiftTransform zero(0, 1, 0, 0);
    EXPECT_FALSE(target.setInverseOf(zero));
    EXPECT_DOUBLE_EQ(target.scaleX(), 3);
    EXPECT_EQ(target.shiftX(), 7);

    const kx::geom::ScaleShiftTransform forward(2, 4, 10, -6);
    ASSERT_TRUE(target.setInverseOf(forward));
    Point p{5, 5};
    forward.apply(p);
    target.apply(p);
    EXPECT_EQ(p.x, 5);
    EXPECT_EQ(p.y, 5);
}

TEST(LassoRegionTest, SquaresEitherWayAndFigureEights)
{
    const std::vector<Point> clockwise = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    const std::vector<Point> counter(clockwise.rbegin(), clockwise.rend());
    for (const auto* square : {&clockwise, &counter}) {
        kx::geom::LassoRegion region;
        region.build(square->data(), int(square->size()), true);
        EXPECT_TRUE(region.contains(50, 50));
        EXPECT_FALSE(region.contains(150, 50));
        // Half-open ranges: the top edge's level is inside, the bottom's not.
        EXPECT_TRUE(region.contains(50, 0));
        EXPECT_FALSE(region.contains(50, 100));
    }
    const std::vector<Point> eight = {{0, 0}, {100, 100}, {100, 0}, {0, 100}};
    kx::geom::LassoRegion region;
    region.build(eight.data(), int(eight.size()), true);
    EXPECT_TRUE(region.contains(10, 50));
    EXPECT_TRUE(region.contains(90, 50));
    EXPECT_FALSE(region.contains(50, 10));

    kx::geom::LassoRegion tooShort;
    tooShort.build(eight.data(), 1, true);
    EXPECT_FALSE(tooShort.contains(0, 0));
}

TEST(NumericTest, HelpersTable)
{
    EXPECT_FALSE(kx::geom::rectsOverlap(Rect{0, 0, 10, 10}, Rect{10, 0, 20, 10}));  // touching
    EXPECT_TRUE(kx::geom::rectsOverlap(Rect{0, 0, 10, 10}, Rect{9, 9, 20, 20}));
    EXPECT_FALSE(kx::geom::rectsOverlap(Rect{0, 0, 0, 10}, Rect{-5, -5, 20, 20}));  // empty
    EXPECT_EQ(kx::geom::contrastColour(0xFFFFFF, 0x808080, 0xFFFF30), 0x808080u);
    EXPECT_EQ(kx::geom::contrastColour(0x000000, 0x010000, 0x000100), 0x000100u);  // tie: the second

    struct Case { int32_t in; int32_t out; };
    for (const Case c : {Case{16, 256}, Case{17, 264}, Case{0, 1}, Case{1, 64}, Case{0x40000000, 1}, Case{-4, 1}})
        EXPECT_EQ(kx::geom::sqrt64(c.in), c.out) << c.in;

    EXPECT_EQ(kx::geom::mul12(3 << 12, 5), 15);
    EXPECT_EQ(kx::geom::mul12(0x7FFFF000, 2), 0xFFFFE);  // no 32-bit overflow on the way
    EXPECT_EQ(kx::geom::div12(3, 2), 6144);
    EXPECT_EQ(kx::geom::mulDiv(5, 3, 2), 8);    // 7.5 rounds up
    EXPECT_EQ(kx::geom::mulDiv(-5, 3, 2), -8);  // away from zero
    EXPECT_EQ(kx::geom::mulDiv(1, 1, 0), -1);
}

}  // namespace
