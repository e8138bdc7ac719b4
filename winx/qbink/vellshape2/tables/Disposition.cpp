#include "qbink/vellshape2/tables/Disposition.h"

#include "qbink/vellshape2/FixedPoint.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>

namespace vellshape {

namespace {

struct Line {
    int64_t a = 0;
    int64_t b = 0;
    int64_t c = 0;
};

struct P {
    int64_t x = 0;
    int64_t y = 0;
};

// a * 1024 / b by the scaled division, signs put back afterwards.
int64_t SignedRatio(int64_t a, int64_t b)
{
    const bool negative = (a < 0) != (b < 0);
    const int64_t q = ScaledDiv(std::abs(a), std::max<int64_t>(std::abs(b), 1));
    return negative ? -q : q;
}

// A read-only view of one entry's outline and parameters.
class EntryShape {
public:
    explicit EntryShape(const TableEntry& entry) : m_entry(entry)
    {
        const size_t n = entry.points && entry.pointCount > 0 ? size_t(entry.pointCount) : 0;
        m_points.reserve(n);
        for (size_t k = 0; k < n; ++k)
            m_points.push_back({entry.points[k].x, entry.points[k].y});
    }

    size_t Count() const { return m_points.size(); }
    uint16_t Kind() const { return m_entry.kind; }
    const std::vector<P>& Points() const { return m_points; }
    bool IsStraightLine() const { return Kind() == ShapeKindPolyline && Count() == 2; }

    // Points that measure width and height and serve as key vertices.
    std::pair<size_t, size_t> BodyRange() const
    {
        const size_t n = Count();
        switch (Kind()) {
        case ShapeKindTriangle:
        case ShapeKindParallelogram:
        case ShapeKindPolyline:
            return {0, n};
        case ShapeKindArrow1:
            return {0, n >= 3 ? n - 3 : 0};
        case ShapeKindArrow2:
            return {std::min<size_t>(3, n), n >= 6 ? std::max<size_t>(3, n - 3) : std::min<size_t>(3, n)};
        default:
            return {0, 0};
        }
    }

    bool IsAxisParallelQuad() const
    {
        if (Kind() != ShapeKindParallelogram || Count() < 4)
            return false;
        const auto& v = m_points;
        return (v[0].x == v[1].x && v[2].x == v[3].x && v[1].y == v[2].y && v[3].y == v[0].y) ||
               (v[1].x == v[2].x && v[3].x == v[0].x && v[0].y == v[1].y && v[2].y == v[3].y);
    }

    // Centre and the horizontal and vertical half-axes of an upright circle
    // or ellipse.
    std::optional<std::array<int64_t, 4>> UprightRound() const
    {
        if (Kind() != ShapeKindEllipse || !m_entry.parameters)
            return std::nullopt;
        const int16_t* p = m_entry.parameters;
        const size_t count = m_entry.parameterLength / sizeof(int16_t);
        if (count == 3)
            return std::array<int64_t, 4>{p[0], p[1], p[2], p[2]};
        if (count == 6 && (p[4] == 0 || p[5] == 0)) {
            if (p[5] != 0)
                return std::array<int64_t, 4>{p[0], p[1], p[3], p[2]};
            return std::array<int64_t, 4>{p[0], p[1], p[2], p[3]};
        }
        return std::nullopt;
    }

