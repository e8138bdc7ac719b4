#include "qbink/vellshape2/tables/TableCandidates.h"

#include <algorithm>
#include <cstdlib>

namespace vellshape {

namespace {

constexpr int32_t kSnap = 1;
constexpr int64_t kNearLimit = 25;
constexpr int32_t kFar = 30000;

bool Near(int64_t a, int64_t b, int64_t length)
{
    if (a > kNearLimit || b > kNearLimit)
        return false;
    return a + b <= length / 3;
}

bool Overlaps(const BoxRecord& a, const BoxRecord& b)
{
    return a.left < b.right && a.right > b.left && a.top < b.bottom && a.bottom > b.top;
}

struct Segment {
    AlignPoint* v;
    bool Horizontal() const { return v[0].y == v[1].y && v[0].x != v[1].x; }
    bool Vertical() const { return v[0].x == v[1].x; }
    bool AxisParallel() const { return v[0].x == v[1].x || v[0].y == v[1].y; }
};

class CandidateFinder {
public:
    CandidateFinder(AlignModel& model, TableCandidates& candidates) : m_model(model), m_candidates(candidates) {}

    size_t Run()
    {
        m_candidates.frame.clear();
        m_candidates.box.clear();
        if (m_model.circles > 0)
            return 0;
        for (size_t c = 0; c < m_model.ConnectorCount(); ++c)
            if (!m_model.IsStraightLine(c))
                return 0;
        SnapEnds();
        FindFramed();
        FindLineTables();
        return m_candidates.Count();
    }

private:
    Segment Line(size_t c) { return {m_model.VerticesOf(c)}; }
    int16_t& Member(size_t c) { return m_model.connectorMember[c]; }
    int16_t NextNumber() const { return int16_t(m_candidates.Count()); }

    void SnapEnds()
    {
        const size_t lines = m_model.ConnectorCount();
        for (size_t j = 0; j < lines; ++j)
            for (size_t p = 0; p < 2; ++p) {
                const AlignPoint reference = m_model.VerticesOf(j)[p];
                for (size_t m = 0; m < lines; ++m)
                    for (size_t q = 0; q < 2; ++q) {
                        AlignPoint& v = m_model.VerticesOf(m)[q];
                        if (std::abs(int64_t(v.x) - reference.x) <= kSnap)
                            v.x = reference.x;
                        if (std::abs(int64_t(v.y) - reference.y) <= kSnap)
                            v.y = reference.y;
                    }
            }
    }

    bool OverlapsEarlier(const BoxRecord& box) const
    {
        return std::any_of(m_candidates.box.begin(), m_candidates.box.end(),
                           [&](const BoxRecord& earlier) { return Overlaps(earlier, box); });
    }

    void FindFramed()
    {
        for (size_t b = m_model.circles; b < m_model.BoxCount(); ++b) {
            if (m_model.boxMember[b] == -2)
                continue;
            const BoxRecord& rect = m_model.boxes[b];
            if (OverlapsEarlier(rect))
                continue;
            const int16_t t = NextNumber();
            m_model.boxMember[b] = t;
            for (size_t c = 0; c < m_model.ConnectorCount(); ++c) {
                const Segment line = Line(c);
                if (!line.AxisParallel()) {
                    Member(c) = -2;
                    continue;
                }
                const auto inside = [&](AlignPoint v) {
                    return rect.left <= v.x && v.x <= rect.right && rect.top <= v.y && v.y <= rect.bottom;
                };
                if (Member(c) == -1 && inside(line.v[0]) && inside(line.v[1]))
                    Member(c) = t;
            }
            m_candidates.frame.push_back(int16_t(b));
            m_candidates.box.push_back(rect);
        }
    }

    void FindLineTables()
    {
        const size_t lines = m_model.ConnectorCount();
        for (size_t j = 0; j + 1 < lines; ++j) {
            const Segment seed = Line(j);
            if (!seed.AxisParallel())
                Member(j) = -2;
            if (Member(j) != -1)
                continue;
            const int16_t t = NextNumber();
            Collect(j, t);
            const BoxRecord box = LineBox(t);
            if (OverlapsEarlier(box)) {
                for (size_t c = 0; c < lines; ++c)
                    if (Member(c) == t)
                        Member(c) = -1;
                continue;
            }
            AddLinesInside(box, t);
            m_candidates.frame.push_back(-1);
            m_candidates.box.push_back(box);
        }
    }

