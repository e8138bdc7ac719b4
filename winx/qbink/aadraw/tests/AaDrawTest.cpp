#include "qbink/aadraw/AaDraw.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using aadraw::MonoStrokeBuffer;
using aadraw::RoundPen;
using aadraw::SlantPen;
using kx::geom::Rect;

// A pen whose masks are recorded by the positions they were stamped at.
class StampRecorder final : public aadraw::MonoBrush {
public:
    StampRecorder() : MonoBrush(1, 0, 255) {}
    void GrowRect(Rect&) const override {}
    aadraw::MaskSet* GetMaskSet(uint8_t) override { return &m_set; }
    void RenderMask(uint8_t* bytes, int32_t, int32_t, int32_t, int32_t, uint8_t) const override { *bytes = 255; }

private:
    aadraw::MaskSet m_set{1, 1, {}};
};

std::vector<uint8_t> middleRow(aadraw::MonoBrush& pen, uint8_t pressure, int32_t sub)
{
    const int32_t size = pen.dabSize();
    std::vector<uint8_t> mask(size_t(size) * size);
    pen.RenderMask(mask.data(), size, size, sub, sub, pressure);
    return {mask.begin() + (size / 2) * size, mask.begin() + (size / 2 + 1) * size};
}

TEST(AaDrawTest, DabSizesFollowTheWidth)
{
    EXPECT_EQ(RoundPen(5, 0, 255).dabSize(), 9);
    EXPECT_EQ(RoundPen(1, 0, 255).dabSize(), 5);
    EXPECT_EQ(RoundPen(1e9f, 0, 255).dabSize(), aadraw::kMaxDabSize);
    EXPECT_EQ(SlantPen(4, 4, -4, 0, 255).dabSize(), 11);
}

TEST(AaDrawTest, RoundDabOfWidthFiveRampsAtItsEdge)
{
    RoundPen pen(5, 0, 255);
    const auto row = middleRow(pen, 255, 4);
    ASSERT_EQ(row.size(), 9u);
    EXPECT_EQ(row[4], 255);
    EXPECT_EQ(row[2], 192);
    EXPECT_EQ(row[6], 192);
    EXPECT_EQ(row[1], 64);
    EXPECT_EQ(row[7], 64);
    EXPECT_EQ(row[0], 0);
}

TEST(AaDrawTest, PressureZeroLeavesOnlyTheCentre)
{
    RoundPen pen(5, 0, 255);
    std::vector<uint8_t> mask(9);
    pen.RenderMask(mask.data(), 3, 3, 4, 4, 0);
    EXPECT_EQ(mask, (std::vector<uint8_t>{0, 0, 0, 0, 127, 0, 0, 0, 0}));
}

TEST(AaDrawTest, ZeroNibIsRoundOfItsThickness)
{
    SlantPen nib(4, 0, 0, 0, 255);
    RoundPen round(4, 0, 255);
    ASSERT_EQ(nib.dabSize(), round.dabSize());
    EXPECT_EQ(middleRow(nib, 255, 4), middleRow(round, 255, 4));
}

TEST(AaDrawTest, NibIsLongerAlongItsVector)
{
    SlantPen nib(2, 4, -4, 0, 255);
    const int32_t size = nib.dabSize();
    std::vector<uint8_t> mask(size_t(size) * size);
    nib.RenderMask(mask.data(), size, size, 4, 4, 255);
    const int32_t c = size / 2;
    auto at = [&](int32_t dx, int32_t dy) { return mask[size_t(c + dy) * size + (c + dx)]; };
    EXPECT_EQ(at(2, -2), 255);  // along (1, −1)
    EXPECT_EQ(at(2, 2), 0);     // across
}

TEST(AaDrawTest, SegmentStampsAtPixelCentres)
{
    struct Case {
        int32_t x0, x1;
        std::vector<int32_t> stamped;  // pixel columns
    };
    const std::vector<Case> cases = {
        {0, 0, {0}},            // zero length: one dab
        {0, 16, {0, 1, 2}},     // at x = 4, 12 and the end point 16
        {16, 0, {0, 1}},        // backwards: 12, 4 and the end point 0; the start is not stamped again
    };
    for (const auto& c : cases) {
        StampRecorder pen;
        MonoStrokeBuffer buffer(pen, {0, 0, 8, 1});
        buffer.lastX = c.x0;
        buffer.lastY = 0;
        EXPECT_TRUE(pen.DrawSegment(buffer, c.x1, 0, 255));
        std::vector<int32_t> stamped;
        for (int32_t x = 0; x < 8; ++x)
            if (buffer.coverageAt(x, 0))
                stamped.push_back(x);
        EXPECT_EQ(stamped, c.stamped) << c.x0 << " to " << c.x1;
    }
}

TEST(AaDrawTest, SegmentOutsideTheBufferIsRefused)
{
    RoundPen pen(1, 0, 255);
    MonoStrokeBuffer buffer(pen, {0, 0, 16, 16});
    buffer.lastX = 8 * 100;
    buffer.lastY = 8 * 100;
    EXPECT_FALSE(pen.DrawSegment(buffer, 8 * 120, 8 * 100, 255));
}

TEST(AaDrawTest, CompositingBlendsAndMarkersStayTranslucent)
{
    struct Case {
        uint8_t alpha;
        uint32_t expected;
    };
    // White under a full-coverage black pixel.
    for (const Case& c : {Case{255, 0x00000000u}, Case{127, 0xFF808080u}}) {
        RoundPen pen(1, 0x000000, c.alpha);
        MonoStrokeBuffer buffer(pen, {0, 0, 1, 1});
        buffer.coverage()[0] = 255;
        uint32_t pixel = 0xFFFFFFFFu;
        buffer.CompositeInto({1, 1, &pixel}, 0, 0, {0, 0, 1, 1});
        EXPECT_EQ(pixel, c.expected) << int(c.alpha);
    }
}

TEST(AaDrawTest, CompositeOverReadsTheSourceWhereUncovered)
{
    RoundPen pen(1, 0x0000FF, 255);
    MonoStrokeBuffer buffer(pen, {0, 0, 2, 1});
    buffer.coverage()[1] = 255;
    uint32_t source[2] = {0x111111, 0x222222};
    uint32_t destination[2] = {0, 0};
    buffer.CompositeOver({2, 1, source}, 0, 0, {2, 1, destination}, 0, 0);
    EXPECT_EQ(destination[0], 0x111111u);
    EXPECT_EQ(destination[1], 0x0000FFu);
}

TEST(AaDrawTest, ManagerClonesCoverageAndLastPoint)
{
    RoundPen pen(3, 0, 255);
    auto& manager = aadraw::StandardStrokeManager::instance();
    auto buffer = manager.Create(pen, {0, 0, 16, 16});
    ASSERT_TRUE(buffer);
    auto& mono = static_cast<MonoStrokeBuffer&>(*buffer);
    mono.lastX = mono.lastY = 68;
    pen.DrawSegment(mono, 68, 68, 255);
    auto copy = manager.Clone(*buffer);
    ASSERT_TRUE(copy);
    const auto& cloned = static_cast<MonoStrokeBuffer&>(*copy);
    EXPECT_EQ(cloned.coverageAt(8, 8), 255);
    EXPECT_EQ(cloned.lastX, 68);
    manager.Release(std::move(copy));
}

}  // namespace
