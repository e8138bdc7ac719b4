#pragma once
// CGradientBackground: a window background painted as a vertical two-colour
// gradient from a cached bitmap the size of the owner's client area. The
// bitmap is rebuilt only when the colours change or the owner is resized.
//
// Threads: the owner's window thread.

#include "qbclient/ui/common/DrawingUtilities.h"

#include "platform/GdiBitmap.h"
#include "platform/Window.h"

class CGradientBackground {
public:
    // `ownerRect` is the owner's client rectangle, which the owner keeps up
    // to date and outlives this object.
    explicit CGradientBackground(const RECT& ownerRect) : m_ownerRect(ownerRect) {}
    CGradientBackground(const CGradientBackground&) = delete;
    CGradientBackground& operator=(const CGradientBackground&) = delete;

    // Copies `rect` of the gradient (0xAABBGGRR colours, FillGradientRect)
    // to the same place of `dc`, building the bitmap first when there is
    // none or the colours differ from the cached ones. Paints nothing when
    // the bitmap cannot be made.
    void Draw(HDC dc, const RECT& rect, DWORD topColor, DWORD bottomColor);
    // WM_SIZE's lParam (width low, height high), before the owner updates
    // its rectangle: a new size drops the bitmap; the colours are kept.
    void OnSize(LPARAM size);

private:
    CMemoryBitmapDC m_cache;
    const RECT& m_ownerRect;
    DWORD m_topColor = 0;
    DWORD m_bottomColor = 0;
};
