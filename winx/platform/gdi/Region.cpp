// Regions as sets of non-overlapping rectangles.
#include "platform/GdiRegion.h"

#include "platform/Error.h"
#include "platform/gdi/HandleTable.h"

#include <algorithm>
#include <cmath>
#include <memory>

// ---------------------------------------------------------------------------
// Rectangles

BOOL SetRect(RECT* rect, int left, int top, int right, int bottom)
{
    if (!rect)
        return FALSE;
    *rect = RECT{left, top, right, bottom};
    return TRUE;
}

BOOL SetRectEmpty(RECT* rect)
{
    return SetRect(rect, 0, 0, 0, 0);
}

BOOL IsRectEmpty(const RECT* rect)
{
    return !rect || rect->right <= rect->left || rect->bottom <= rect->top;
}

BOOL EqualRect(const RECT* a, const RECT* b)
{
    return a && b && a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}

BOOL PtInRect(const RECT* rect, POINT point)
{
    return rect && point.x >= rect->left && point.x < rect->right && point.y >= rect->top && point.y < rect->bottom;
}

BOOL OffsetRect(RECT* rect, int dx, int dy)
{
    if (!rect)
        return FALSE;
    rect->left += dx;
    rect->right += dx;
    rect->top += dy;
    rect->bottom += dy;
    return TRUE;
}

BOOL InflateRect(RECT* rect, int dx, int dy)
{
    if (!rect)
        return FALSE;
    rect->left -= dx;
    rect->right += dx;
    rect->top -= dy;
    rect->bottom += dy;
    return TRUE;
}

BOOL IntersectRect(RECT* result, const RECT* a, const RECT* b)
{
    if (!result || !a || !b)
        return FALSE;
    const RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
                 std::min(a->bottom, b->bottom)};
    if (IsRectEmpty(&r)) {
        *result = RECT{0, 0, 0, 0};
        return FALSE;
    }
    *result = r;
    return TRUE;
}

BOOL UnionRect(RECT* result, const RECT* a, const RECT* b)
{
    if (!result || !a || !b)
        return FALSE;
    if (IsRectEmpty(a) && IsRectEmpty(b)) {
        *result = RECT{0, 0, 0, 0};
        return FALSE;
    }
    if (IsRectEmpty(a)) {
        *result = *b;
    } else if (IsRectEmpty(b)) {
        *result = *a;
    } else {
        *result = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                       std::max(a->bottom, b->bottom)};
    }
    return TRUE;
}

BOOL CopyRect(RECT* to, const RECT* from)
{
    if (!to || !from)
        return FALSE;
    *to = *from;
    return TRUE;
}

// ---------------------------------------------------------------------------
// CRegion

namespace winx {

CRegion::CRegion(const RECT& rect)
{
    Add(rect);
}

RECT CRegion::Bounds() const
{
    RECT bounds{0, 0, 0, 0};
    for (const RECT& r : m_rects)
        UnionRect(&bounds, &bounds, &r);
    return bounds;
}

int CRegion::Kind() const
{
    return m_rects.empty() ? NULLREGION : m_rects.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

bool CRegion::Contains(POINT point) const
{
    return std::any_of(m_rects.begin(), m_rects.end(), [&](const RECT& r) { return PtInRect(&r, point); });
}

bool CRegion::Intersects(const RECT& rect) const
{
    RECT scratch;
    return std::any_of(m_rects.begin(), m_rects.end(),
                       [&](const RECT& r) { return IntersectRect(&scratch, &r, &rect); });
}

namespace {

// The parts of `from` outside `cut`, appended to `out` (at most four).
void AppendOutside(const RECT& from, const RECT& cut, std::vector<RECT>& out)
{
    RECT overlap;
    if (!IntersectRect(&overlap, &from, &cut)) {
        out.push_back(from);
        return;
    }
    if (from.top < overlap.top)
        out.push_back(RECT{from.left, from.top, from.right, overlap.top});
    if (overlap.bottom < from.bottom)
        out.push_back(RECT{from.left, overlap.bottom, from.right, from.bottom});
    if (from.left < overlap.left)
        out.push_back(RECT{from.left, overlap.top, overlap.left, overlap.bottom});
    if (overlap.right < from.right)
        out.push_back(RECT{overlap.right, overlap.top, from.right, overlap.bottom});
}

}  // namespace

void CRegion::Subtract(const RECT& rect)
{
    if (IsRectEmpty(&rect))
        return;
    std::vector<RECT> kept;
    kept.reserve(m_rects.size());
    for (const RECT& r : m_rects)
        AppendOutside(r, rect, kept);
    m_rects.swap(kept);
}

void CRegion::Subtract(const CRegion& other)
{
    for (const RECT& r : other.m_rects)
        Subtract(r);
}

void CRegion::Add(const RECT& rect)
{
    if (IsRectEmpty(&rect))
        return;
    // Only the part of the new rectangle not yet covered is added, so the
    // rectangles never overlap.
    std::vector<RECT> pieces{rect};
    for (const RECT& existing : m_rects) {
        std::vector<RECT> next;
        for (const RECT& piece : pieces)
            AppendOutside(piece, existing, next);
        pieces.swap(next);
        if (pieces.empty())
            return;
    }
    m_rects.insert(m_rects.end(), pieces.begin(), pieces.end());
}

void CRegion::Add(const CRegion& other)
{
    for (const RECT& r : other.m_rects)
        Add(r);
}

void CRegion::Intersect(const RECT& rect)
{
    std::vector<RECT> kept;
    for (const RECT& r : m_rects) {
        RECT overlap;
        if (IntersectRect(&overlap, &r, &rect))
            kept.push_back(overlap);
    }
    m_rects.swap(kept);
}

void CRegion::Intersect(const CRegion& other)
{
    std::vector<RECT> kept;
    for (const RECT& a : m_rects) {
        for (const RECT& b : other.m_rects) {
            RECT overlap;
            if (IntersectRect(&overlap, &a, &b))
                kept.push_back(overlap);
        }
    }
    m_rects.swap(kept);
}

void CRegion::Offset(int dx, int dy)
{
    for (RECT& r : m_rects)
        OffsetRect(&r, dx, dy);
}

bool operator==(const CRegion& a, const CRegion& b)
{
    CRegion onlyA = a;
    onlyA.Subtract(b);
    CRegion onlyB = b;
    onlyB.Subtract(a);
    return onlyA.IsEmpty() && onlyB.IsEmpty();
}

// ---------------------------------------------------------------------------
// Region handles

namespace {

detail::CHandleTable<HRGN, CRegion>& RegionHandles()
{
    static detail::CHandleTable<HRGN, CRegion> handles;
    return handles;
}

}  // namespace

CRegion* RegionFromHandle(HRGN region)
{
    return region ? RegionHandles().Find(region) : nullptr;
}

HRGN MakeRegionHandle(const CRegion& region)
{
    return RegionHandles().Add(std::make_unique<CRegion>(region));
}

bool FreeRegionHandle(HRGN region)
{
    return RegionHandles().Remove(region);
}

}  // namespace winx

using winx::CRegion;
using winx::RegionFromHandle;

HRGN CreateRectRgn(int left, int top, int right, int bottom)
{
    return winx::MakeRegionHandle(CRegion(RECT{std::min(left, right), std::min(top, bottom), std::max(left, right),
                                               std::max(top, bottom)}));
}

HRGN CreateRectRgnIndirect(const RECT* rect)
{
    return rect ? CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom) : nullptr;
}

HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int width, int height)
{
    CRegion region;
    const int rx = std::max(0, std::min(width, right - left) / 2);
    const int ry = std::max(0, std::min(height, bottom - top) / 2);
    for (int y = top; y < bottom; ++y) {
        // How far this row is cut in at each side by the corner ellipses.
        int inset = 0;
        const int fromEdge = std::min(y - top, bottom - 1 - y);
        if (ry > 0 && fromEdge < ry) {
            const double dy = (ry - fromEdge - 0.5) / ry;
            inset = static_cast<int>(std::lround(rx * (1.0 - std::sqrt(std::max(0.0, 1.0 - dy * dy)))));
        }
        region.Add(RECT{left + inset, y, right - inset, y + 1});
    }
    return winx::MakeRegionHandle(region);
}

BOOL SetRectRgn(HRGN region, int left, int top, int right, int bottom)
{
    CRegion* target = RegionFromHandle(region);
    if (!target)
        return FALSE;
    *target = CRegion(RECT{left, top, right, bottom});
    return TRUE;
}

int CombineRgn(HRGN result, HRGN a, HRGN b, int mode)
{
    CRegion* target = RegionFromHandle(result);
    const CRegion* first = RegionFromHandle(a);
    const CRegion* second = RegionFromHandle(b);
    if (!target || !first || (mode != RGN_COPY && !second))
        return ERROR;
    CRegion combined = *first;
    switch (mode) {
    case RGN_AND:
        combined.Intersect(*second);
        break;
    case RGN_OR:
        combined.Add(*second);
        break;
    case RGN_XOR: {
        CRegion onlySecond = *second;
        onlySecond.Subtract(*first);
        combined.Subtract(*second);
        combined.Add(onlySecond);
        break;
    }
    case RGN_DIFF:
        combined.Subtract(*second);
        break;
    case RGN_COPY:
        break;
    default:
        return ERROR;
    }
    *target = std::move(combined);
    return target->Kind();
}

int OffsetRgn(HRGN region, int dx, int dy)
{
    CRegion* target = RegionFromHandle(region);
    if (!target)
        return ERROR;
    target->Offset(dx, dy);
    return target->Kind();
}

int GetRgnBox(HRGN region, RECT* box)
{
    const CRegion* target = RegionFromHandle(region);
    if (!target || !box)
        return ERROR;
    *box = target->Bounds();
    return target->Kind();
}

BOOL PtInRegion(HRGN region, int x, int y)
{
    const CRegion* target = RegionFromHandle(region);
    return target && target->Contains(POINT{x, y});
}

BOOL RectInRegion(HRGN region, const RECT* rect)
{
    const CRegion* target = RegionFromHandle(region);
    return target && rect && target->Intersects(*rect);
}

BOOL EqualRgn(HRGN a, HRGN b)
{
    const CRegion* first = RegionFromHandle(a);
    const CRegion* second = RegionFromHandle(b);
    return first && second && *first == *second;
}
