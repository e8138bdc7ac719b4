#include "qbclient/ui/common/GradientBackground.h"

#include "qbclient/ui/common/Gradient.h"

void CGradientBackground::Draw(HDC dc, const RECT& rect, DWORD topColor, DWORD bottomColor)
{
    if (!m_cache.Dc() || topColor != m_topColor || bottomColor != m_bottomColor) {
        const int width = m_ownerRect.right - m_ownerRect.left;
        const int height = m_ownerRect.bottom - m_ownerRect.top;
        if (!m_cache.Create(dc, width, height))
            return;
        const RECT whole{0, 0, width, height};
        FillGradientRect(m_cache, whole, topColor, bottomColor, GRADIENT_FILL_RECT_V);
        m_topColor = topColor;
        m_bottomColor = bottomColor;
    }
    BitBlt(dc, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, m_cache, rect.left, rect.top,
           SRCCOPY);
}

void CGradientBackground::OnSize(LPARAM size)
{
    const int width = LOWORD(static_cast<DWORD>(size));
    const int height = HIWORD(static_cast<DWORD>(size));
    if (width != m_ownerRect.right - m_ownerRect.left || height != m_ownerRect.bottom - m_ownerRect.top)
        m_cache.Release(true);
}
