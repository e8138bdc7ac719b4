#include "qbink/vellshape2/tables/TableLines.h"

#include "qbink/vellshape2/FixedPoint.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace vellshape {

namespace {

constexpr int32_t kNone = -1;
constexpr int32_t kLowEdge = 0;
constexpr int32_t kHighEdge = 2;
constexpr int32_t kFirstSegment = 3;
constexpr int kPasses = 20;
constexpr int32_t kFine = 4;
constexpr int64_t kSnapReach = 25;

struct Span {
    int64_t position;
    int64_t lo;
    int64_t hi;
};

// One member line of a candidate with the elements it was related to.
struct MemberLine {
    size_t connector;
    int32_t below = kNone;
    int32_t above = kNone;
    int32_t firstEnd = -1;   // index into the other direction's lines
    int32_t secondEnd = -1;
};

struct Extent {
    int64_t low = 100000;
    int64_t high = -100000;
    void Add(int64_t v)
    {
        low = std::min(low, v);
        high = std::max(high, v);
    }
    int64_t Width() const { return high >= low ? high - low : 0; }
};

struct Gap {
    std::optional<int64_t> mean;
    Extent line;
    Extent other;
};

// A run of ink points walked in increasing coordinate along the line.
class InkWalk {
public:
    InkWalk(std::vector<ShapePoint> ink, bool vertical) : m_ink(std::move(ink)), m_vertical(vertical)
    {
        if (m_ink.size() > 1 && Along(m_ink.front()) > Along(m_ink.back()))
            std::reverse(m_ink.begin(), m_ink.end());
    }
    bool Empty() const { return m_ink.empty(); }
    bool AtEnd() const { return m_at + 1 >= m_ink.size(); }
    int64_t A() const { return Along(m_ink[m_at]); }
    int64_t O() const { return Across(m_ink[m_at]); }
    int64_t NextA() const { return Along(m_ink[m_at + 1]); }
    int64_t NextO() const { return Across(m_ink[m_at + 1]); }
    void Step() { ++m_at; }

    // The across value at a, between the current point and the next.
    int64_t ValueAt(int64_t a) const
    {
        const int64_t a0 = A(), a1 = NextA();
        if (a <= a0)
            return O();
        if (a >= a1)
            return NextO();
        const int64_t w = ((a1 - a) * 128) / (a1 - a0);
        return (w * O() + (128 - w) * NextO()) >> 7;
    }

private:
    int64_t Along(ShapePoint p) const { return m_vertical ? p.y : p.x; }
    int64_t Across(ShapePoint p) const { return m_vertical ? p.x : p.y; }

    std::vector<ShapePoint> m_ink;
    bool m_vertical;
    size_t m_at = 0;
};

// The signed mean distance across the lines from the line's ink to the
// other ink (the other's value minus the line's).
Gap MeasureGap(std::vector<ShapePoint> lineInk, std::vector<ShapePoint> otherInk, bool vertical)
{
    Gap gap;
    InkWalk line(std::move(lineInk), vertical), other(std::move(otherInk), vertical);
    if (line.Empty() || other.Empty())
        return gap;
    InkWalk* sampler = line.A() < other.A() ? &other : &line;
    InkWalk* walker = sampler == &line ? &other : &line;
    int64_t sum = 0, count = 0;
    while (!walker->AtEnd() && !(line.AtEnd() && other.AtEnd())) {
        if (walker->NextA() < sampler->A()) {
            walker->Step();
            continue;
        }
        const int64_t walked = walker->ValueAt(sampler->A());
        const int64_t sampled = sampler->O();
        const int64_t otherValue = walker == &other ? walked : sampled;
        const int64_t lineValue = walker == &line ? walked : sampled;
        sum += otherValue - lineValue;
        ++count;
        gap.other.Add(otherValue);
        gap.line.Add(lineValue);
        walker->Step();
        std::swap(walker, sampler);
    }
    if (count > 0)
        gap.mean = sum / count;
    return gap;
}

class LineRegulariser {
public:
    LineRegulariser(AlignModel& model, const TableCandidates& candidates, size_t t)
        : m_model(model), m_candidates(candidates), m_t(t), m_box(candidates.box[t])
    {
    }

