// Line pieces before recognition, lines after it, lists and line gaps.

#include "Bands.h"
#include "Session.h"
#include "TextGroup.h"

#include <algorithm>
#include <new>

namespace kvt {

namespace {

int64_t Abs(int64_t value)
{
    return value < 0 ? -value : value;
}

bool Closed(const CKVTStroke& stroke, int64_t u)
{
    const int32_t n = stroke.pointCount;
    const int64_t r = (stroke.box.Width() + stroke.box.Height()) / 5;
    const KVT_POINT& first = stroke.Point(0);
    const KVT_POINT& last = stroke.Point(n - 1);
    if (ApproximateDistance(first.x, first.y, last.x, last.y) > std::max(r, 3 * u))
        return false;
    const int64_t near = std::max(u / 2, r / 2);
    for (int32_t i = n - 1; i >= (4 * int64_t(n)) / 5 && i >= 0; --i)
        if (ApproximateDistance(first.x, first.y, stroke.Point(i).x, stroke.Point(i).y) <= near)
            return true;
    return false;
}

int64_t Overlap(int64_t a0, int64_t a1, int64_t b0, int64_t b1)
{
    return std::min(a1, b1) - std::max(a0, b0);
}

}  // namespace

void _LSLINE::Update()
{
    if (words.Count() == 0)
        return;
    int64_t top = INT32_MAX, bottom = INT32_MIN, heights = 0;
    for (const _LSTRAPEZ* record : words) {
        top = std::min(top, record->Top());
        bottom = std::max(bottom, record->Bottom());
        heights += record->MeanHeight();
    }
    this->top = int32_t(top);
    this->bottom = int32_t(bottom);
    averageHeight = int32_t(heights / words.Count());
}

int32_t TypicalStrokeHeight(const CKVTUnit& unit)
{
    const int32_t count = unit.StrokeCount();
    if (count == 0)
        return -1;
    int64_t sum = 0;
    for (int32_t position = 0; position < count; ++position)
        sum += unit.StrokeAt(position)->box.Height();
    const int64_t mean = sum / count;
    int64_t typical = 0, k = 0;
    for (int32_t position = 0; position < count; ++position) {
        const int64_t h = unit.StrokeAt(position)->box.Height();
        if (2 * h >= mean && h <= 2 * mean) {
            typical += h;
            ++k;
        }
    }
    return int32_t(k == 0 ? mean : typical / k);
}

bool SelectStrokes(CTextGroup& group, CKVTUnit& selection)
{
    const int32_t count = group.StrokeCount();
    const int64_t s = std::max(TypicalStrokeHeight(group), 0);
    const int64_t u = group.Session() ? group.Session()->Scale() : 32;
    const int64_t a = 5 * s / 2, b = 9 * s / 2;
    for (int32_t position = 0; position < count; ++position)
        group.StrokeAt(position)->framed = false;
    for (int32_t position = 0; position < count; ++position) {
        const CKVTStroke& stroke = *group.StrokeAt(position);
        const ShapeAnswer* answer = group.AnswerOf(position, AnswerList::A);
        if (!answer)
            continue;
        const int64_t h = stroke.box.Height(), w = stroke.box.Width();
        const int32_t kind = answer->kind;
        if ((kind == ShapeKindTriangle || kind == ShapeKindParallelogram || kind == ShapeKindEllipse) && h > a)
            continue;
        if (kind == ShapeKindPolyline &&
            ((answer->pointCount > 3 && h > 7 * s / 2) || (answer->pointCount > 2 && h > b) || h > 11 * s / 2))
            continue;
        auto span = [&](int32_t i, int32_t j) {
            return Abs(int64_t(answer->points[j].x) - answer->points[i].x) +
                   Abs(int64_t(answer->points[j].y) - answer->points[i].y);
        };
        if ((kind == ShapeKindArrow1 && answer->pointCount >= 2 && span(0, 1) > a) ||
            (kind == ShapeKindArrow2 && answer->pointCount >= 5 && span(3, 4) > a))
            continue;
        if (w + h > b && h > 0 && w > 0 && Closed(stroke, u)) {
            // Hostile coordinates make these products exceed 64 bits.
            __int128 sumA = 0, sumB = 0;
            for (int32_t other = 0; other < count; ++other) {
                if (other == position)
                    continue;
                CKVTStroke& inner = *group.StrokeAt(other);
                const int64_t ow = Overlap(stroke.box.left, stroke.box.right, inner.box.left, inner.box.right);
                const int64_t oh = Overlap(stroke.box.top, stroke.box.bottom, inner.box.top, inner.box.bottom);
                if (ow < 1 || oh < 1)
                    continue;
                sumA += __int128(oh * 16 / std::max<int64_t>(inner.box.Height(), 1)) * ow;
                sumB += __int128(ow * 16 / std::max<int64_t>(inner.box.Width(), 1)) * oh;
                if (oh * 4 >= 3 * inner.box.Height() && ow * 4 >= 3 * inner.box.Width())
                    inner.framed = true;
            }
            if (sumA / 16 > w / 2 && sumB / 16 > h / 2)
                continue;
        }
        if (kind == ShapeKindPolyline && answer->pointCount == 2) {
            const int64_t dx = int64_t(answer->points[1].x) - answer->points[0].x;
            const int64_t dy = int64_t(answer->points[1].y) - answer->points[0].y;
            const int64_t squared = dx * dx + dy * dy;
            const __int128 s2 = __int128(s) * s;
            if (squared >= 25 * s2 / 3 && 2 * Abs(dy) <= Abs(dx)) {
                if (!group.underlineStrokes.Append(position))
                    return false;
                continue;
            }
            if (squared >= 121 * s2 / 4)
                continue;
        }
        if (!selection.AddStroke(group.InkIndexAt(position), true) || !group.selectionMap.Append(position))
            return false;
    }
    return true;
}

namespace {

// A piece of a line being assembled from the selection.
struct Piece {
    CDataArr<int32_t> members;
    int64_t top = 0, bottom = 0;
    int64_t left = 0;  // the box's left edge (L2, pulled by small strokes)
    int64_t right = 0;
    int64_t innerLeft = 0;  // L1
    FRect last;
    bool loose = false;  // opened by a flat stroke or a mark, not yet continued
    _LSTRAPEZ record;
};

class PieceAssigner {
public:
    PieceAssigner(const CKVTUnit& selection, int64_t u, CDataArr<int32_t>& lineOf)
        : selection_(selection), u_(u), lineOf_(lineOf)
    {
        s_ = std::max<int64_t>(TypicalStrokeHeight(selection), 2 * u / 5);
        s_ = std::max<int64_t>(s_, 1);
    }