    void Collect(size_t seedIndex, int16_t t)
    {
        const Segment seed = Line(seedIndex);
        const bool horizontal = seed.v[0].x != seed.v[1].x;
        const auto along = [&](AlignPoint v) -> int64_t { return horizontal ? v.x : v.y; };
        const auto across = [&](AlignPoint v) -> int64_t { return horizontal ? v.y : v.x; };
        const int64_t lo = std::min(along(seed.v[0]), along(seed.v[1]));
        const int64_t hi = std::max(along(seed.v[0]), along(seed.v[1]));
        const int64_t c = across(seed.v[0]);
        for (size_t m = 0; m < m_model.ConnectorCount(); ++m) {
            const Segment line = Line(m);
            if (Member(m) != -1 || !line.AxisParallel())
                continue;
            bool belongs = false;
            if (across(line.v[0]) != across(line.v[1])) {
                const int64_t position = along(line.v[0]);
                const int64_t d = position < lo ? lo - position : position > hi ? position - hi : 0;
                const int64_t low = std::min(across(line.v[0]), across(line.v[1]));
                const int64_t high = std::max(across(line.v[0]), across(line.v[1]));
                belongs = Near(d, d, hi - lo) && low <= c && c <= high;
            } else if (across(line.v[0]) == c) {
                const int64_t low = std::min(along(line.v[0]), along(line.v[1]));
                const int64_t high = std::max(along(line.v[0]), along(line.v[1]));
                belongs = Near(std::max<int64_t>(lo - low, 0), std::max<int64_t>(high - hi, 0), hi - lo);
            }
            if (belongs || m == seedIndex)
                Member(m) = t;
        }
    }

    // Evens the overshooting ends of the members running along one axis and
    // returns the extent's new low and high sides.
    void EvenOvershoots(const std::vector<size_t>& along, bool alongY, int64_t extent, int64_t p0, int64_t p1,
                        int32_t& low, int32_t& high)
    {
        const auto coordinate = [&](AlignPoint& v) -> int32_t& { return alongY ? v.y : v.x; };
        struct Tally {
            int64_t n = 0, sum = 0, smallest = INT64_MAX, largest = INT64_MIN;
            void Add(int64_t v)
            {
                ++n;
                sum += v;
                smallest = std::min(smallest, v);
                largest = std::max(largest, v);
            }
            int32_t Mean() const { return int32_t((n / 2 + sum) / n); }
        } lowTally, highTally;
        for (size_t c : along) {
            AlignPoint* v = m_model.VerticesOf(c);
            const int64_t a = coordinate(v[0]), b = coordinate(v[1]);
            if (std::abs(a - b) <= extent / 2)
                continue;
            if (std::min(a, b) < p0 - 10)
                lowTally.Add(std::min(a, b));
            if (std::max(a, b) > p1 + 10)
                highTally.Add(std::max(a, b));
        }
        if (lowTally.n > 0 && lowTally.largest - lowTally.smallest < std::min<int64_t>((p0 - lowTally.largest) / 2, 25))
            for (size_t c : along) {
                AlignPoint* v = m_model.VerticesOf(c);
                int32_t& end = coordinate(v[0]) <= coordinate(v[1]) ? coordinate(v[0]) : coordinate(v[1]);
                if (end < p0 - 10)
                    end = lowTally.Mean();
            }
        if (highTally.n > 0 &&
            highTally.largest - highTally.smallest < std::min<int64_t>((highTally.smallest - p1) / 2, 25))
            for (size_t c : along) {
                AlignPoint* v = m_model.VerticesOf(c);
                int32_t& end = coordinate(v[0]) > coordinate(v[1]) ? coordinate(v[0]) : coordinate(v[1]);
                if (end > p1 + 10)
                    end = highTally.Mean();
            }
        if (lowTally.n > 0)
            low = lowTally.Mean();
        if (highTally.n > 0)
            high = highTally.Mean();
    }