    void Run()
    {
        for (size_t c = 0; c < m_model.ConnectorCount(); ++c) {
            if (m_model.connectorState[c] < 0 || m_model.VertexCount(c) != 2 ||
                m_model.connectorMember[c] != int16_t(m_t))
                continue;
            const AlignPoint* v = m_model.VerticesOf(c);
            if (v[0].x == v[1].x && std::abs(int64_t(v[1].y) - v[0].y) > 6)
                m_lines[1].push_back({c});
            else if (v[0].y == v[1].y && std::abs(int64_t(v[1].x) - v[0].x) > 6)
                m_lines[0].push_back({c});
        }
        for (int vertical = 1; vertical >= 0; --vertical)
            for (MemberLine& line : m_lines[vertical])
                FindNeighbours(line, vertical == 1);
        Passes();
        for (int vertical = 1; vertical >= 0; --vertical)
            for (const MemberLine& line : m_lines[vertical])
                SnapEnds(line, vertical == 1);
    }

private:
    static int64_t Along(AlignPoint v, bool vertical) { return vertical ? v.y : v.x; }
    static int64_t Across(AlignPoint v, bool vertical) { return vertical ? v.x : v.y; }

    Span LineSpan(size_t c, bool vertical) const
    {
        const AlignPoint* v = m_model.VerticesOf(c);
        return {Across(v[0], vertical), std::min(Along(v[0], vertical), Along(v[1], vertical)),
                std::max(Along(v[0], vertical), Along(v[1], vertical))};
    }

    // Element positions scale with the fine coordinates during the passes.
    std::optional<Span> ElementSpan(int32_t e, bool vertical, int64_t scale) const
    {
        if (e == kLowEdge || e == kHighEdge) {
            const int64_t position = vertical ? (e == kLowEdge ? m_box.left : m_box.right)
                                              : (e == kLowEdge ? m_box.top : m_box.bottom);
            const int64_t lo = vertical ? m_box.top : m_box.left, hi = vertical ? m_box.bottom : m_box.right;
            return Span{position * scale, lo * scale, hi * scale};
        }
        if (e < kFirstSegment)
            return std::nullopt;
        const size_t k = size_t(e - kFirstSegment);
        const size_t c = ConnectorOfVertex(k);
        if (m_model.classes[c] == AlignRotatedEllipse || k + 1 >= m_model.offsets[c + 1])
            return std::nullopt;
        const AlignPoint a = m_model.vertices[k], b = m_model.vertices[k + 1];
        if (Across(a, vertical) != Across(b, vertical))
            return std::nullopt;
        const int64_t lo = std::min(Along(a, vertical), Along(b, vertical));
        const int64_t hi = std::max(Along(a, vertical), Along(b, vertical));
        if (hi - lo < 7 * scale)
            return std::nullopt;
        return Span{Across(a, vertical), lo, hi};
    }

    size_t ConnectorOfVertex(size_t k) const
    {
        const auto it = std::upper_bound(m_model.offsets.begin(), m_model.offsets.end(), k);
        return size_t(it - m_model.offsets.begin()) - 1;
    }

    std::vector<ShapePoint> ElementInk(int32_t e, bool vertical) const
    {
        if (e == kLowEdge || e == kHighEdge) {
            const int16_t frame = m_candidates.frame[m_t];
            if (frame >= 0) {
                const BoxRecord& rect = m_model.boxes[size_t(frame)];
                uint16_t codeA = CornerTopLeft, codeB = CornerBottomLeft;
                if (vertical && e == kHighEdge) {
                    codeA = CornerTopRight;
                    codeB = CornerBottomRight;
                } else if (!vertical) {
                    codeA = e == kLowEdge ? CornerTopLeft : CornerBottomRight;
                    codeB = e == kLowEdge ? CornerTopRight : CornerBottomLeft;
                }
                for (size_t a = 0; a < 4; ++a)
                    for (size_t b = a + 1; b < 4; ++b)
                        if ((rect.corners[a] == codeA && rect.corners[b] == codeB) ||
                            (rect.corners[a] == codeB && rect.corners[b] == codeA)) {
                            const Element& element = m_model.BoxElement(size_t(frame));
                            return a == 0 && b == 3 ? element.InkBetween(3, 4) : element.InkBetween(a, b);
                        }
            }
            const Span span = *ElementSpan(e, vertical, 1);
            const auto point = [&](int64_t along) {
                return vertical ? ShapePoint{Clamp16(span.position), Clamp16(along)}
                                : ShapePoint{Clamp16(along), Clamp16(span.position)};
            };
            return {point(span.lo), point(span.hi)};
        }
        const size_t k = size_t(e - kFirstSegment);
        const size_t c = ConnectorOfVertex(k);
        const size_t local = k - m_model.offsets[c];
        return m_model.ConnectorElement(c).InkBetween(local, local + 1);
    }