    int32_t Run();

private:
    const FRect& Box(int32_t i) const { return selection_.StrokeAt(i)->box; }
    bool Open(int32_t i);
    void Recompute(Piece& piece);
    void Join(Piece& piece, int32_t i);
    void Close(Piece& piece);
    int32_t JoinEarlier(int32_t i, int64_t t, int32_t mode);
    bool IsMark(const FRect& box, int32_t form, int32_t& mode) const;

    const CKVTUnit& selection_;
    int64_t u_;
    int64_t s_;
    CDataArr<int32_t>& lineOf_;
    COwningArr<Piece> pieces_;
};

bool PieceAssigner::Open(int32_t i)
{
    std::unique_ptr<Piece> piece(new (std::nothrow) Piece);
    if (!piece || !piece->members.Append(i))
        return false;
    const FRect& box = Box(i);
    piece->right = box.right;
    piece->innerLeft = std::min<int64_t>(box.left, piece->right - s_);
    piece->left = std::max(std::min<int64_t>(box.left, piece->right - 2 * s_), piece->right - 3 * s_);
    piece->last = box;
    int32_t mode = 0;
    piece->loose = StrokeFormCode(*selection_.StrokeAt(i), int32_t(u_)) == 2 ||
                   IsMark(box, StrokeFormCode(*selection_.StrokeAt(i), int32_t(u_)), mode);
    lineOf_[i] = pieces_.Count();
    Recompute(*piece);
    if (!pieces_.Append(piece.get()))
        return false;
    piece.release();
    return true;
}

void PieceAssigner::Recompute(Piece& piece)
{
    int64_t top = INT64_MAX, bottom = INT64_MIN;
    for (int32_t member : piece.members) {
        const FRect& box = Box(member);
        if (box.right >= piece.left && box.left <= piece.right) {
            top = std::min<int64_t>(top, box.top);
            bottom = std::max<int64_t>(bottom, box.bottom);
        }
    }
    if (top > bottom) {
        const FRect& box = Box(piece.members[0]);
        top = box.top;
        bottom = box.bottom;
    }
    const int64_t d = bottom - top;
    const int64_t m = std::max<int64_t>(((5 * s_) / 4 - std::max<int64_t>(d - 3 * s_ / 2, 0)) / 2, 0);
    piece.top = top - std::max(m, u_ / 3);
    piece.bottom = bottom + std::max(m, u_ / 4);
}

void PieceAssigner::Join(Piece& piece, int32_t i)
{
    const FRect& box = Box(i);
    if (box.left < piece.left && box.Width() < 3 * (piece.right - piece.left) &&
        box.Height() < 3 * (piece.bottom - piece.top) && StrokeFormCode(*selection_.StrokeAt(i), int32_t(u_)) != 2)
        piece.left = (piece.left + 4 * int64_t(box.left) + 2) / 5;
    piece.members.Append(i);
    piece.last = box;
    lineOf_[i] = pieces_.Count() - 1;
    Recompute(piece);
}

bool PieceAssigner::IsMark(const FRect& box, int32_t form, int32_t& mode) const
{
    const int64_t w = box.Width(), h = box.Height();
    if ((w <= s_ / 3 && h <= s_ / 3) || w + h <= s_ / 2) {
        mode = 2;
        return true;
    }
    if ((form == 2 || form == 3) && w + h <= s_) {
        mode = 1;
        return true;
    }
    return false;
}

int32_t PieceAssigner::JoinEarlier(int32_t i, int64_t t, int32_t mode)
{
    const Piece& current = *pieces_[pieces_.Count() - 1];
    const int32_t currentLine = pieces_.Count() - 1;
    const FRect& a = Box(i);
    int64_t best = INT64_MAX;
    int32_t bestLine = -1;
    for (int32_t j = i; j >= 0; --j) {
        int64_t top, bottom, left, right;
        int32_t line;
        if (j == i) {
            top = current.top, bottom = current.bottom, left = current.left, right = current.right;
            line = currentLine;
        } else {
            line = lineOf_[j];
            if (line < 0 || (mode == 1 && line != currentLine))
                continue;
            const FRect& box = Box(j);
            top = box.top, bottom = box.bottom, left = box.left, right = box.right;
        }
        const int64_t horizontal = std::max(left - a.right, a.left - right);
        int64_t above = a.top - bottom;
        if (mode == 1)
            above = std::max(above, t + 1);
        const int64_t below = (top - a.bottom) / 2;
        const int64_t gap = std::max(horizontal, std::max(above, below));
        const int64_t weighted = gap * (3 * int64_t(i) - j) / std::max<int64_t>(3 * int64_t(i), 1);
        if (weighted >= t)
            continue;
        if (line == currentLine)
            return currentLine;
        if (weighted < best) {
            best = weighted;
            bestLine = line;
        }
    }
    return bestLine;
}

void PieceAssigner::Close(Piece& piece)
{
    _LSTRAPEZ& r = piece.record;
    int64_t left = INT64_MAX, right = INT64_MIN;
    int32_t leftMember = -1, rightMember = -1;
    for (int32_t member : piece.members) {
        const FRect& box = Box(member);
        if (box.left < left)
            left = box.left, leftMember = member;
        if (box.right > right)
            right = box.right, rightMember = member;
    }
    int64_t topL = Box(leftMember).top, botL = Box(leftMember).bottom;
    int64_t topR = Box(rightMember).top, botR = Box(rightMember).bottom;
    for (int32_t member : piece.members) {
        const FRect& box = Box(member);
        const int64_t h = box.Height();
        auto widen = [&](int64_t distance, int64_t& top, int64_t& bottom) {
            if (distance > h) {
                top = std::min(top, box.top - h + distance);
                bottom = std::max(bottom, box.bottom + h - distance);
            } else {
                top = std::min<int64_t>(top, box.top);
                bottom = std::max<int64_t>(bottom, box.bottom);
            }
        };
        widen(box.left - left, topL, botL);
        widen(right - box.right, topR, botR);
    }
    r.left = int32_t(left);
    r.right = int32_t(right);
    r.topLeft = int32_t(topL);
    r.bottomLeft = int32_t(botL);
    r.topRight = int32_t(topR);
    r.bottomRight = int32_t(botR);
}

int32_t PieceAssigner::Run()
{
    const int32_t n = selection_.StrokeCount();
    if (n == 0 || !lineOf_.Grow(n))
        return 0;
    lineOf_.SetCount(n);
    for (int32_t i = 0; i < n; ++i)
        lineOf_[i] = -1;
    if (!Open(0))
        return 0;
    for (int32_t i = 1; i < n; ++i) {
        Piece& piece = *pieces_[pieces_.Count() - 1];
        const FRect& box = Box(i);
        const int64_t reach = piece.bottom + (piece.loose ? s_ : 0);
        bool continues = box.top <= reach && box.bottom >= piece.top && box.left - 3 * s_ <= piece.right;
        if (continues && box.right <= piece.right && box.left < piece.left)
            continues = false;
        if (continues) {
            if (box.right > piece.right) {
                const int64_t l2 = std::max(std::min({int64_t(box.left), piece.innerLeft, box.right - 2 * s_}),
                                            box.right - 3 * s_);
                piece.innerLeft = std::min(std::max<int64_t>(piece.innerLeft, box.left), box.right - s_);
                piece.left = l2;
                piece.right = box.right;
            }
            piece.loose = false;
            Join(piece, i);
            continue;
        }
        const int32_t form = StrokeFormCode(*selection_.StrokeAt(i), int32_t(u_));
        const int64_t cx = (int64_t(box.left) + box.right) / 2, cy = (int64_t(box.top) + box.bottom) / 2;
        int32_t joined = -1;
        int32_t mode = 0;
        if (form == 2)
            joined = JoinEarlier(i, std::max<int64_t>(s_ / 6, 1), 2);
        else if (form == 3 && box.Width() < piece.right - piece.left &&
                 2 * box.Height() < 3 * (piece.bottom - piece.top) && cx > piece.last.left && cx < piece.last.right &&
                 cy > piece.top && cy < piece.bottom)
            joined = JoinEarlier(i, std::max<int64_t>(s_ / 3, 1), 1);
        else if (IsMark(box, form, mode))
            joined = JoinEarlier(i, std::max<int64_t>(3 * s_ / 10, 1), mode);
        if (joined == pieces_.Count() - 1) {
            Join(piece, i);
        } else if (joined >= 0) {
            lineOf_[i] = joined;
        } else {
            Close(piece);
            if (!Open(i))
                return 0;
        }
    }
    Close(*pieces_[pieces_.Count() - 1]);

    // Pieces in the order of their centres are folded into kept pieces.
    const int32_t count = pieces_.Count();
    CDataArr<IntPair> order;
    CDataArr<int32_t> keptOf;
    CDataArr<_LSTRAPEZ> kept;
    if (!order.Grow(count) || !keptOf.Grow(count) || !kept.Grow(count))
        return 0;
    for (int32_t p = 0; p < count; ++p)
        order.Append(IntPair{p, int32_t(pieces_[p]->record.Centre())});
    if (!Sort(order.Data(), order.Count(), sizeof(IntPair), CompareBySecondThenFirst))
        return 0;
    keptOf.SetCount(count);
    for (const IntPair& entry : order) {
        const _LSTRAPEZ& p = pieces_[entry.first]->record;
        int32_t into = -1;
        for (int32_t k = 0; k < kept.Count(); ++k) {
            _LSTRAPEZ& m = kept[k];
            const int64_t ov = std::max<int64_t>(
                0, std::min({int64_t(m.bottomLeft), int64_t(m.bottomRight), int64_t(p.bottomLeft), int64_t(p.bottomRight)}) -
                       std::max({int64_t(m.topLeft), int64_t(m.topRight), int64_t(p.topLeft), int64_t(p.topRight)}));
            const int64_t least = 2 * s_ / 5;
            if (m.left < p.left && p.right < m.right) {
                if (ov >= std::max(std::min(m.MeanHeight() / 2, p.MeanHeight() * 4 / 5), least))
                    into = k;
            } else if (p.left < m.left && m.right < p.right) {
                if (ov >= std::max(std::min(p.MeanHeight() / 2, m.MeanHeight() * 4 / 5), least)) {
                    into = k;
                    m = p;
                }
            } else {
                const int64_t ov2 = std::max<int64_t>(0, std::min<int64_t>(p.bottomLeft, m.bottomRight) -
                                                             std::max<int64_t>(p.topLeft, m.topRight));
                const int64_t ends = std::min(int64_t(p.bottomLeft) - p.topLeft, int64_t(m.bottomRight) - m.topRight);
                if (ov2 >= std::max(least, 2 * ends / 3)) {
                    into = k;
                    m = p;
                }
            }
        }
        if (into < 0) {
            into = kept.Count();
            kept.Append(p);
        }
        keptOf[entry.first] = into;
    }
    for (int32_t i = 0; i < n; ++i)
        lineOf_[i] = lineOf_[i] >= 0 ? keptOf[lineOf_[i]] : 0;
    return kept.Count();
}

}  // namespace

int32_t AssignLinePieces(const CKVTUnit& selection, int32_t scale, CDataArr<int32_t>& lineOfStroke)
{
    PieceAssigner assigner(selection, scale, lineOfStroke);
    return assigner.Run();
}

int32_t Interpolate(int64_t x, int64_t x0, int64_t x1, int64_t v0, int64_t v1)
{
    if (x <= x0)
        return int32_t(v0);
    if (x >= x1)
        return int32_t(v1);
    const int64_t t = (x1 - x) * 128 / std::max<int64_t>(x1 - x0, 1);
    return int32_t((t * v0 + (128 - t) * v1) / 128);
}

int32_t JoinScore(const _LSTRAPEZ& a, const _LSTRAPEZ& b, int64_t h, int64_t k, int64_t u, int64_t g)
{
    const int64_t m = std::max(3 * u / 5, g);
    h = std::max(h, 3 * u / 5);
    int64_t e = 0;
    if (b.left > a.right)
        e = std::clamp(((int64_t(b.left) - a.right) * k) >> 10, -m / 2, m / 2);
    const int64_t ends = int64_t(a.topRight) + a.bottomRight - b.topLeft - b.bottomLeft;
    const int64_t d = std::min(Abs(ends + 2 * e) / 2, Abs(ends) / 2);
    const int64_t ha = int64_t(a.bottomRight) - a.topRight, hb = int64_t(b.bottomLeft) - b.topLeft;
    const int64_t t1 = std::max((m + 2 * (ha + hb)) / 5, (2 * h + std::max(ha, hb)) / 3);
    const int64_t t2 = std::max(std::min(ha, (ha + m) / 2), std::min(hb, (hb + m) / 2));
    const int64_t limit = std::max({t1, t2, std::max(ha / 2, hb / 2) + 1});
    if (d > limit)
        return -1;
    const int32_t vertical = Interpolate(d, std::max(ha / 2, hb / 2), limit, 100, 0);
    if (b.left <= std::max<int64_t>(a.left, a.right - 4 * h / 3))
        return -1;
    const int64_t gap = int64_t(b.left) - a.right;
    const int32_t horizontal =
        std::min(Interpolate(gap, -4 * h / 3, h / 4, 0, 100), Interpolate(gap, 2 * h, 10 * h, 100, 33));
    return vertical + horizontal;
}

namespace {

int64_t Slope(const _LSLINE& line, int32_t p, int64_t g)
{
    const _LSTRAPEZ& r = *line.words[p];
    int64_t slope = 0;
    bool done = false;
    if (p > 0) {
        const _LSTRAPEZ& q = *line.words[p - 1];
        const int64_t hq = q.MeanHeight(), hr = r.MeanHeight();
        if (3 * hq >= 2 * g && 2 * hr >= g && hq <= 2 * hr && hr <= 2 * hq && r.Centre() != q.Centre()) {
            slope = (r.Middle() - q.Middle()) * 1024 / (r.Centre() - q.Centre());
            done = true;
        }
    }
    if (!done) {
        const int64_t smaller = std::min(int64_t(r.bottomLeft) - r.topLeft, int64_t(r.bottomRight) - r.topRight);
        const int64_t width = int64_t(r.right) - r.left;
        if (3 * smaller >= g && width != 0)
            slope = ((int64_t(r.topRight) + r.bottomRight) / 2 - (int64_t(r.topLeft) + r.bottomLeft) / 2) * 1024 / width;
    }
    return std::clamp<int64_t>(slope, -1024, 1024);
}

}  // namespace

int32_t CTextGroup::ChainLines()
{
    FreeLines();
    const int64_t u = session_ ? session_->Scale() : 32;
    const int64_t g = typicalWordHeight;
    _LSLINE* lastLine = nullptr;
    int32_t lastPosition = -1;
    auto score = [&](const _LSTRAPEZ& a, const _LSTRAPEZ& b, int64_t h, int64_t k) { return JoinScore(a, b, h, k, u, g); };
    for (int32_t r = 0; r < wordRecords.Count(); ++r) {
        _LSTRAPEZ* record = &wordRecords[r];
        _LSLINE* placed = nullptr;
        int32_t placedAt = -1;
        // The fast path: after the previous record.
        if (lastLine) {
            _LSLINE& c = *lastLine;
            const _LSTRAPEZ& previous = *c.words[lastPosition];
            const int32_t fast = score(previous, *record, c.averageHeight, Slope(c, lastPosition, g));
            if (fast >= 152) {
                if (lastPosition == c.words.Count() - 1) {
                    if (!c.words.Append(record))
                        return -1;
                    placed = &c, placedAt = c.words.Count() - 1;
                } else {
                    const _LSTRAPEZ& next = *c.words[lastPosition + 1];
                    const int32_t kept = score(previous, next, c.averageHeight, Slope(c, lastPosition, g));
                    if (fast > 170 && kept + std::max(20, score(next, *record, c.averageHeight, 0)) < fast) {
                        _LSLINE* split = AddLine();
                        if (!split)
                            return -1;
                        for (int32_t i = 0; i <= lastPosition; ++i)
                            split->words.Append(c.words[i]);
                        split->words.Append(record);
                        for (int32_t i = 0; i <= lastPosition; ++i)
                            c.words.RemoveAt(0);
                        c.Update();
                        placed = split, placedAt = split->words.Count() - 1;
                    }
                }
            }
        }
        if (!placed) {
            int32_t bestAfter = -1, bestBefore = -1, bestInsert = -1;
            _LSLINE *afterLine = nullptr, *beforeLine = nullptr, *insertLine = nullptr;
            int32_t insertGap = -1;
            for (int32_t l = lines.Count() - 1; l >= 0; --l) {
                _LSLINE& line = *lines[l];
                const int64_t meanTop = (int64_t(record->topLeft) + record->topRight) / 2;
                const int64_t meanBottom = (int64_t(record->bottomLeft) + record->bottomRight) / 2;
                if (line.words.Count() == 0 || !(line.top - 3 * g < meanBottom && meanTop < line.bottom + 3 * g))
                    continue;
                const int32_t last = line.words.Count() - 1;
                const int32_t after = score(*line.words[last], *record, line.averageHeight, Slope(line, last, g));
                const int32_t before = score(*record, *line.words[0], line.averageHeight, Slope(line, 0, g));
                if (after > bestAfter)
                    bestAfter = after, afterLine = &line;
                if (before > bestBefore)
                    bestBefore = before, beforeLine = &line;
                for (int32_t i = 0; i < last; ++i) {
                    const int32_t first = score(*line.words[i], *record, line.averageHeight, Slope(line, i, g));
                    const int32_t second = score(*record, *line.words[i + 1], line.averageHeight, Slope(line, i + 1, g));
                    if (first <= 0 || second <= 0)
                        continue;
                    const int32_t insert = first + second - std::max(score(*line.words[i], *line.words[i + 1],
                                                                            line.averageHeight, 0), 0);
                    if (insert > bestInsert)
                        bestInsert = insert, insertLine = &line, insertGap = i + 1;
                }
            }
            const int32_t best = std::max({bestAfter, bestBefore, bestInsert});
            if (best < 40) {
                _LSLINE* line = AddLine();
                if (!line || !line->words.Append(record))
                    return -1;
                placed = line, placedAt = 0;
            } else if (bestAfter < 40 || bestBefore < 40 || bestBefore + bestAfter < bestInsert) {
                if (bestAfter < std::max(bestInsert, bestBefore)) {
                    if (bestBefore < bestInsert) {
                        if (!insertLine->words.InsertAt(insertGap, record))
                            return -1;
                        placed = insertLine, placedAt = insertGap;
                    } else {
                        if (!beforeLine->words.InsertAt(0, record))
                            return -1;
                        placed = beforeLine, placedAt = 0;
                    }
                } else {
                    if (!afterLine->words.Append(record))
                        return -1;
                    placed = afterLine, placedAt = afterLine->words.Count() - 1;
                }
            } else {
                if (!afterLine->words.Append(record))
                    return -1;
                placed = afterLine, placedAt = afterLine->words.Count() - 1;
                if (beforeLine != afterLine) {
                    for (_LSTRAPEZ* moved : beforeLine->words)
                        if (!afterLine->words.Append(moved))
                            return -1;
                    for (int32_t l = 0; l < lines.Count(); ++l)
                        if (lines[l] == beforeLine) {
                            delete beforeLine;
                            lines.RemoveAt(l);
                            break;
                        }
                }
            }
        }
        placed->Update();
        lastLine = placed;
        lastPosition = placedAt;
    }
    return lines.Count();
}

namespace {

// A marker read from one reading of a line's first word.
struct Marker {
    ListMarker type = ListMarker::None;
    int32_t value = 0;
    int32_t separator = 0;
};

int32_t SeparatorOf(const uint16_t* rest)
{
    if (rest[0] == 0 || rest[0] == ' ')
        return 1;
    if (rest[1] != 0)
        return 0;
    return rest[0] == ')' ? 2 : rest[0] == '.' ? 3 : 0;
}

Marker ReadMarker(const uint16_t* text)
{
    Marker marker;
    if (text[0] >= '0' && text[0] <= '9') {
        int32_t value = 0, i = 0;
        while (text[i] >= '0' && text[i] <= '9' && value <= 36)
            value = value * 10 + (text[i++] - '0');
        const int32_t separator = SeparatorOf(text + i);
        if (value <= 36 && separator != 0)
            marker = Marker{ListMarker::Number, value, separator};
        return marker;
    }
    if (text[0] == '-' || (text[0] == '_' && text[1] == 0))
        return Marker{ListMarker::Dash, 0, 1};
    const uint16_t c = text[0];
    const bool lower = c == 'a' || c == 'b' || c == 'c';
    const bool upper = c == 'A' || c == 'B' || c == 'C';
    if (lower || upper) {
        const int32_t separator = SeparatorOf(text + 1);
        if (separator != 0 && (c == 'a' || c == 'A' || separator >= 2))
            marker = Marker{lower ? ListMarker::LowerLetter : ListMarker::UpperLetter, c, separator};
    }
    return marker;
}

// How many readings of the next line's first word are looked at, d lines on.
int32_t ReadingsToCheck(ListMarker type, int32_t d)
{
    switch (type) {
    case ListMarker::Number: return d < 9 ? CTextUnit::kMaxReadings : d < 19 ? 5 : 2;
    case ListMarker::LowerLetter:
    case ListMarker::UpperLetter: return d < 5 ? CTextUnit::kMaxReadings : d < 13 ? 4 : d <= 25 ? 2 : 0;
    case ListMarker::Dash: return d == 1 ? CTextUnit::kMaxReadings : d == 2 ? 4 : d == 3 ? 1 : 0;
    default: return 0;
    }
}

void MoveReadingToFront(CTextUnit& word, int32_t k)
{
    if (k <= 0)
        return;
    const WordReading chosen = word.readings[k];
    for (int32_t i = k; i > 0; --i)
        word.readings[i] = word.readings[i - 1];
    word.readings[0] = chosen;
}

void InsertBullet(CTextUnit& word)
{
    for (int32_t i = CTextUnit::kMaxReadings - 1; i > 0; --i)
        word.readings[i] = word.readings[i - 1];
    word.readings[0] = WordReading{};
    word.readings[0].text[0] = 0x95;
    word.readings[0].characterCount = 1;
    word.readingCount = int16_t(std::min<int32_t>(word.readingCount + 1, CTextUnit::kMaxReadings));
}

}  // namespace

void CTextGroup::DetectLists()
{
    for (_LSLINE* line : lines)
        line->item = line->listStart = line->listEnd = false;
    const int32_t n = lines.Count();
    auto firstWord = [&](int32_t l) -> CTextUnit* {
        const _LSLINE& line = *lines[l];
        return line.words.Count() > 0 ? line.words[0]->word : nullptr;
    };
    for (int32_t l = 0; l < n; ++l) {
        _LSLINE& line = *lines[l];
        if (!line.isText || line.item)
            continue;
        CTextUnit* word = firstWord(l);
        if (!word)
            continue;
        Marker marker;
        int32_t chosen = -1;
        for (int32_t k = 0; k < word->readingCount && marker.type == ListMarker::None; ++k) {
            marker = ReadMarker(word->readings[k].text);
            chosen = k;
        }
        const int64_t h = std::max<int64_t>(line.averageHeight, 1);
        if (marker.type == ListMarker::None) {
            if (!word->IsBulletMark(h))
                continue;
            marker = Marker{ListMarker::Bullet, 0, 1};
            chosen = -1;
        }
        // The following items, each searched from the last one found.
        CDataArr<IntPair> items;  // {line, reading}
        items.Append(IntPair{l, chosen});
        Marker expected = marker;
        int32_t from = l;
        for (bool found = true; found;) {
            found = false;
            for (int32_t next = from + 1, d = 1; next < n; ++next) {
                const _LSLINE& candidate = *lines[next];
                if (!candidate.isText)
                    continue;
                CTextUnit* first = firstWord(next);
                if (!first)
                    break;
                if (expected.type == ListMarker::Bullet) {
                    if (d < 3 && first->IsBulletMark(std::max<int64_t>(candidate.averageHeight, 1))) {
                        items.Append(IntPair{next, -1});
                        from = next;
                        found = true;
                    }
                    break;
                }
                const int32_t check = std::min<int32_t>(ReadingsToCheck(expected.type, d), first->readingCount);
                for (int32_t k = 0; k < check && !found; ++k) {
                    const Marker m = ReadMarker(first->readings[k].text);
                    const bool match = expected.type == ListMarker::Dash
                                           ? m.type == ListMarker::Dash
                                           : m.type == expected.type && m.value == expected.value + 1 &&
                                                 m.separator == expected.separator;
                    if (match) {
                        items.Append(IntPair{next, k});
                        expected.value = m.value;
                        from = next;
                        found = true;
                    }
                }
                if (found)
                    break;
                ++d;
            }
        }
        if (items.Count() < 2)
            continue;
        for (int32_t i = 0; i < items.Count(); ++i) {
            _LSLINE& item = *lines[items[i].first];
            item.item = true;
            CTextUnit& first = *firstWord(items[i].first);
            if (marker.type == ListMarker::Bullet)
                InsertBullet(first);
            else
                MoveReadingToFront(first, items[i].second);
        }
        _LSLINE& start = *lines[items[0].first];
        start.listStart = true;
        start.marker = marker.type;
        start.separator = marker.separator;
        start.startValue = marker.value;
        lines[items[items.Count() - 1].first]->listEnd = true;
    }
}

namespace {

struct ProfilePoint {
    int64_t x;
    int64_t y;
};

// The envelope of a line's bottom (lower = false takes the greatest
// slopes) or top profile.
void Envelope(CDataArr<IntPair>& raw, bool bottom, CDataArr<IntPair>& out)
{
    Sort(raw.Data(), raw.Count(), sizeof(IntPair), CompareByFirst);
    out.Empty();
    if (raw.Count() == 0)
        return;
    int32_t at = 0;
    out.Append(raw[0]);
    while (at < raw.Count() - 1) {
        int32_t best = -1;
        int64_t bestSlope = 0;
        for (int32_t j = at + 1; j < raw.Count() && j <= at + 4; ++j) {
            const int64_t dx = int64_t(raw[j].first) - raw[at].first;
            const int64_t dy = int64_t(raw[j].second) - raw[at].second;
            const int64_t slope = dx == 0 ? (dy > 0 ? 30000 : -30000) : dy * 1024 / dx;
            if (best < 0 || (bottom ? slope >= bestSlope : slope <= bestSlope))
                best = j, bestSlope = slope;
        }
        out.Append(raw[best]);
        at = best;
    }
}

int64_t At(const CDataArr<IntPair>& e, int32_t segment, int64_t x)
{
    const IntPair& a = e[segment];
    const IntPair& b = e[segment + 1];
    if (b.first == a.first)
        return a.second;
    const int64_t t = (x - a.first) * 1024 / (int64_t(b.first) - a.first);
    return a.second + ((int64_t(b.second) - a.second) * t >> 10);
}

}  // namespace

int64_t LineGap(const _LSLINE& a, const _LSLINE& b, int64_t& smallest)
{
    smallest = 0;
    if (a.words.Count() == 0 || b.words.Count() == 0)
        return 0;
    CDataArr<IntPair> rawA, rawB, envA, envB;
    for (const _LSTRAPEZ* r : a.words) {
        rawA.Append(IntPair{r->left, r->bottomLeft});
        rawA.Append(IntPair{r->right, r->bottomRight});
    }
    for (const _LSTRAPEZ* r : b.words) {
        rawB.Append(IntPair{r->left, r->topLeft});
        rawB.Append(IntPair{r->right, r->topRight});
    }
    Envelope(rawA, true, envA);
    Envelope(rawB, false, envB);
    int64_t sum = 0, count = 0, least = INT64_MAX;
    auto sample = [&](const CDataArr<IntPair>& own, const CDataArr<IntPair>& other, bool ownIsA) {
        for (const IntPair& point : own)
            for (int32_t s = 0; s + 1 < other.Count(); ++s)
                if (point.first >= other[s].first && point.first <= other[s + 1].first) {
                    const int64_t y = At(other, s, point.first);
                    const int64_t gap = ownIsA ? y - point.second : point.second - y;
                    sum += gap;
                    ++count;
                    least = std::min(least, gap);
                    break;
                }
    };
    sample(envA, envB, true);
    sample(envB, envA, false);
    if (count > 0) {
        smallest = least;
        return sum / count;
    }
    const int64_t vertical = std::max<int64_t>(0, int64_t(b.top) - a.bottom);
    const int64_t horizontal = std::max<int64_t>(0, int64_t(envA[0].first) - envB[envB.Count() - 1].first) +
                               std::max<int64_t>(0, int64_t(envB[0].first) - envA[envA.Count() - 1].first);
    smallest = vertical + horizontal;
    return smallest;
}

}  // namespace kvt
