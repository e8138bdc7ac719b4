#include "Bands.h"

#include "Session.h"
#include "Tables.h"
#include "TextGroup.h"

#include <algorithm>
#include <new>

namespace kvt {

namespace {

bool TakesPart(const CKVTStroke& stroke)
{
    return !(stroke.flags & KVT_STROKE_FLAG_NO_LAYOUT);
}

int64_t VerticalCentre(const CKVTStroke& stroke)
{
    return (int64_t(stroke.box.top) + stroke.box.bottom + 1) / 2;
}

int64_t Abs(int64_t value)
{
    return value < 0 ? -value : value;
}

// Up to five different values of one field over the band's strokes.
template <class Field>
int32_t DistinctValues(const CKVTGroup& band, Field field)
{
    int32_t seen[5];
    int32_t count = 0;
    for (int32_t position = 0; position < band.StrokeCount() && count < 5; ++position) {
        const CKVTStroke* stroke = band.StrokeAt(position);
        if (!stroke)
            continue;
        const int32_t value = field(*stroke);
        if (std::find(seen, seen + count, value) == seen + count)
            seen[count++] = value;
    }
    return count;
}

}  // namespace

int32_t BandBoundaries(const CKVTInk& ink, int32_t scale, CDataArr<int32_t>& boundaries)
{
    boundaries.Empty();
    if (ink.Count() == 0 || scale < 1)
        return 0;
    CDataArr<IntPair> events;  // {event number, y}
    if (!events.Grow(ink.Count() * 2))
        return 0;
    for (int32_t i = 0; i < ink.Count(); ++i) {
        const CKVTStroke& stroke = *ink.At(i);
        if (!TakesPart(stroke))
            continue;
        events.Append(IntPair{2 * i, stroke.box.top});
        events.Append(IntPair{2 * i + 1, stroke.box.bottom});
    }
    if (events.Count() == 0)
        return 0;
    if (!Sort(events.Data(), events.Count(), sizeof(IntPair), CompareBySecondThenFirst))
        return 0;
    CDataArr<int32_t> depths;
    if (!depths.Grow(events.Count()))
        return 0;
    int32_t depth = 0;
    for (const IntPair& event : events) {
        depth += event.first % 2 == 0 ? 1 : -1;
        if (depth < 0)
            return 0;
        depths.Append(depth);
    }
    int64_t last = int64_t(events[0].second) - 1;
    if (!boundaries.Append(int32_t(last)))
        return 0;
    for (int32_t j = 0; j + 1 < events.Count(); ++j) {
        const int64_t y = events[j].second;
        const int64_t next = events[j + 1].second;
        const int64_t mid = (y + 1 + next) / 2;
        const int64_t dy = next - y;
        const int64_t dist = mid - last;
        const int64_t t = ((dist / 2000) * dist) / 32000;
        const int64_t d = depths[j];
        const bool cut = t > d / std::max<int64_t>(dy / scale, 1) || (d == 0 && (dy * 10) / scale >= 30) ||
                         (d == 0 && dist / scale >= 10 && (dy * 10) / scale >= 20);
        if (cut) {
            if (!boundaries.Append(int32_t(mid)))
                return 0;
            last = mid;
        }
    }
    if (!boundaries.Append(int32_t(int64_t(events[events.Count() - 1].second) + 1)))
        return 0;
    return boundaries.Count();
}

int32_t SegmentPage(CKVTSession& session)
{
    CDataArr<int32_t> boundaries;
    if (BandBoundaries(session.Ink(), session.Scale(), boundaries) == 0)
        return 0;
    CKVTGroup& root = *session.Root();
    for (int32_t band = 0; band + 1 < boundaries.Count(); ++band) {
        std::unique_ptr<CKVTGroup> group(new (std::nothrow) CKVTGroup(&session, CKVTGroup::kPlainGroup));
        if (!group)
            return 0;
        for (int32_t i = 0; i < session.Ink().Count(); ++i) {
            const CKVTStroke& stroke = *session.Ink().At(i);
            const int64_t centre = VerticalCentre(stroke);
            if (TakesPart(stroke) && centre >= boundaries[band] && centre < boundaries[band + 1] &&
                !group->AddStroke(i, true))
                return 0;
        }
        if (!group->ShapePass(0))
            return 0;
        TableSurroundings around;
        if (std::unique_ptr<CTableGroup> table = DetectTable(*group, &around)) {
            // The text above the table comes first, then the table and the
            // text left of, right of and below it.
            if (around.above && !root.AddChild(std::move(around.above)))
                return 0;
            if (!root.AddChild(std::move(table)))
                return 0;
            for (std::unique_ptr<CKVTGroup>* part : {&around.left, &around.right, &around.below})
                if (*part && !root.AddChild(std::move(*part)))
                    return 0;
            continue;
        }
        if (std::unique_ptr<CChartGroup> chart = DetectChart(*group)) {
            if (!root.AddChild(std::move(chart)))
                return 0;
            continue;
        }
        if (IsTextBand(*group)) {
            std::unique_ptr<CTextGroup> text = CTextGroup::CopyOf(*group);
            if (!text || !root.AddChild(std::move(text)))
                return 0;
            continue;
        }
        if (!root.AddChild(std::move(group)))
            return 0;
    }
    return 1;
}

std::unique_ptr<CChartGroup> DetectChart(CKVTGroup& band)
{
    const int32_t strokes = band.StrokeCount();
    if (strokes < 3 || !band.Session())
        return nullptr;
    const int64_t scale = band.Session()->Scale();
    for (int32_t position = 0; position < strokes; ++position)
        band.StrokeAt(position)->chartFrame = -1;
    band.ShapePass(2);
    CDataArr<int32_t> frames;
    int64_t covered = 0;
    int64_t inside = 0;
    const CDataArr<ShapeAnswer*>& answers = band.Answers(AnswerList::B);
    for (int32_t k = 0; k < answers.Count(); ++k) {
        const ShapeAnswer& answer = *answers[k];
        if (answer.kind == ShapeKindArrow1 || answer.kind == ShapeKindArrow2) {
            covered += answer.strokeCount;
            continue;
        }
        if (answer.kind != ShapeKindTriangle && answer.kind != ShapeKindParallelogram &&
            answer.kind != ShapeKindEllipse)
            continue;
        FRect box;
        for (int16_t i = 0; i < answer.pointCount; ++i)
            box.AddPoint(answer.points[i].x, answer.points[i].y);
        if (box.Height() < 3 * scale || box.Width() < 4 * scale)
            continue;
        if (!frames.Append(k))
            return nullptr;
        covered += answer.strokeCount;
        for (int32_t position = 0; position < strokes; ++position) {
            CKVTStroke& stroke = *band.StrokeAt(position);
            const uint16_t id = uint16_t(stroke.id);
            const bool own = answer.strokeIds && std::find(answer.strokeIds, answer.strokeIds + answer.strokeCount,
                                                           id) != answer.strokeIds + answer.strokeCount;
            if (!own && box.Contains(stroke.box)) {
                ++inside;
                stroke.chartFrame = k;
            }
        }
    }
    const int64_t free = strokes - covered;
    const int64_t ratio = inside * 100 / (free == 0 ? 1 : free);
    if (frames.Count() < 2 || ratio < 70)
        return nullptr;
    std::unique_ptr<CChartGroup> chart = CChartGroup::CopyOf(band);
    if (!chart)
        return nullptr;
    for (int32_t frame : frames) {
        std::unique_ptr<CTextGroup> text(new (std::nothrow) CTextGroup(band.Session()));
        if (!text)
            return nullptr;
        text->lineScoring = false;
        for (int32_t position = 0; position < strokes; ++position) {
            if (band.StrokeAt(position)->chartFrame != frame)
                continue;
            const ShapeAnswer* inB = band.AnswerOf(position, AnswerList::B);
            const ShapeAnswer* inA = band.AnswerOf(position, AnswerList::A);
            if ((!inA && !inB) || !text->AddStroke(band.InkIndexAt(position), true))
                return nullptr;
            if ((inB && !text->AddAnswerCopy(*inB, AnswerList::B)) || (inA && !text->AddAnswerCopy(*inA, AnswerList::A)))
                return nullptr;
        }
        if (!chart->AddChild(std::move(text)))
            return nullptr;
    }
    return chart;
}

bool TextScore(CKVTGroup& band, int32_t& score)
{
    const int32_t strokes = band.StrokeCount();
    if (strokes == 0 || !band.Session())
        return false;
    const int32_t scale = band.Session()->Scale();
    int64_t heights = 0;
    for (int32_t position = 0; position < strokes; ++position)
        heights += band.StrokeAt(position)->box.Height();
    const int64_t meanHeight = heights / strokes;

    int64_t c = 0, pointTotal = 0, heightPoints = 0, heightSum = 0;
    for (int32_t position = 0; position < strokes; ++position) {
        CKVTStroke& stroke = *band.StrokeAt(position);
        if (!ComputeHandwritingFeatures(stroke))
            return false;
        stroke.textCandidate = true;
        const ShapeAnswer* simple = band.AnswerOf(position, AnswerList::A);
        if (simple && simple->pointCount <= 2)
            stroke.textCandidate = false;
        const int32_t form = StrokeFormCode(stroke, scale);
        if (form == 2 || (form == 3 && stroke.box.Height() < meanHeight / 3))
            stroke.textCandidate = false;
        if (stroke.textCandidate) {
            ++c;
            pointTotal += stroke.pointCount;
            heightPoints += stroke.box.Height() * stroke.pointCount;
            heightSum += stroke.box.Height();
        }
    }
    if (pointTotal == 0) {
        score = 0;  // no candidate: text
        return true;
    }
    const int64_t hP = heightPoints / pointTotal;
    const int64_t hC = heightSum / c;
    if (hP == 0 || hC == 0)
        return false;
    const int32_t attributes = DistinctValues(band, [](const CKVTStroke& s) { return s.attribute; });
    const int32_t widths = DistinctValues(band, [](const CKVTStroke& s) { return s.width; });

    // Squared spreads of full 32-bit coordinates need more than 64 bits.
    using Wide = __int128;
    Wide spreadP = 0, spreadC = 0;
    int64_t features[3] = {0, 0, 0}, codes = 0;
    const CKVTStroke* previous = nullptr;
    for (int32_t position = 0; position < strokes; ++position) {
        const CKVTStroke& stroke = *band.StrokeAt(position);
        if (!stroke.textCandidate)
            continue;
        const int64_t height = stroke.box.Height();
        spreadP += Wide(stroke.pointCount) * (hP - height) * (hP - height);
        spreadC += Wide(hC - height) * (hC - height);
        features[0] += stroke.oscillation;
        features[1] += stroke.irregularity;
        features[2] += stroke.backtracking;
        if (previous)
            codes += RelationCode(*previous, stroke, hP, false);
        previous = &stroke;
    }
    int64_t s = 0;
    if (strokes > 1) {
        const Wide s1 = (spreadP / pointTotal) * 16 / (Wide(hP) * hP);
        const Wide s2 = (spreadC / c) * 8 / (Wide(hC) * hC);
        const int64_t m = int64_t(std::min(std::max(s1, s2), std::max(std::min(s1, s2), Wide(12))));
        s = m - 5;
    }
    int64_t total = 0;
    for (int64_t feature : features)
        total += (feature + c / 2 + 40 * c) / c;
    int64_t r = codes;
    if (c > 1)
        r = codes < 1 ? (codes * 9) / (2 * c - 2) : (codes * 9) / (2 * c);
    total += r + s - 120;
    if (widths - 2 >= 1)
        total += widths - 2;
    if (attributes - 2 >= 1)
        total += attributes - 2;
    score = int32_t(std::clamp<int64_t>(total, INT32_MIN, INT32_MAX));
    return true;
}

bool IsTextBand(CKVTGroup& band)
{
    int32_t score = 0;
    return TextScore(band, score) && score < 3;
}

bool ComputeHandwritingFeatures(CKVTStroke& stroke)
{
    stroke.oscillation = stroke.irregularity = stroke.backtracking = 0;
    const int64_t height = stroke.box.Height();
    const int64_t width = stroke.box.Width();
    const int32_t n = stroke.pointCount;
    if (width == 0 || height == 0 || n < 2)
        return true;
    const KVT_POINT* p = stroke.points;
    const int64_t swing = std::max<int64_t>((height + 5) / 11, 1);

    CDataArr<int32_t> turns;  // y values of the vertical turning points
    int64_t direction = p[0].y <= p[1].y ? 1 : -1;
    for (int32_t i = 1; i < n - 1;) {
        int32_t j = i;
        if ((int64_t(p[i + 1].y) - p[i].y) * direction < 0) {
            while (j < n - 2 && Abs(int64_t(p[j + 1].y) - p[i].y) < swing)
                ++j;
            if ((int64_t(p[j + 1].y) - p[i].y) * direction < 0) {
                if (!turns.Append(p[i].y))
                    return false;
                direction = -direction;
            }
        }
        i = j + 1;
    }
    const int64_t k = turns.Count();
    int64_t average = height;
    if (k >= 2) {
        int64_t sum = 0;
        for (int32_t t = 0; t + 1 < k; ++t)
            sum += Abs(int64_t(turns[t + 1]) - turns[t]);
        const int64_t mean = sum / (k - 1);
        average = (sum + 1 + 2 * height) / (k + 1);
        int64_t irregularity = 0;
        for (int32_t t = 0; t + 1 < k; ++t) {
            const int64_t d = Abs(int64_t(turns[t + 1]) - turns[t]);
            const int64_t low = std::min(d, mean);
            irregularity += low == 0 ? 10 : std::max(d, mean) / low - 2;
        }
        if (k - 1 >= 5)
            irregularity = irregularity * 4 / (k - 1);
        stroke.irregularity = int32_t(irregularity * 4);
        if (mean == 0) {
            stroke.oscillation = 10;
        } else {
            if (!Sort(turns.Data(), turns.Count(), sizeof(int32_t), [](const void* a, const void* b) {
                    const int32_t x = *static_cast<const int32_t*>(a), y = *static_cast<const int32_t*>(b);
                    return x < y ? -1 : x > y ? 1 : 0;
                }))
                return false;
            const int64_t q = k / 8;
            const int64_t spread = int64_t(turns[int32_t(k - q - 1)]) - turns[int32_t(q)];
            int64_t oscillation = (2 * spread) / mean - 4;
            oscillation *= k == 2 ? 2 : k == 3 ? 3 : 4;
            stroke.oscillation = int32_t(std::min<int64_t>(oscillation, 15));
        }
    }

    int32_t first = 1;
    while (first < n && p[first].x >= p[first - 1].x)
        ++first;
    if (first == n)
        return true;
    const int64_t allowance = (4 * average) / 3;
    int64_t rightmost = p[first - 1].x;
    int64_t anchor = rightmost;
    int64_t starts = average / 4 < rightmost - p[0].x ? 1 : 0;
    bool rising = true;
    int64_t back = 0, total = 0;
    for (int32_t j = first; j < n; ++j) {
        const int64_t x = p[j].x;
        const int64_t before = p[j - 1].x;
        if (x > rightmost) {
            const int64_t penalty =
                rightmost == anchor
                    ? std::max<int64_t>(back - allowance, 0)
                    : std::max<int64_t>(back - std::min(allowance, std::max<int64_t>(rightmost - anchor, 0) + average / 2), 0);
            total += penalty;
            back = 0;
            if (rising && before < x)
                ++starts;
            rising = false;
            if (penalty > 0)
                anchor = rightmost;
            rightmost = x;
        } else {
            if (rising && before < x) {
                ++starts;
                rising = false;
            }
            if (x < before)
                rising = true;
            if (int16_t(starts) < 2)
                back = std::max(back, rightmost - x);
            else
                back += std::max<int64_t>(before - x, 0);
        }
    }
    total += std::max<int64_t>(back - allowance, 0);
    const int64_t r = total * 20 / width;
    stroke.backtracking = int32_t(2 * std::clamp<int64_t>(r - 1, 0, 17));
    return true;
}

int32_t StrokeFormCode(const CKVTStroke& stroke, int32_t scale)
{
    const int64_t u = scale;
    const int64_t tolerance = u / 11;
    const KVT_POINT* p = stroke.points;
    const int32_t n = stroke.pointCount;
    int64_t turnX = p[0].x, turnY = p[0].y;
    int64_t directionX = 0, directionY = 0;
    int64_t travelX = 0, travelY = 0;
    auto walk = [tolerance](int64_t previous, int64_t current, int64_t& turn, int64_t& direction, int64_t& travel) {
        const int64_t step = current - previous;
        if (direction == 0) {
            direction = step > 0 ? 1 : step < 0 ? -1 : 0;
        } else if (step * direction < 0) {
            travel += std::max<int64_t>(Abs(previous - turn) - tolerance, 0);
            turn = previous;
            direction = -direction;
        }
    };
    for (int32_t i = 1; i < n; ++i) {
        walk(p[i - 1].x, p[i].x, turnX, directionX, travelX);
        walk(p[i - 1].y, p[i].y, turnY, directionY, travelY);
    }
    travelX += std::max<int64_t>(Abs(p[n - 1].x - turnX) - tolerance, 0);
    travelY += std::max<int64_t>(Abs(p[n - 1].y - turnY) - tolerance, 0);
    const int64_t excessX = travelX - stroke.box.Width();
    const int64_t excessY = travelY - stroke.box.Height();
    if (std::max<int64_t>(excessY, 0) + std::max<int64_t>(excessX, 0) > u / 3)
        return 0;
    return stroke.box.Height() * 9 < stroke.box.Width() * 4 ? 2 : 3;
}

int32_t RelationCode(const CKVTStroke& a, const CKVTStroke& b, int64_t h, bool flag)
{
    const FRect& x = a.box;
    const FRect& y = b.box;
    h = std::min(h, (x.Height() + y.Height()) / 2);
    const bool near = int64_t(x.right) + 3 * h >= y.left;
    if (x.top <= y.bottom && x.bottom >= y.top) {
        if (x.right <= y.left && near)
            return flag ? 0 : -2;
        if (x.right - h > y.left)
            return 4;
        if (x.right - h / 3 > y.left)
            return flag ? 1 : 2;
        return 0;
    }
    if (flag)
        return 4;
    if (int64_t(x.bottom) + 2 * h >= y.top)
        return 1;
    if (x.top - h > y.bottom || x.right > y.left || !near)
        return 5;
    return 2;
}

}  // namespace kvt
