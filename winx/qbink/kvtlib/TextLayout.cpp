// How a text group's lines are written: underlines and strike-throughs
// drawn as separate strokes, paragraph breaks, lines that are not text and
// one-stroke lines written without their word.

#include "Bands.h"
#include "Session.h"
#include "TextGroup.h"

#include <algorithm>

namespace kvt {

namespace {

int64_t Abs(int64_t value)
{
    return value < 0 ? -value : value;
}

int64_t Along(const ReadingPoint& a, const ReadingPoint& b, int64_t x)
{
    const __int128 t = ((int64_t(b.x) - x) * 1024) / std::max<int64_t>(int64_t(b.x) - a.x, 1);
    return int64_t(((1024 - t) * b.y + t * a.y) >> 10);
}

// The 2-vertex horizontal segment of a stroke's line answer, ordered by x.
bool HorizontalSegment(const ShapeAnswer* answer, int64_t& xl, int64_t& yl, int64_t& xr, int64_t& yr)
{
    if (!answer || answer->kind != ShapeKindPolyline || answer->pointCount != 2)
        return false;
    xl = answer->points[0].x, yl = answer->points[0].y, xr = answer->points[1].x, yr = answer->points[1].y;
    if (3 * Abs(yr - yl) > Abs(xr - xl))
        return false;
    if (xl > xr) {
        std::swap(xl, xr);
        std::swap(yl, yr);
    }
    return true;
}

}  // namespace

void TestUnderline(int64_t xl, int64_t yl, int64_t xr, int64_t yr, const CTextUnit& word, int64_t typical,
                   bool& underline, bool& strike)
{
    underline = strike = false;
    const int64_t left = word.geometry.left, right = word.geometry.right, h = word.geometry.height;
    if (left >= right)
        return;
    const int64_t xs = std::max(left, xl), xe = std::min(right, xr);
    if (!(xe - xs > 3 * (right - left) / 4))
        return;
    const int64_t span = std::max<int64_t>(xr - xl, 1);
    int64_t ys = yl, ye = yr;
    if (xl < left) {
        const int64_t k = ((left - xl) * 1024) / span;
        ys = int64_t(((1024 - __int128(k)) * yl + __int128(k) * yr) >> 10);
    }
    if (xr > right) {
        const int64_t k = ((xr - right) * 1024) / span;
        ye = int64_t(((1024 - __int128(k)) * yr + __int128(k) * yl) >> 10);
    }
    const ReadingPoint* p = word.baseline;
    if (!(p[1].x + 5 < p[3].x))
        return;
    const int64_t bs = Along(p[1], p[3], xs), be = Along(p[1], p[3], xe);
    const int64_t us = Along(p[0], p[2], xs), ue = Along(p[0], p[2], xe);
    const int64_t w = std::max(word.MeanStrokeWidth(), 0);
    if (ys <= bs + typical + h && ye <= be + typical + h && bs <= ys + w / 2 && be <= ye + w / 2 &&
        Abs(be - ye) + Abs(bs - ys) <= xe - xs) {
        underline = true;
        return;
    }
    strike = Abs(ys - (bs + us) / 2) < h && Abs(ye - (ue + be) / 2) < h &&
             Abs(ys + ye - (ue + us + be + bs) / 2) < 3 * h / 5;
}

bool CTextGroup::ApplyUnderlineStrokes()
{
    const int64_t t = typicalWordHeight;
    CDataArr<IntPair> order;  // {underline index, middle y}
    for (int32_t i = 0; i < underlineStrokes.Count(); ++i) {
        const ShapeAnswer* answer = AnswerOf(underlineStrokes[i], AnswerList::A);
        if (!answer || answer->pointCount < 2)
            return false;
        if (!order.Append(IntPair{i, (int32_t(answer->points[0].y) + answer->points[1].y) / 2}))
            return false;
    }
    if (!Sort(order.Data(), order.Count(), sizeof(IntPair), CompareBySecondThenFirst))
        return false;
    int32_t start = 0;
    for (const IntPair& entry : order) {
        const ShapeAnswer* answer = AnswerOf(underlineStrokes[entry.first], AnswerList::A);
        int64_t xl = answer->points[0].x, yl = answer->points[0].y, xr = answer->points[1].x, yr = answer->points[1].y;
        if (xl > xr) {
            std::swap(xl, xr);
            std::swap(yl, yr);
        }
        const int64_t middle = entry.second;
        CDataArr<CTextUnit*> hits;
        CDataArr<int32_t> styles;
        for (int32_t l = start; l < lines.Count(); ++l) {
            const _LSLINE* line = lines[l];
            if (!line)
                return false;
            if (line->bottom + 5 * t / 2 < middle) {
                start = l + 1;
                continue;
            }
            if (line->top - t / 2 > middle)
                break;
            CDataArr<CTextUnit*> lineHits;
            CDataArr<int32_t> lineStyles;
            for (const _LSTRAPEZ* record : line->words) {
                if (!record || !record->word)
                    return false;
                bool underline = false, strike = false;
                TestUnderline(xl, yl, xr, yr, *record->word, t, underline, strike);
                if (underline || strike) {
                    lineHits.Append(record->word);
                    lineStyles.Append(underline ? CTextUnit::kUnderlined : CTextUnit::kStruck);
                }
            }
            if (lineHits.Count() > 0) {
                hits.Empty();
                styles.Empty();
                for (int32_t i = 0; i < lineHits.Count(); ++i) {
                    hits.Append(lineHits[i]);
                    styles.Append(lineStyles[i]);
                }
            }
        }
        for (int32_t i = 0; i < hits.Count(); ++i)
            hits[i]->flags |= styles[i];
    }
    return true;
}

bool CTextGroup::LinesIntoUnderlines()
{
    for (int32_t l = lines.Count() - 1; l >= 0; --l) {
        _LSLINE* line = lines[l];
        if (!line)
            return false;
        for (int32_t w = line->words.Count() - 1; w >= 0 && w < line->words.Count(); --w) {
            CTextUnit* word = line->words[w]->word;
            if (!word)
                return false;
            int64_t xl, yl, xr, yr;
            if (word->StrokeCount() != 1)
                continue;
            const int32_t position = [&] {
                for (int32_t p = 0; p < StrokeCount(); ++p)
                    if (InkIndexAt(p) == word->InkIndexAt(0))
                        return p;
                return -1;
            }();
            if (position < 0 || !HorizontalSegment(AnswerOf(position, AnswerList::A), xl, yl, xr, yr))
                continue;
            CTextUnit* target = nullptr;
            for (int32_t search = l; search >= l - 1 && search >= 0 && !target; --search)
                for (int32_t v = lines[search]->words.Count() - 1; v >= 0; --v) {
                    CTextUnit* other = lines[search]->words[v]->word;
                    if (other == word)
                        continue;
                    bool underline = false, strike = false;
                    TestUnderline(xl, yl, xr, yr, *other, typicalWordHeight, underline, strike);
                    if (underline) {
                        target = other;
                        break;
                    }
                }
            if (!target)
                continue;
            target->flags |= CTextUnit::kUnderlined;
            line->words.RemoveAt(w);
            if (!RemoveWord(word))
                return false;
        }
        if (line->words.Count() == 0) {
            delete line;
            lines.RemoveAt(l);
        } else {
            line->Update();
        }
    }
    return true;
}

void CTextGroup::ClassifyLines()
{
    for (_LSLINE* line : lines) {
        auto classOf = [&](auto field) {
            int32_t values[3], counts[3], used = 0, total = 0;
            for (const _LSTRAPEZ* record : line->words)
                for (int32_t s = 0; s < record->word->StrokeCount(); ++s) {
                    const CKVTStroke* stroke = record->word->StrokeAt(s);
                    if (!stroke)
                        continue;
                    ++total;
                    const int32_t value = field(*stroke);
                    int32_t slot = int32_t(std::find(values, values + used, value) - values);
                    if (slot < used)
                        ++counts[slot];
                    else if (used < 3)
                        values[used] = value, counts[used++] = 0;
                }
            // The first occurrence takes the slot; later ones count.
            for (int32_t slot = 0; slot < used; ++slot)
                if (counts[slot] > total / 2)
                    return values[slot];
            return -1;
        };
        line->attributeClass = classOf([](const CKVTStroke& s) { return s.attribute; });
        line->widthClass = classOf([](const CKVTStroke& s) { return s.width; });
        line->allUnderlined = true;
        for (const _LSTRAPEZ* record : line->words)
            if (!(record->word->flags & CTextUnit::kUnderlined))
                line->allUnderlined = false;
    }
}

void CTextGroup::FindParagraphs()
{
    const int32_t n = lines.Count();
    for (_LSLINE* line : lines)
        line->paragraphEnd = line->styleChange = line->indented = false;
    if (n < 2)
        return;
    int64_t sum = 0;
    for (int32_t i = 0; i + 1 < n; ++i)
        sum += std::max<int64_t>(int64_t(lines[i + 1]->top) - lines[i]->bottom, 0);
    const int64_t mean = std::max<int64_t>(sum / (n - 1), 1);
    for (int32_t i = 0; i < n; ++i) {
        _LSLINE& line = *lines[i];
        const int64_t height = int64_t(line.bottom) - line.top;
        if (i + 1 < n) {
            const _LSLINE& next = *lines[i + 1];
            const int64_t gap = std::max<int64_t>(int64_t(next.top) - line.bottom, 0);
            if (gap > 7 * mean / 4 && gap >= (height + (int64_t(next.bottom) - next.top) + 2) / 2)
                line.paragraphEnd = true;
            if (line.words.Count() > 0 && next.words.Count() > 0 &&
                int64_t(line.words[0]->left) - next.words[0]->left > 3 * int64_t(line.averageHeight) / 2)
                line.indented = true;
        }
        if (i >= 1) {
            const _LSLINE& above = *lines[i - 1];
            if ((line.attributeClass >= 0 && above.attributeClass >= 0 && line.attributeClass != above.attributeClass) ||
                (line.widthClass >= 0 && above.widthClass >= 0 && line.widthClass != above.widthClass))
                line.styleChange = true;
        }
    }
}

void CTextGroup::ScoreLines()
{
    const int32_t n = lines.Count();
    for (_LSLINE* line : lines) {
        line->isText = true;
        line->noWords = false;
        line->textScore = 0;
    }
    CDataArr<int64_t> smallest;  // smallest gap between line i and i + 1
    smallest.Grow(std::max(n, 1));
    for (int32_t i = 0; i + 1 < n; ++i) {
        int64_t least = 0;
        LineGap(*lines[i], *lines[i + 1], least);
        smallest.Append(least);
    }
    for (int32_t i = 0; i < n; ++i) {
        _LSLINE& line = *lines[i];
        if (line.words.Count() == 0)
            continue;
        const int64_t h = line.averageHeight;
        int64_t p = 0, c = 0, heights = 0, strokes = 0, framed = 0;
        __int128 heightPoints = 0;
        for (const _LSTRAPEZ* record : line.words)
            for (int32_t s = 0; s < record->word->StrokeCount(); ++s) {
                const CKVTStroke* stroke = record->word->StrokeAt(s);
                ++strokes;
                framed += stroke->framed ? 15 : 0;
                if (!stroke->textCandidate)
                    continue;
                p += stroke->pointCount;
                heightPoints += __int128(stroke->box.Height()) * stroke->pointCount;
                ++c;
                heights += stroke->box.Height();
            }
        using Wide = __int128;
        const int64_t hP = p ? int64_t(heightPoints / p) : 0, hC = c ? heights / c : 0;
        Wide q1 = 0, q2 = 0;
        int64_t features[3] = {0, 0, 0}, relation = 0, relations = 0;
        for (const _LSTRAPEZ* record : line.words) {
            const CKVTStroke* previous = nullptr;
            for (int32_t s = 0; s < record->word->StrokeCount(); ++s) {
                const CKVTStroke* stroke = record->word->StrokeAt(s);
                if (!stroke->textCandidate)
                    continue;
                q1 += Wide(stroke->box.Height() - hP) * (stroke->box.Height() - hP);
                q2 += Wide(stroke->box.Height() - hC) * (stroke->box.Height() - hC);
                features[0] += stroke->oscillation;
                features[1] += stroke->irregularity;
                features[2] += stroke->backtracking;
                if (previous) {
                    relation += RelationCode(*previous, *stroke, h, true);
                    ++relations;
                }
                previous = stroke;
            }
        }
        for (int32_t w = 1; w < line.words.Count(); ++w) {
            const _LSTRAPEZ& a = *line.words[w - 1];
            const _LSTRAPEZ& b = *line.words[w];
            int64_t t = 0;
            if (b.left <= a.right)
                t = 3 * int64_t(b.left) < 3 * int64_t(a.right) - (int64_t(b.height) + a.height + h) ? 8 : 4;
            auto single = [](const _LSTRAPEZ& r) {
                return r.word->StrokeCount() == 1 && r.word->StrokeAt(0)->textCandidate;
            };
            if (!single(a) && !single(b)) {
                const int64_t dx = Abs((int64_t(b.left) + b.right) - (int64_t(a.left) + a.right)) / 2;
                const int64_t dy = Abs((int64_t(b.topLeft) + b.bottomLeft + b.topRight + b.bottomRight) -
                                       (int64_t(a.topLeft) + a.bottomLeft + a.topRight + a.bottomRight)) / 4;
                t += dx == 0 ? 8 : 2 * std::min<int64_t>(2 * dy / dx, 4);
            }
            relation += 2 * std::min<int64_t>(t, 14);
            relations += 2;
        }
        if (strokes == 0)
            continue;
        int64_t f = (framed + 40 * strokes + strokes / 2) / strokes - 40;
        if (f > 7)
            f = 3 * f - 14;
        if (c == 0) {
            if (f > 6)
                line.isText = false;
            continue;
        }
        int64_t spread = 0;
        if (hP != 0 && hC != 0)
            spread = int64_t(std::max((q1 / c) * 14 / (Wide(hP) * hP), (q2 / c) * 7 / (Wide(hC) * hC))) - 5;
        int64_t m = 0;
        for (int64_t feature : features)
            m += (feature + 40 * c + c / 2) / c - 40;
        const int64_t rel = relations > 0 ? (4 * relation + 40 * relations + relations / 2) / relations - 40 : relation;
        int64_t v = 0;
        if (i > 0)
            v += std::max<int64_t>(-smallest[i - 1], 0);
        if (i + 1 < n)
            v += std::max<int64_t>(-smallest[i], 0);
        if (i == 0 || i == n - 1)
            v = (3 * v + 1) / 2;
        const int64_t o = h > 0 ? std::min<int64_t>((8 * v + h / 2) / h, 9) : 0;
        const int64_t score = m + o + f + rel + spread;
        line.textScore = int32_t(std::clamp<int64_t>(score, INT32_MIN, INT32_MAX));
        if (score > 0)
            line.isText = false;
    }
    if (n < 2)
        return;
    // The neighbour vote: every vote is taken before any is applied.
    CDataArr<int64_t> weight;
    CDataArr<uint8_t> notText;
    weight.Grow(n);
    notText.Grow(n);
    for (int32_t i = 0; i < n; ++i) {
        int64_t w = (5 * int64_t(lines[i]->words.Count()) + 1) / 2;
        for (const _LSTRAPEZ* record : lines[i]->words)
            w += record->word->StrokeCount();
        if (w > 7)
            w = 7 + (w - 7) / 2;
        weight.Append(std::min<int64_t>(w, 12));
        notText.Append(0);
    }
    for (int32_t i = 0; i < n; ++i) {
        const _LSLINE& line = *lines[i];
        const int64_t h = line.averageHeight;
        if (!line.isText || h <= 0)
            continue;
        int64_t s = 0, v = 0;
        for (int32_t j : {i - 2, i - 1, i + 1, i + 2}) {
            if (j < 0 || j >= n)
                continue;
            int64_t least = 0;
            LineGap(*lines[std::min(i, j)], *lines[std::max(i, j)], least);
            const int64_t g = std::max<int64_t>(least, 1);
            const int64_t u = std::min<int64_t>(30 * h / (h + g), 30);
            const _LSLINE& other = *lines[j];
            const int64_t clamped = other.isText ? std::max<int64_t>(other.textScore, -14)
                                                 : std::min<int64_t>(other.textScore, 10);
            v += weight[j] * clamped * u;
            s += (j == i - 2 || j == i + 2) ? u : std::max((u + 21) / 2, u);
        }
        if (s != 0 && (weight[i] * line.textScore * s * 3) / 2 + v > 0)
            notText[i] = 1;
    }
    for (int32_t i = 0; i < n; ++i)
        if (notText[i])
            lines[i]->isText = false;
}

void CTextGroup::MarkLinesWithoutWords()
{
    const bool applies = lines.Count() >= 2 && !(parent_ && (parent_->GroupKindOf() == kChartGroup ||
                                                               parent_->GroupKindOf() == kTableGroup));
    for (_LSLINE* line : lines)
        line->noWords = applies && line->words.Count() == 1 && line->words[0]->word->StrokeCount() < 2;
}

}  // namespace kvt