    BoxRecord LineBox(int16_t t)
    {
        std::vector<size_t> horizontal, vertical;
        for (size_t c = 0; c < m_model.ConnectorCount(); ++c) {
            if (Member(c) != t || m_model.connectorState[c] < 0)
                continue;
            const Segment line = Line(c);
            if (line.Horizontal())
                horizontal.push_back(c);
            else if (line.Vertical())
                vertical.push_back(c);
        }
        int32_t ex0 = kFar, ex1 = -kFar, ey0 = kFar, ey1 = -kFar;
        for (size_t c : horizontal)
            for (size_t k = 0; k < 2; ++k) {
                ex0 = std::min(ex0, Line(c).v[k].x);
                ex1 = std::max(ex1, Line(c).v[k].x);
            }
        for (size_t c : vertical)
            for (size_t k = 0; k < 2; ++k) {
                ey0 = std::min(ey0, Line(c).v[k].y);
                ey1 = std::max(ey1, Line(c).v[k].y);
            }
        int32_t px0 = kFar, px1 = -kFar, py0 = kFar, py1 = -kFar;
        for (size_t c : vertical) {
            const AlignPoint* v = Line(c).v;
            if (std::abs(int64_t(v[1].y) - v[0].y) >= (int64_t(ey1) - ey0) / 2) {
                px0 = std::min(px0, v[0].x);
                px1 = std::max(px1, v[0].x);
            }
        }
        for (size_t c : horizontal) {
            const AlignPoint* v = Line(c).v;
            if (std::abs(int64_t(v[1].x) - v[0].x) >= (int64_t(ex1) - ex0) / 2) {
                py0 = std::min(py0, v[0].y);
                py1 = std::max(py1, v[0].y);
            }
        }
        ex0 = std::min(ex0, px0);
        ex1 = std::max(ex1, px1);
        px0 = std::min(px0, ex1);
        px1 = std::max(px1, ex0);
        ey0 = std::min(ey0, py0);
        ey1 = std::max(ey1, py1);
        py0 = std::min(py0, ey1);
        py1 = std::max(py1, ey0);
        EvenOvershoots(vertical, true, int64_t(ey1) - ey0, py0, py1, ey0, ey1);
        EvenOvershoots(horizontal, false, int64_t(ex1) - ex0, px0, px1, ex0, ex1);
        BoxRecord box;
        box.left = ex0;
        box.top = ey0;
        box.right = ex1;
        box.bottom = ey1;
        return box;
    }

    void AddLinesInside(const BoxRecord& box, int16_t t)
    {
        for (size_t c = 0; c < m_model.ConnectorCount(); ++c) {
            if (Member(c) != -1)
                continue;
            const Segment line = Line(c);
            const AlignPoint* v = line.v;
            if (line.Vertical() && box.left - 1 <= v[0].x && v[0].x <= box.right + 1) {
                const int64_t inside = std::min<int64_t>(box.bottom, std::max(v[0].y, v[1].y)) -
                                       std::max<int64_t>(box.top, std::min(v[0].y, v[1].y));
                if (inside > std::abs(int64_t(v[0].y) - v[1].y) / 2)
                    Member(c) = t;
            } else if (line.Horizontal() && box.top - 1 <= v[0].y && v[0].y <= box.bottom + 1) {
                const int64_t inside = std::min<int64_t>(box.right, std::max(v[0].x, v[1].x)) -
                                       std::max<int64_t>(box.left, std::min(v[0].x, v[1].x));
                if (inside > std::abs(int64_t(v[0].x) - v[1].x) / 2)
                    Member(c) = t;
            }
        }
    }

    AlignModel& m_model;
    TableCandidates& m_candidates;
};

}  // namespace

size_t FindTableCandidates(AlignModel& model, TableCandidates& candidates)
{
    return CandidateFinder(model, candidates).Run();
}

}  // namespace vellshape
