#pragma once
// CImageStrip: an image with four nine-grid margins and an opaque flag,
// drawn into rectangles of any size by copying its corners and filling
// edges and centre with one-pixel gradients; CLiteButtonImageSet: the five
// state images of a lite control; BlendImageRect: the per-pixel alpha blend
// they draw with.

#include "platform/GdiBitmap.h"
#include "platform/GdiImage.h"

// Blends the source region (sx, sy, sw, sh), scaled to width × height, over
// (x, y) of the destination: per colour channel (s × α + d × (255 − α)) >> 8
// with α the source pixel's alpha, which is what the destination gets as
// its alpha byte. False when a drawing call fails.
bool BlendImageRect(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, int sw, int sh);

class CImageStrip : public CImage {
public:
    // Draw modes.
    static constexpr int kLeaveCentre = 1;
    static constexpr int kSingleCentreGradient = 2;

    // Loads the named image (resources or a file beside the program) and on
    // success takes the margins and the flag; a failure leaves them.
    bool Load(const char16_t* name, int left, int top, int right, int bottom, bool opaque);
    bool Load(const char16_t* name, int left, int top, int right, int bottom);
    // An icon strip: `cells` equally wide cells, kept in the left margin.
    bool LoadCells(const char16_t* name, int cells);
    // Destroys the bitmap and zeroes the left margin (the cell count).
    void Clear();

    // Draws into `rect`: corners copied, edges and centre gradients between
    // destination pixels already drawn. False without a bitmap.
    bool Draw(HDC dc, const RECT& rect, int mode) const;
    // Draws with edges and centre sampled from the image itself (left =
    // corner width, top = corner height, right = side edge width, bottom =
    // top and bottom edge height). False, drawing nothing, without a bitmap
    // or into a rectangle narrower than twice the corner width or lower than
    // twice the corner height.
    bool DrawGradient(HDC dc, const RECT& rect) const;
    // Fills the bitmap with an opaque colour and clears the opaque flag.
    bool Fill(COLORREF color);

    int LeftMargin() const { return m_left; }
    int TopMargin() const { return m_top; }
    int RightMargin() const { return m_right; }
    int BottomMargin() const { return m_bottom; }
    int CellCount() const { return m_left; }
    bool IsOpaque() const { return m_opaque; }
    void SetMargins(int left, int top, int right, int bottom)
    {
        m_left = left;
        m_top = top;
        m_right = right;
        m_bottom = bottom;
    }
    void SetOpaque(bool opaque) { m_opaque = opaque; }

private:
    // A piece of the image at its own size: copied or blended.
    void Put(HDC dc, HDC image, int x, int y, int width, int height, int sx, int sy, bool blend) const;

    int m_left = 0;
    int m_top = 0;
    int m_right = 0;
    int m_bottom = 0;
    bool m_opaque = false;
};

class CLiteButtonImageSet {
public:
    CLiteButtonImageSet() = default;
    CLiteButtonImageSet(const CLiteButtonImageSet&) = delete;
    CLiteButtonImageSet& operator=(const CLiteButtonImageSet&) = delete;
    ~CLiteButtonImageSet() = default;

    // Each name may be null or empty; see the implementation for which
    // failures count.
    bool Load(const char16_t* normal, const char16_t* focus, const char16_t* hover, const char16_t* pushed,
              const char16_t* arrow, int left, int top, int right, int bottom, bool opaque);
    // Loads prefix + "Normal.png" (or "Hover.png" in its place), "Focus.png",
    // "Hover.png", "Pushed.png" and the optional "Arrow.png". A string-table
    // identifier (a value up to 0xFFFF) names no prefix here: false.
    bool LoadByPrefix(const char16_t* prefix, int left, int top, int right, int bottom, bool opaque);

    CImageStrip normal;
    CImageStrip focus;
    CImageStrip hover;
    CImageStrip pushed;
    CImageStrip arrow;
};
