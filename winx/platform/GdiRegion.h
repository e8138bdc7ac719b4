#pragma once
// Regions: sets of pixels made of rectangles, the clip and update areas of
// the window core and of device contexts.
//
// CRegion is the value type the window core and the drawing code share; its
// rectangles never overlap. HRGN is the handle the program holds: made by
// the Create…Rgn functions, freed by DeleteObject (Dc.h), usable from any
// thread (a region object is used by one thread at a time).

#include "platform/Window.h"

#include <vector>

struct HRGN__;
using HRGN = HRGN__*;

// What a region call answers: the kind of region left.
inline constexpr int ERROR = 0;
inline constexpr int NULLREGION = 1;
inline constexpr int SIMPLEREGION = 2;
inline constexpr int COMPLEXREGION = 3;
inline constexpr int RGN_ERROR = ERROR;

// CombineRgn modes.
inline constexpr int RGN_AND = 1;
inline constexpr int RGN_OR = 2;
inline constexpr int RGN_XOR = 3;
inline constexpr int RGN_DIFF = 4;
inline constexpr int RGN_COPY = 5;

namespace winx {

class CRegion {
public:
    CRegion() = default;
    explicit CRegion(const RECT& rect);

    bool IsEmpty() const { return m_rects.empty(); }
    const std::vector<RECT>& Rects() const { return m_rects; }
    // The smallest rectangle around the region; empty for an empty region.
    RECT Bounds() const;
    // NULLREGION, SIMPLEREGION or COMPLEXREGION.
    int Kind() const;
    bool Contains(POINT point) const;
    bool Intersects(const RECT& rect) const;

    void Clear() { m_rects.clear(); }
    void Add(const RECT& rect);
    void Add(const CRegion& other);
    void Subtract(const RECT& rect);
    void Subtract(const CRegion& other);
    void Intersect(const RECT& rect);
    void Intersect(const CRegion& other);
    void Offset(int dx, int dy);

    // Same pixels.
    friend bool operator==(const CRegion& a, const CRegion& b);

private:
    std::vector<RECT> m_rects;
};

// The region an HRGN holds; null for a handle that is not a live region.
CRegion* RegionFromHandle(HRGN region);
// A new region handle holding `region`.
HRGN MakeRegionHandle(const CRegion& region);
// Frees a region handle; false for a handle that is not one.
bool FreeRegionHandle(HRGN region);

}  // namespace winx

HRGN CreateRectRgn(int left, int top, int right, int bottom);
HRGN CreateRectRgnIndirect(const RECT* rect);
// A round rectangle: rows of rectangles following the ellipse corners of
// `width` × `height`; a row keeps the pixels whose centres lie inside the
// corner ellipse (to the nearest pixel).
HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int width, int height);
BOOL SetRectRgn(HRGN region, int left, int top, int right, int bottom);
int CombineRgn(HRGN result, HRGN a, HRGN b, int mode);
int OffsetRgn(HRGN region, int dx, int dy);
int GetRgnBox(HRGN region, RECT* box);
BOOL PtInRegion(HRGN region, int x, int y);
BOOL RectInRegion(HRGN region, const RECT* rect);
BOOL EqualRgn(HRGN a, HRGN b);