    std::optional<int64_t> Extent(bool alongY) const
    {
        std::pair<size_t, size_t> range = BodyRange();
        if (Kind() == ShapeKindEllipse)
            range = {0, Count()};
        if (range.second < range.first + 2)
            return std::nullopt;
        int64_t lo = INT64_MAX, hi = INT64_MIN;
        for (size_t k = range.first; k < range.second; ++k) {
            const int64_t v = alongY ? m_points[k].y : m_points[k].x;
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        if (hi == lo)
            return std::nullopt;
        return hi - lo;
    }

    std::vector<Line> Lines() const
    {
        std::vector<Line> lines;
        const size_t n = Count();
        size_t first = 0, segments = 0;
        switch (Kind()) {
        case ShapeKindTriangle:
        case ShapeKindParallelogram:
        case ShapeKindPolyline:
            segments = n >= 1 ? n - 1 : 0;
            break;
        case ShapeKindArrow1:
            segments = n >= 4 ? n - 4 : 0;
            break;
        case ShapeKindArrow2:
            first = 3;
            segments = n >= 7 ? n - 7 : 0;
            break;
        default:
            break;
        }
        for (size_t k = first; k < first + segments; ++k)
            lines.push_back(SegmentLine(m_points[k], m_points[k + 1]));
        if (IsAxisParallelQuad()) {
            lines.push_back({-32, 0, 16 * (m_points[0].x + m_points[2].x)});
            lines.push_back({0, -32, 16 * (m_points[1].y + m_points[3].y)});
        }
        if (const auto round = UprightRound()) {
            lines.push_back({-32, 0, 32 * (*round)[0]});
            lines.push_back({0, -32, 32 * (*round)[1]});
        }
        return lines;
    }

    // Key points for the touch tests, and how many of them are outline
    // vertices (they come first).
    std::vector<P> KeyPoints(size_t& vertices) const
    {
        std::vector<P> keys;
        const auto [from, to] = BodyRange();
        for (size_t k = from; k < to; ++k)
            keys.push_back(m_points[k]);
        vertices = keys.size();
        if (IsAxisParallelQuad()) {
            for (size_t k = 0; k < 4; ++k) {
                const P a = m_points[k], b = m_points[(k + 1) % 4];
                keys.push_back({(a.x + b.x) / 2, (a.y + b.y) / 2});
            }
        }
        if (const auto round = UprightRound()) {
            const auto [cx, cy, a, b] = *round;
            keys.insert(keys.end(), {{cx - a, cy}, {cx, cy - b}, {cx + a, cy}, {cx, cy + b}});
            vertices = 0;
        }
        return keys;
    }

private:
    static Line SegmentLine(P p0, P p1)
    {
        if (p0.x == p1.x)
            return {-32, 0, 32 * p0.x};
        const int64_t s = SignedRatio(p1.y - p0.y, p1.x - p0.x);
        const int64_t s5 = s >> 5;
        const int64_t r = std::max<int64_t>(Isqrt(s5 * s5 + 1024), 1);
        return {SignedRatio(s5, r) >> 5, (-(32768 / r)) >> 5, -(((p0.x + p1.x) * s5 - 32 * (p0.y + p1.y)) / 2)};
    }

    const TableEntry& m_entry;
    std::vector<P> m_points;
};

int64_t Dot(P u, P w)
{
    return u.x * w.x + u.y * w.y;
}

int64_t CrossOf(P u, P w)
{
    return u.x * w.y - u.y * w.x;
}

P Minus(P a, P b)
{
    return {a.x - b.x, a.y - b.y};
}

int64_t CityBlock64(P a, P b)
{
    return std::abs(a.x - b.x) + std::abs(a.y - b.y);
}

// Squared closeness of p to the segment [a, b].
int64_t SegmentNearness(P p, P a, P b)
{
    const P w = Minus(b, a);
    if (Dot(Minus(p, a), w) < 1)
        return Dot(Minus(p, a), Minus(p, a));
    if (Dot(Minus(p, b), w) >= 0)
        return Dot(Minus(p, b), Minus(p, b));
    const int64_t length = std::max<int64_t>(Isqrt(Dot(w, w)), 1);
    const int64_t d = std::abs(CrossOf(w, Minus(p, a))) / length;
    return d * d;
}

bool Continues(P p, P q, P a, P b)
{
    const P u = Minus(q, p), w = Minus(b, a);
    const int64_t lu = Isqrt(Dot(u, u)), lw = Isqrt(Dot(w, w));
    if (lu == 0 || lw == 0)
        return false;
    if (ScaledDiv(std::abs(CrossOf(u, w)), lu * lw) > 143)
        return false;
    const int64_t dot = Dot(u, w);
    if (dot > 0)
        return CityBlock64(b, p) > 5;
    if (dot < 0)
        return CityBlock64(a, p) > 5;
    return false;
}

struct TouchState {
    int state = 0;
    P first{};
    bool shared = false;
};

// Key points of `from` against the outline of `to`.
void TouchPass(const EntryShape& from, const EntryShape& to, TouchState& touch)
{
    size_t vertices = 0;
    const std::vector<P> keys = from.KeyPoints(vertices);
    const std::vector<P>& outline = to.Points();
    if (outline.size() < 2)
        return;
    for (size_t k = 0; k < keys.size(); ++k) {
        const P p = keys[k];
        std::vector<size_t> near;
        int64_t best = INT64_MAX;
        for (size_t s = 0; s + 1 < outline.size(); ++s) {
            const int64_t value = SegmentNearness(p, outline[s], outline[s + 1]);
            best = std::min(best, value);
            if (value <= 2)
                near.push_back(s);
        }
        if (best >= 3)
            continue;
        if (k < vertices && to.Kind() != ShapeKindEllipse) {
            bool continues = false;
            for (int side = 0; side < 2 && !continues; ++side) {
                if ((side == 0 && k == 0) || (side == 1 && k + 1 >= vertices))
                    continue;
                const P q = keys[side == 0 ? k - 1 : k + 1];
                for (size_t s : near)
                    if (Continues(p, q, outline[s], outline[s + 1])) {
                        continues = true;
                        break;
                    }
            }
            if (continues) {
                touch.shared = true;
                return;
            }
        }
        if (touch.state == 0) {
            touch.first = p;
            touch.state = 1;
        } else if (std::abs(p.x - touch.first.x) > 3 || std::abs(p.y - touch.first.y) > 3) {
            touch.state = 2;
        }
    }
}

uint32_t TouchBits(const EntryShape& i, const EntryShape& j)
{
    TouchState touch;
    TouchPass(i, j, touch);
    if (!touch.shared)
        TouchPass(j, i, touch);
    if (touch.shared)
        return DispositionSharedOutline;
    return touch.state == 1 ? uint32_t(DispositionTouchOnce) : touch.state == 2 ? uint32_t(DispositionTouchTwice) : 0u;
}

uint32_t LineBits(const EntryShape& i, const EntryShape& j)
{
    const std::vector<Line> li = i.Lines(), lj = j.Lines();
    size_t pairs = 0;
    for (const Line& a : li)
        for (const Line& b : lj)
            if (std::abs(a.a - b.a) < 4 && std::abs(a.b - b.b) <= 3 && std::abs(a.c - b.c) < 65)
                ++pairs;
    return pairs == 1 ? uint32_t(DispositionOneCommonLine) : pairs >= 2 ? uint32_t(DispositionCommonLines) : 0u;
}

struct Span {
    int64_t lo;
    int64_t hi;
};

Span SpanOf(int64_t a, int64_t b)
{
    return {std::min(a, b), std::max(a, b)};
}

bool SpansBox(const EntryShape& box, const EntryShape& line)
{
    if (box.Kind() != ShapeKindParallelogram || box.Count() < 3 || !line.IsStraightLine())
        return false;
    const auto& b = box.Points();
    const auto& l = line.Points();
    const Span x = SpanOf(b[0].x, b[2].x), y = SpanOf(b[0].y, b[2].y);
    if (l[0].y == l[1].y) {
        const Span s = SpanOf(l[0].x, l[1].x);
        return std::abs(s.lo - x.lo) < 2 && std::abs(s.hi - x.hi) < 2;
    }
    if (l[0].x == l[1].x) {
        const Span s = SpanOf(l[0].y, l[1].y);
        return std::abs(s.lo - y.lo) < 2 && std::abs(s.hi - y.hi) < 2;
    }
    return false;
}

// Whether end e of the straight line `line` lies on `shape`.
bool EndLiesOn(const EntryShape& line, size_t e, const EntryShape& shape)
{
    if (!line.IsStraightLine())
        return false;
    const auto& l = line.Points();
    const bool horizontal = l[0].y == l[1].y;
    const bool vertical = l[0].x == l[1].x;
    if (!horizontal && !vertical)
        return false;
    // Along: the coordinate of the end along the line; across: the line's position.
    const int64_t along = horizontal ? l[e].x : l[e].y;
    const int64_t across = horizontal ? l[0].y : l[0].x;
    const auto alongOf = [&](P p) { return horizontal ? p.x : p.y; };
    const auto acrossOf = [&](P p) { return horizontal ? p.y : p.x; };
    const auto& s = shape.Points();
    if (shape.IsStraightLine()) {
        const Span span = SpanOf(acrossOf(s[0]), acrossOf(s[1]));
        return std::abs(alongOf(s[0]) - along) < 2 && std::abs(alongOf(s[1]) - along) < 2 && span.lo <= across &&
               across <= span.hi;
    }
    if (shape.Kind() == ShapeKindParallelogram && shape.Count() >= 3) {
        const Span acrossSpan = SpanOf(acrossOf(s[0]), acrossOf(s[2]));
        const Span alongSpan = SpanOf(alongOf(s[0]), alongOf(s[2]));
        return acrossSpan.lo <= across && across <= acrossSpan.hi &&
               (std::abs(along - alongSpan.lo) < 2 || std::abs(along - alongSpan.hi) < 2);
    }
    return false;
}

uint32_t PairWord(const EntryShape& i, const EntryShape& j)
{
    uint32_t word = 0;
    const auto wi = i.Extent(false), wj = j.Extent(false);
    if (wi && wj && std::abs(*wi - *wj) < 2)
        word |= DispositionSameWidth;
    const auto hi = i.Extent(true), hj = j.Extent(true);
    if (hi && hj && std::abs(*hi - *hj) < 2)
        word |= DispositionSameHeight;
    word |= LineBits(i, j);
    word |= TouchBits(i, j);
    if (SpansBox(i, j) || SpansBox(j, i))
        word |= DispositionSpansBox;
    if (EndLiesOn(j, 0, i))
        word |= DispositionFirstEndOfJ;
    if (EndLiesOn(j, 1, i))
        word |= DispositionSecondEndOfJ;
    if (EndLiesOn(i, 0, j))
        word |= DispositionFirstEndOfI;
    if (EndLiesOn(i, 1, j))
        word |= DispositionSecondEndOfI;
    return word;
}

}  // namespace

std::vector<uint32_t> BuildDisposition(const std::vector<TableEntry>& entries)
{
    const size_t n = entries.size();
    std::vector<uint32_t> words(n * n, 0);
    if (n < 2)
        return words;
    std::vector<EntryShape> shapes;
    shapes.reserve(n);
    for (const TableEntry& entry : entries)
        shapes.emplace_back(entry);
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j)
            words[i * n + j] = PairWord(shapes[i], shapes[j]);
    return words;
}

}  // namespace vellshape
