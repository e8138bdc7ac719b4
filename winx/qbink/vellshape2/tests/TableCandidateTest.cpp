// Table candidates and the evening-out of their lines, on alignment models
// built by hand: rectangles (boxes) and straight lines (connectors).

#include "qbink/vellshape2/tables/TableCandidates.h"
#include "qbink/vellshape2/tables/TableLines.h"

#include <gtest/gtest.h>

#include <deque>

namespace vellshape::testing {
namespace {

class ModelBuilder {
public:
    ModelBuilder& Rect(int32_t l, int32_t t, int32_t r, int32_t b)
    {
        BoxRecord box{l, t, r, b, {CornerTopLeft, CornerTopRight, CornerBottomRight, CornerBottomLeft}, 0};
        m_model.boxes.push_back(box);
        m_model.boxState.push_back(0);
        m_model.boxMember.push_back(-1);
        m_model.boxEntry.push_back(m_model.boxes.size() - 1);
        m_boxInks.push_back(Ink({{l, t}, {r, t}, {r, b}, {l, b}, {l, t}}));
        return *this;
    }
    ModelBuilder& Circle(int32_t cx, int32_t cy, int32_t r)
    {
        m_model.boxes.insert(m_model.boxes.begin(), BoxRecord{cx - r, cy - r, cx + r, cy + r, {}, 0});
        m_model.boxState.push_back(0);
        m_model.boxMember.push_back(-1);
        m_model.boxEntry.push_back(m_model.boxes.size() - 1);
        m_boxInks.push_front(Element{});
        ++m_model.circles;
        return *this;
    }
    ModelBuilder& Connector(int32_t cls, std::vector<AlignPoint> vertices)
    {
        m_model.classes.push_back(cls);
        m_model.vertices.insert(m_model.vertices.end(), vertices.begin(), vertices.end());
        m_model.offsets.push_back(m_model.vertices.size());
        m_model.connectorState.push_back(0);
        m_model.connectorMember.push_back(-1);
        m_model.connectorEntry.push_back(m_model.classes.size() - 1);
        m_lineInks.push_back(Ink(vertices));
        return *this;
    }
    ModelBuilder& Line(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
    {
        return Connector(AlignPolyline, {{x0, y0}, {x1, y1}});
    }

    AlignModel& Model()
    {
        m_model.elements.assign(m_boxInks.begin(), m_boxInks.end());
        m_model.elements.insert(m_model.elements.end(), m_lineInks.begin(), m_lineInks.end());
        m_model.second = m_model.vertices;
        m_model.scratch = m_model.vertices;
        return m_model;
    }

private:
    Element Ink(const std::vector<AlignPoint>& vertices)
    {
        std::vector<ShapePoint>& ink = m_inks.emplace_back();
        Element element;
        for (const AlignPoint& v : vertices) {
            element.indexes.push_back(uint16_t(ink.size()));
            ink.push_back({int16_t(v.x), int16_t(v.y)});
        }
        element.ink = ink.data();
        element.inkCount = ink.size();
        return element;
    }

    AlignModel m_model;
    std::deque<Element> m_boxInks;
    std::deque<Element> m_lineInks;
    std::deque<std::vector<ShapePoint>> m_inks;
};

size_t Find(AlignModel& model)
{
    TableCandidates candidates;
    return FindTableCandidates(model, candidates);
}

TEST(VellShapeTableCandidateTest, CirclesAndOtherConnectorsStopTheSearch)
{
    ModelBuilder withCircle;
    withCircle.Rect(0, 0, 200, 100).Circle(400, 400, 30);
    EXPECT_EQ(Find(withCircle.Model()), 0u);

    ModelBuilder withArrow;
    withArrow.Rect(0, 0, 200, 100).Line(0, 50, 200, 50).Line(100, 0, 100, 100);
    withArrow.Connector(AlignArrow1, {{300, 0}, {400, 0}, {390, -10}, {400, 0}, {390, 10}});
    EXPECT_EQ(Find(withArrow.Model()), 0u);
}

TEST(VellShapeTableCandidateTest, EndsOneApartSnapToTheFirst)
{
    ModelBuilder lines;
    lines.Line(0, 0, 100, 0).Line(1, 50, 100, 50);
    AlignModel& model = lines.Model();
    Find(model);
    EXPECT_EQ(model.VerticesOf(1)[0].x, 0);
}

TEST(VellShapeTableCandidateTest, FramesAndSeeds)
{
    // Two rectangles sharing an edge are two candidates; a 45 degree line in
    // one of them is never a member.
    ModelBuilder rects;
    rects.Rect(0, 0, 100, 80).Rect(100, 0, 200, 80).Line(10, 10, 50, 50).Line(500, 0, 500, 100);
    AlignModel& model = rects.Model();
    TableCandidates candidates;
    EXPECT_EQ(FindTableCandidates(model, candidates), 2u);
    EXPECT_EQ(candidates.frame, (std::vector<int16_t>{0, 1}));
    EXPECT_EQ(model.connectorMember[0], -2);

    // A lone horizontal line that is not the last connector seeds a
    // candidate of zero height.
    ModelBuilder lone;
    lone.Line(0, 0, 100, 0).Line(500, 500, 500, 600);
    AlignModel& loneModel = lone.Model();
    EXPECT_EQ(FindTableCandidates(loneModel, candidates), 1u);
    EXPECT_EQ(candidates.frame[0], -1);
    EXPECT_EQ(candidates.box[0].top, candidates.box[0].bottom);
    EXPECT_EQ(loneModel.connectorMember[1], -1);
}

TEST(VellShapeTableCandidateTest, DroppedCandidateFreesItsLines)
{
    ModelBuilder lines;
    lines.Rect(0, 0, 100, 100).Line(120, 50, 120, 150).Line(50, 60, 130, 60);
    AlignModel& model = lines.Model();
    EXPECT_EQ(Find(model), 1u);
    EXPECT_EQ(model.connectorMember[0], -1);
    EXPECT_EQ(model.connectorMember[1], -1);
}

TEST(VellShapeTableCandidateTest, PerpendicularLinesReachAtMostTwentyFivePastTheSeed)
{
    const struct {
        int32_t x;
        int16_t member;
    } cases[] = {{325, 0}, {326, -1}};
    for (const auto& c : cases) {
        ModelBuilder lines;
        lines.Line(0, 0, 300, 0).Line(c.x, -50, c.x, 50);
        AlignModel& model = lines.Model();
        Find(model);
        EXPECT_EQ(model.connectorMember[1], c.member) << c.x;
    }
}

// A table of lines only between y = 0 and y = bottom, x = 0 to 300: the
// frame, a middle horizontal line and, optionally, a vertical line meeting
// the middle one with its first end.
struct Evened {
    int32_t middle;
    int32_t stemEnd;
};

Evened EvenOut(int32_t bottom, int32_t middle, bool stem, int32_t shortAbove = 0)
{
    ModelBuilder lines;
    lines.Line(0, 0, 300, 0).Line(0, 0, 0, bottom).Line(300, 0, 300, bottom).Line(0, bottom, 300, bottom);
    lines.Line(0, middle, 300, middle);
    if (stem)
        lines.Line(150, middle, 150, bottom);
    if (shortAbove)
        lines.Line(0, shortAbove, 100, shortAbove);
    AlignModel& model = lines.Model();
    TableCandidates candidates;
    EXPECT_EQ(FindTableCandidates(model, candidates), 1u);
    RegulariseTableLines(model, candidates);
    return {model.VerticesOf(4)[0].y, stem ? model.VerticesOf(5)[0].y : 0};
}

TEST(VellShapeTableLinesTest, NearlyEvenSpacingBecomesEven)
{
    EXPECT_EQ(EvenOut(100, 40, false).middle, 40);
    EXPECT_EQ(EvenOut(100, 47, false).middle, 50);
    // The nearest line above overlaps the middle one by less than half.
    EXPECT_EQ(EvenOut(100, 47, false, 70).middle, 47);
}

TEST(VellShapeTableLinesTest, EndsFollowALineThatMovedLessThanTwentyFive)
{
    const Evened by24 = EvenOut(400, 176, true);
    EXPECT_EQ(by24.middle, 200);
    EXPECT_EQ(by24.stemEnd, 200);
    const Evened by25 = EvenOut(400, 175, true);
    EXPECT_EQ(by25.middle, 200);
    EXPECT_EQ(by25.stemEnd, 175);
}

}  // namespace
}  // namespace vellshape::testing