    void FindNeighbours(MemberLine& line, bool vertical)
    {
        const Span own = LineSpan(line.connector, vertical);
        const AlignPoint* v = m_model.VerticesOf(line.connector);
        const auto& others = m_lines[vertical ? 0 : 1];
        for (size_t o = 0; o < others.size(); ++o) {
            const Span other = LineSpan(others[o].connector, !vertical);
            if (other.lo > own.position || own.position > other.hi)
                continue;
            if (other.position == Along(v[0], vertical))
                line.firstEnd = int32_t(o);
            if (other.position == Along(v[1], vertical))
                line.secondEnd = int32_t(o);
        }
        struct Nearest {
            int32_t element = kNone;
            int64_t distance = 0;
            bool overlaps = false;
        } below, above;
        const int32_t elements = int32_t(m_model.vertices.size()) + kFirstSegment;
        for (int32_t e = 0; e < elements; ++e) {
            const std::optional<Span> span = ElementSpan(e, vertical, 1);
            if (!span || span->hi - own.lo <= 6 || own.hi - span->lo <= 6 || span->position == own.position)
                continue;
            const int64_t overlap = std::min(span->hi, own.hi) - std::max(span->lo, own.lo);
            Nearest& side = span->position < own.position ? below : above;
            const int64_t distance = std::abs(own.position - span->position);
            if (side.element == kNone || distance < side.distance)
                side = {e, distance, ScaledDiv(std::max<int64_t>(overlap, 0), std::max<int64_t>(own.hi - own.lo, 1)) > 511};
        }
        if (below.element == kNone || above.element == kNone || !below.overlaps || !above.overlaps)
            return;
        const std::vector<ShapePoint> ink = LineInk(line.connector);
        const Gap gapBelow = MeasureGap(ink, ElementInk(below.element, vertical), vertical);
        const Gap gapAbove = MeasureGap(ink, ElementInk(above.element, vertical), vertical);
        const int64_t gB = gapBelow.mean.value_or(1000), gA = gapAbove.mean.value_or(-1000);
        const int64_t d = std::abs(gA + gB);
        const int64_t widths =
            gapBelow.line.Width() + gapBelow.other.Width() + gapAbove.line.Width() + gapAbove.other.Width();
        const int64_t w = std::min({widths / 6, int64_t(10), d});
        const int64_t u = gA + 2 * w - gB;
        if (u > 0 && ScaledDiv(d, u) < 170) {
            line.below = below.element;
            line.above = above.element;
        }
    }

    std::vector<ShapePoint> LineInk(size_t c) const
    {
        const Element& element = m_model.ConnectorElement(c);
        if (!element.ink || element.inkCount == 0 || element.indexes.size() < 2)
            return {};
        const size_t last = std::min<size_t>(element.indexes[1], element.inkCount - 1);
        return std::vector<ShapePoint>(element.ink, element.ink + last + 1);
    }

    void Passes()
    {
        for (AlignPoint& v : m_model.vertices)
            v = {v.x * kFine, v.y * kFine};
        m_model.scratch = m_model.vertices;
        for (int pass = 0; pass < kPasses; ++pass) {
            for (int vertical = 1; vertical >= 0; --vertical)
                for (const MemberLine& line : m_lines[vertical]) {
                    if (line.below == kNone || line.above == kNone)
                        continue;
                    const Span own = LineSpan(line.connector, vertical == 1);
                    if (own.hi - own.lo <= 24)
                        continue;
                    const std::optional<Span> below = ElementSpan(line.below, vertical == 1, kFine);
                    const std::optional<Span> above = ElementSpan(line.above, vertical == 1, kFine);
                    if (!below || !above)
                        continue;
                    const int64_t qb = below->position, qa = above->position;
                    const int32_t position = int32_t((own.position + qb + qa + 1) / 3);
                    AlignPoint* scratch = m_model.scratch.data() + m_model.offsets[line.connector];
                    for (size_t k = 0; k < 2; ++k)
                        (vertical == 1 ? scratch[k].x : scratch[k].y) = position;
                }
            m_model.vertices = m_model.scratch;
        }
        for (AlignPoint& v : m_model.vertices)
            v = {v.x >> 2, v.y >> 2};
    }

    void SnapEnds(const MemberLine& line, bool vertical)
    {
        AlignPoint* v = m_model.VerticesOf(line.connector);
        const auto& others = m_lines[vertical ? 0 : 1];
        const int32_t ends[2] = {line.firstEnd, line.secondEnd};
        for (size_t k = 0; k < 2; ++k) {
            if (ends[k] < 0)
                continue;
            const int64_t position = LineSpan(others[size_t(ends[k])].connector, !vertical).position;
            int32_t& end = vertical ? v[k].y : v[k].x;
            if (std::abs(end - position) < kSnapReach)
                end = int32_t(position);
        }
    }

    AlignModel& m_model;
    const TableCandidates& m_candidates;
    size_t m_t;
    BoxRecord m_box;
    std::vector<MemberLine> m_lines[2];  // [0] horizontal, [1] vertical
};

}  // namespace

void RegulariseTableLines(AlignModel& model, const TableCandidates& candidates)
{
    for (size_t t = 0; t < candidates.Count(); ++t)
        LineRegulariser(model, candidates, t).Run();
}

}  // namespace vellshape
